/*
 * Converts between addresses or raw bytes and their hexadecimal handle text. The string and buffer
 * versions share packHex for the digits and typeName for the suffix, so both give the same text
 * for one address and type. Reading back covers the digits alone: the caller gets the position
 * after them and has to deal with the underscore and the type name itself.
 */
#include "bindings/common/handles.h"

#include <cstring>

#include "bindings/common/type_table.h"

namespace KB {

namespace {

const char kDigits[] = "0123456789abcdef";

int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

const char* typeName(const TypeRecord* type) { return type && type->mangledName ? type->mangledName : ""; }

}  // namespace

char* packHex(const void* bytes, std::size_t n, char* out) {
    const unsigned char* b = static_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < n; ++i) {
        *out++ = kDigits[b[i] >> 4];
        *out++ = kDigits[b[i] & 15];
    }
    return out;
}

const char* unpackHex(const char* text, void* bytes, std::size_t n) {
    unsigned char* b = static_cast<unsigned char*>(bytes);
    for (std::size_t i = 0; i < n; ++i) {
        const int high = digitValue(text[0]);
        if (high < 0) return nullptr;
        // Read after the first digit has passed, so a text that ends early stops at its
        // terminating zero and is not read beyond it.
        const int low = digitValue(text[1]);
        if (low < 0) return nullptr;
        b[i] = static_cast<unsigned char>(high << 4 | low);
        text += 2;
    }
    return text;
}

std::string packAddress(const void* address) {
    char digits[kAddressDigits];
    packHex(&address, sizeof address, digits);
    return std::string(digits, kAddressDigits);
}

const char* unpackAddress(const char* text, void** address) {
    void* value = nullptr;
    const char* end = unpackHex(text, &value, sizeof value);
    // Stored after all digits were read, so a malformed text leaves the caller's address as it
    // was.
    if (end) *address = value;
    return end;
}

std::string newPointerHandle(const void* address, const TypeRecord* type) {
    if (!address) return "NULL";
    std::string text(1, '_');
    text += packAddress(address);
    text += typeName(type);
    return text;
}

std::size_t formatPointerHandle(char* buffer, std::size_t size, const void* address, const TypeRecord* type) {
    if (!address) {
        if (size < 5) return 0;
        std::memcpy(buffer, "NULL", 5);
        return 4;
    }
    const char* name = typeName(type);
    const std::size_t length = 1 + kAddressDigits + std::strlen(name);
    if (length + 1 > size) return 0;
    buffer[0] = '_';
    char* end = packHex(&address, sizeof address, buffer + 1);
    std::memcpy(end, name, std::strlen(name) + 1);
    return length;
}

bool newPackedHandle(const void* bytes, std::size_t n, const TypeRecord* type, std::string& out) {
    const char* name = typeName(type);
    const std::size_t nameLength = std::strlen(name);
    // Testing n first keeps 2 * n from overflowing. Eight bytes with a six-letter type name need 6
    // + 16 + 1 = 23 characters.
    if (n > kPackedHandleLimit || nameLength + 2 * n + 1 > kPackedHandleLimit) return false;
    std::string text(1 + 2 * n, '_');
    packHex(bytes, n, &text[1]);
    text += name;
    out = std::move(text);
    return true;
}

}  // namespace KB
