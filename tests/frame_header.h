// One assertion for the header fields of a loaded frame: a test names the
// values it expects, chained, and EXPECT_HEADER checks each of them, naming
// every field that differs.  Fields left out are not checked.  Reals are
// compared as EXPECT_FLOAT_EQ compares them (within 4 units in the last place).
//   EXPECT_HEADER(k, FrameHeader().width(3).height(2).pixelX(0.1f).format("SMV"));
#ifndef KESTRANE_TESTS_FRAME_HEADER_H
#define KESTRANE_TESTS_FRAME_HEADER_H

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>

#include "frame/Kestrane"

namespace kt_test {

class FrameHeader {
public:
#define KT_HEADER_FIELD(type, name) \
    FrameHeader& name(type value) {  \
        want.name = value;           \
        return *this;                \
    }
    KT_HEADER_FIELD(int, width)
    KT_HEADER_FIELD(int, height)
    KT_HEADER_FIELD(float, pixelX)
    KT_HEADER_FIELD(float, pixelY)
    KT_HEADER_FIELD(float, beamX)
    KT_HEADER_FIELD(float, beamY)
    KT_HEADER_FIELD(float, distance)
    KT_HEADER_FIELD(float, wavelength)
    KT_HEADER_FIELD(float, exposureTime)
    KT_HEADER_FIELD(float, oscStart)
    KT_HEADER_FIELD(float, oscEnd)
    KT_HEADER_FIELD(float, twoTheta)
    KT_HEADER_FIELD(const std::string&, oscAxis)
    KT_HEADER_FIELD(const std::string&, serialNo)
    KT_HEADER_FIELD(const std::string&, date)
    KT_HEADER_FIELD(const std::string&, format)
    KT_HEADER_FIELD(const std::string&, manufacturer)
#undef KT_HEADER_FIELD

    testing::AssertionResult matches(KT::Kestrane& k) const {
        std::ostringstream differences;
        auto report = [&](const char* name, const auto& expected, const auto& actual, bool same) {
            if (expected && !same) differences << "\n  " << name << ": " << actual << ", expected " << *expected;
        };
        auto exact = [&](const char* name, const auto& expected, const auto& actual) {
            report(name, expected, actual, expected && *expected == actual);
        };
        auto real = [&](const char* name, const std::optional<float>& expected, float actual) {
            using Float = testing::internal::FloatingPoint<float>;
            report(name, expected, actual, expected && Float(*expected).AlmostEquals(Float(actual)));
        };
        exact("width", want.width, k.getWidth());
        exact("height", want.height, k.getHeight());
        real("pixelX", want.pixelX, k.getPixelX());
        real("pixelY", want.pixelY, k.getPixelY());
        real("beamX", want.beamX, k.getBeamX());
        real("beamY", want.beamY, k.getBeamY());
        real("distance", want.distance, k.getDistance());
        real("wavelength", want.wavelength, k.getWavelength());
        real("exposureTime", want.exposureTime, k.getExposureTime());
        real("oscStart", want.oscStart, k.getOscStart());
        real("oscEnd", want.oscEnd, k.getOscEnd());
        real("twoTheta", want.twoTheta, k.getTwoTheta());
        exact("oscAxis", want.oscAxis, std::string(k.getOscAxis()));
        exact("serialNo", want.serialNo, std::string(k.getSerialNo()));
        exact("date", want.date, std::string(k.getDate()));
        exact("format", want.format, std::string(k.getFormat()));
        exact("manufacturer", want.manufacturer, std::string(k.getManufacturer()));
        const std::string found = differences.str();
        if (found.empty()) return testing::AssertionSuccess();
        return testing::AssertionFailure() << "header fields differ:" << found;
    }

private:
    struct {
        std::optional<int> width, height;
        std::optional<float> pixelX, pixelY, beamX, beamY, distance, wavelength, exposureTime, oscStart, oscEnd,
            twoTheta;
        std::optional<std::string> oscAxis, serialNo, date, format, manufacturer;
    } want;
};

}  // namespace kt_test

#define EXPECT_HEADER(frame, expected) EXPECT_TRUE((expected).matches(frame))

#endif
