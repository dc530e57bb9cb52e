// Shared by the fuzz targets: a private scratch file for inputs that must
// come from a file, and a quiet standard output (the library's exception
// line would otherwise be printed for nearly every input).
#ifndef KESTRANE_FUZZ_FUZZ_SUPPORT_H
#define KESTRANE_FUZZ_FUZZ_SUPPORT_H

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace kt_fuzz {

inline void quietStdout() {
    if (!std::getenv("KESTRANE_FUZZ_VERBOSE")) std::freopen("/dev/null", "w", stdout);
}

// The name of a scratch file made once per process with mkstemp, filled
// with the input; `suffix` keeps readers that look at the name (".pck") in play.
inline const std::string& scratchFile(const uint8_t* data, size_t size, const char* suffix = ".img") {
    static std::string path = [suffix] {
        const char* dir = std::getenv("TMPDIR");
        std::string pattern = std::string(dir ? dir : "/tmp") + "/kestrane-fuzz-XXXXXX" + suffix;
        std::string name = pattern;
        int fd = mkstemps(&name[0], static_cast<int>(std::string(suffix).size()));
        if (fd < 0) std::abort();
        close(fd);
        static std::string keep = name;
        std::atexit([] { unlink(keep.c_str()); });
        return name;
    }();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    return path;
}

}  // namespace kt_fuzz

#endif
