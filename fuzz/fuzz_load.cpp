// Whole loads through the format dispatch, on any bytes.
#include "frame/Kestrane"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kt_fuzz::quietStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = kt_fuzz::scratchFileNamedByInput(data, size);
    // KestraneException is the expected refusal of malformed input; any other exception escapes
    // and ends the run.
    try {
        KT::Kestrane frame(path.c_str());
        // Reading the last pixel exercises the far corner of the declared dimensions.
        if (frame.getWidth() > 0 && frame.getHeight() > 0)
            (void)frame.getPixelAt(frame.getWidth() - 1, frame.getHeight() - 1);
    } catch (KT::KestraneException&) {
    }
    return 0;
}
