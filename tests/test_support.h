// Shared helpers of the test programs: a private temporary directory, file
// writing, and white-box access to the fields of a frame.
#ifndef KESTRANE_TESTS_TEST_SUPPORT_H
#define KESTRANE_TESTS_TEST_SUPPORT_H

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "frame/Kestrane"

namespace KT {

// Reads and writes the private fields of a frame for the tests.
struct KestraneTestAccess {
    static unsigned char* rawHeader(Kestrane& k) { return k.rawHeader; }
    static int& headerBytes(Kestrane& k) { return k.headerBytes; }
    static bool& bigEndian(Kestrane& k) { return k.bigEndian; }
    static std::map<std::string, std::string>& headerMap(Kestrane& k) { return k.headerMap; }
    static std::vector<std::string>& headerKeys(Kestrane& k) { return k.headerKeys; }
    static std::vector<int>& ignoreX(Kestrane& k) { return k.ignoreX; }
    static std::vector<int>& ignoreY(Kestrane& k) { return k.ignoreY; }
    static unsigned int*& image(Kestrane& k) { return k.image; }
    static bool& originalImg(Kestrane& k) { return k.originalImg; }
    static std::string& format(Kestrane& k) { return k.format; }
    static std::string& manufacturer(Kestrane& k) { return k.manufacturer; }
    static std::string& filename(Kestrane& k) { return k.filename; }
    static std::string& serialNo(Kestrane& k) { return k.serialNo; }
    static std::string& date(Kestrane& k) { return k.date; }
    static std::string& message(Kestrane& k) { return k.message; }
    static bool& warning(Kestrane& k) { return k.warning; }
    static int& gainXValue(Kestrane& k) { return k.gainXValue; }
    static int& gainYValue(Kestrane& k) { return k.gainYValue; }
};

}  // namespace KT

namespace kt_test {

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kestrane-test-XXXXXX").string();
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (!mkdtemp(name.data())) throw std::runtime_error("mkdtemp failed");
        dir = name.data();
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string path(const std::string& name) const { return (std::filesystem::path(dir) / name).string(); }
    const std::string& str() const { return dir; }

private:
    std::string dir;
};

inline void writeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

inline std::vector<unsigned char> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs the call and returns the message of the KT::KestraneException it
// throws, or "no exception".
template <class Call>
std::string thrownMessage(Call&& call) {
    try {
        call();
    } catch (KT::KestraneException& e) {
        return e.getMessage();
    }
    return "no exception";
}

}  // namespace kt_test

#endif
