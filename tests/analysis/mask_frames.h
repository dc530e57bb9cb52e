// Frames for the beam-stop mask tests, built in memory.
#ifndef KESTRANE_TESTS_ANALYSIS_MASK_FRAMES_H
#define KESTRANE_TESTS_ANALYSIS_MASK_FRAMES_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace kt_test {

// A frame holding the pixels; `original` says whether they count as read
// from a file (setImage alone marks them replaced).
inline std::unique_ptr<KT::Kestrane> frameOf(const std::vector<std::uint32_t>& pixels, int width, int height,
                                             bool original = true) {
    auto frame = std::make_unique<KT::Kestrane>();
    frame->setWidth(width);
    frame->setHeight(height);
    std::vector<unsigned int> copy(pixels.begin(), pixels.end());
    frame->setImage(copy.data());
    KT::KestraneTestAccess::originalImg(*frame) = original;
    return frame;
}

inline std::vector<std::uint32_t> flatPixels(int width, int height, std::uint32_t value) {
    return std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height, value);
}

// Standard output of the call.
template <class Call>
std::string stdoutOf(Call&& call) {
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    try {
        call();
    } catch (...) {
        std::fflush(stdout);
        testing::internal::GetCapturedStdout();
        throw;
    }
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

}  // namespace kt_test

#endif
