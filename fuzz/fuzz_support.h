// Shared by the fuzz targets: a private scratch file for inputs that must
// come from a file, and a quiet standard output (the library's exception
// line would otherwise be printed for nearly every input).
#ifndef KESTRANE_FUZZ_FUZZ_SUPPORT_H
#define KESTRANE_FUZZ_FUZZ_SUPPORT_H

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

namespace kt_fuzz {

inline void quietStdout() {
    if (!std::getenv("KESTRANE_FUZZ_VERBOSE")) std::freopen("/dev/null", "w", stdout);
}

// The name of a scratch file made once per process (per suffix) with
// mkstemps, filled with the input; `suffix` keeps readers that look at the
// name (".pck") in play.
inline const std::string& scratchFile(const uint8_t* data, size_t size, const std::string& suffix = ".img") {
    static std::map<std::string, std::string> paths;
    auto made = paths.find(suffix);
    if (made == paths.end()) {
        const char* dir = std::getenv("TMPDIR");
        std::string name = std::string(dir ? dir : "/tmp") + "/kestrane-fuzz-XXXXXX" + suffix;
        int fd = mkstemps(&name[0], static_cast<int>(suffix.size()));
        if (fd < 0) std::abort();
        close(fd);
        if (paths.empty()) std::atexit([] {
            for (const auto& kept : paths) unlink(kept.second.c_str());
        });
        made = paths.emplace(suffix, name).first;
    }
    const std::string& path = made->second;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    return path;
}

// File name endings of the detector files, chosen by the input's last byte
// (the whole input is still the file): the dispatch and the readers see
// every kind of name, the older mar reader's ".pck" among them.
inline const char* const fileSuffixes[] = {".img", ".pck", ".cbf", ".mccd", ".mar3450", ".osc", ".sfrm", ""};
constexpr unsigned char pckSuffixByte = 1;  // fileSuffixes[1]

inline const std::string& scratchFileNamedByInput(const uint8_t* data, size_t size) {
    const size_t count = sizeof fileSuffixes / sizeof fileSuffixes[0];
    return scratchFile(data, size, fileSuffixes[size ? data[size - 1] % count : 0]);
}

}  // namespace kt_fuzz

#endif
