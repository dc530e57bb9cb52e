// Header-only loads through the format dispatch, on any bytes.
#include "frame/Kestrane"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kt_fuzz::quietStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = kt_fuzz::scratchFileNamedByInput(data, size);
    try {
        KT::Kestrane frame;
        frame.loadHeader(path.c_str());
    } catch (KT::KestraneException&) {
    }
    return 0;
}
