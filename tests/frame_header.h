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

// Collects expected header values and compares them with the getters of a loaded frame. The
// setters fill want and return the object for chaining; matches passes each field through exact or
// real to report, which gathers the differences, so one failure shows them all. An empty optional
// means "not asked for", so an expected 0 or empty text is still checked. A new field needs a
// setter, a member of want and an entry in matches; without the last, a wrong value would pass
// unnoticed.
class FrameHeader {
public:
// The one name serves for the setter and for the member it fills; they can coexist because the
// members sit in the nested struct want.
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
        // Tests expected before anything else, so an unset field is neither reported nor
        // dereferenced.
        auto report = [&](const char* name, const auto& expected, const auto& actual, bool same) {
            if (expected && !same) differences << "\n  " << name << ": " << actual << ", expected " << *expected;
        };
        // The optional is tested first because reading an empty one with * is undefined.
        auto exact = [&](const char* name, const auto& expected, const auto& actual) {
            report(name, expected, actual, expected && *expected == actual);
        };
        // AlmostEquals gives a plain bool, where EXPECT_FLOAT_EQ would record a failure of its own
        // for each field. A NaN equals nothing, not even an expected NaN.
        auto real = [&](const char* name, const std::optional<float>& expected, float actual) {
            using Float = testing::internal::FloatingPoint<float>;
            report(name, expected, actual, expected && Float(*expected).AlmostEquals(Float(actual)));
        };
        exact("width", want.width, k.getWidth());
        exact("height", want.height, k.getHeight());
        // The other fields, by name, expectation and getter.
        const struct {
            const char* name;
            // Refers to the member of want without copying it; the table does not outlive this
            // call.
            const std::optional<float>& expected;
            // The getters are not const, which is why matches takes the frame by non-const
            // reference.
            float (KT::Kestrane::*get)();
        } reals[] = {{"pixelX", want.pixelX, &KT::Kestrane::getPixelX},
                     {"pixelY", want.pixelY, &KT::Kestrane::getPixelY},
                     {"beamX", want.beamX, &KT::Kestrane::getBeamX},
                     {"beamY", want.beamY, &KT::Kestrane::getBeamY},
                     {"distance", want.distance, &KT::Kestrane::getDistance},
                     {"wavelength", want.wavelength, &KT::Kestrane::getWavelength},
                     {"exposureTime", want.exposureTime, &KT::Kestrane::getExposureTime},
                     {"oscStart", want.oscStart, &KT::Kestrane::getOscStart},
                     {"oscEnd", want.oscEnd, &KT::Kestrane::getOscEnd},
                     {"twoTheta", want.twoTheta, &KT::Kestrane::getTwoTheta}};
        for (const auto& r : reals) real(r.name, r.expected, (k.*r.get)());
        const struct {
            const char* name;
            const std::optional<std::string>& expected;
            const char* (KT::Kestrane::*get)();
        } texts[] = {{"oscAxis", want.oscAxis, &KT::Kestrane::getOscAxis},
                     {"serialNo", want.serialNo, &KT::Kestrane::getSerialNo},
                     {"date", want.date, &KT::Kestrane::getDate},
                     {"format", want.format, &KT::Kestrane::getFormat},
                     {"manufacturer", want.manufacturer, &KT::Kestrane::getManufacturer}};
        // Makes a string of each result, so the getter must not return null.
        for (const auto& t : texts) exact(t.name, t.expected, std::string((k.*t.get)()));
        // The collected text doubles as the verdict: empty means that every requested field
        // agreed.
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

// Needs a non-const frame object, not a temporary. Being a macro, it makes a failure point at the
// line of the test that used it.
#define EXPECT_HEADER(frame, expected) EXPECT_TRUE((expected).matches(frame))

#endif
