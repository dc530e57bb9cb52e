// Pointer handles: the text that stands for an address and its type in Tcl
// ("_" + 16 hex digits + the mangled type name, or "NULL") and that a Python
// pointer object prints.  Addresses are packed byte by byte in memory order,
// two lower-case digits per byte (least significant byte first here).
#ifndef KESTRANE_BINDINGS_COMMON_HANDLES_H
#define KESTRANE_BINDINGS_COMMON_HANDLES_H

#include <cstddef>
#include <string>

namespace KB {

struct TypeRecord;

// Digits of an address: two per byte of a pointer.
constexpr std::size_t kAddressDigits = 2 * sizeof(void*);
// The longest text newPackedHandle makes.
constexpr std::size_t kPackedHandleLimit = 1000;

// Writes 2n digits for n bytes; returns the position after them.
char* packHex(const void* bytes, std::size_t n, char* out);
// Reads exactly 2n digits ("0"-"9", "a"-"f") into n bytes; returns the
// position after them, or null at the first other character (the bytes
// are then partly written).
const char* unpackHex(const char* text, void* bytes, std::size_t n);

// The kAddressDigits digits of an address (the registry variable's text).
std::string packAddress(const void* address);
// Reads kAddressDigits digits; the position after them, or null.
const char* unpackAddress(const char* text, void** address);

// "_<digits><mangled name>", or "NULL" for a null address.
std::string newPointerHandle(const void* address, const TypeRecord* type);
// The same text into a buffer of size bytes (with its terminating zero);
// returns its length, or 0 when it does not fit.
std::size_t formatPointerHandle(char* buffer, std::size_t size, const void* address, const TypeRecord* type);
// "_<2n digits><mangled name>" of n bytes; false (out unchanged) when the
// text would be longer than kPackedHandleLimit.
bool newPackedHandle(const void* bytes, std::size_t n, const TypeRecord* type, std::string& out);

}  // namespace KB

#endif
