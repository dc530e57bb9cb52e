// SMV frames: a text header of "keyword = value;" lines between braces,
// followed at header_bytes by raw 16-bit pixels.  ADSC detectors write it;
// Rigaku Saturn and R-AXIS SMV headers are recognised here and interpreted
// in saturn_raxis_smv.cpp.
#include <cctype>
#include <cmath>

#include "frame/Kestrane"
#include "frame/input_file.h"
#include "frame/text_fields.h"

namespace KT {

namespace {
// Blanks, control characters and (as a signed char) every byte from 128 up.
bool isBlankLike(char c) { return static_cast<signed char>(c) <= 32; }
}  // namespace

// Drops blank-like characters and '=' anywhere in the key, not just at its ends, and lowers the
// case: " PIXEL_SIZE " becomes "pixel_size". Lookups in headerMap therefore have to be spelled in
// lower case without blanks.
string normaliseKey(string key) {
    string out;
    out.reserve(key.size());
    for (char c : key) {
        if (isBlankLike(c) || c == '=') continue;
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// Strips leading blanks and every ';', but keeps case and trailing blanks. Exact comparisons such
// as the one with "big_endian" depend on that.
string normaliseValue(string value) {
    std::size_t first = 0;
    while (first < value.size() && isBlankLike(value[first])) ++first;
    string out;
    out.reserve(value.size() - first);
    for (std::size_t i = first; i < value.size(); ++i)
        if (value[i] != ';') out += value[i];
    return out;
}

void Kestrane::loadAdscHeader() {
    InputFile in(filename);
    if (!in.isOpen()) throw KestraneException("error opening ADSC file: " + filename);

    string line;
    if (!in.readLine(line) || line != "{") throw KestraneException("not an ADSC header");

    for (;;) {
        // Only a line starting with '}' ends the header; running out of lines first is an error.
        // An empty line before it also throws, because it has no '='.
        if (in.reachedEnd() || !in.readLine(line)) throw KestraneException("EOF before ADSC header end");
        if (!line.empty() && line[0] == '}') break;

        std::size_t equals = line.find('=');
        if (equals == string::npos) throw KestraneException("'=' not found in ADSC header");
        std::size_t semicolon = line.find(';');
        if (semicolon == string::npos) throw KestraneException("';' not found in ADSC header");

        string key = line.substr(0, equals);
        // For "SIZE1=2048;" equals is 5 and semicolon is 10, so four characters from index 6 give
        // "2048". When the first ';' stands before the '=', the subtraction would wrap around, so
        // the rest of the line is taken and normaliseValue removes its semicolons.
        string value = semicolon > equals ? line.substr(equals + 1, semicolon - equals - 1)
                                          : line.substr(equals + 1);
        // headerKeys keeps the key as spelled in the file, in file order and with repeats.
        // headerMap gets the normalised key, and a repeated key keeps its last value.
        headerKeys.push_back(key);
        key = normaliseKey(key);
        value = normaliseValue(value);
        // The key is matched in lower case, the value in its original case. The loop goes on after
        // a match, so the map is complete for the Rigaku loader.
        if (key.find("ccd_detector_description") != string::npos && value.find("Saturn") != string::npos)
            format = "saturn";
        if (key.find("rx_detector_description") != string::npos && value.find("RAXIS") != string::npos)
            format = "raxisd";
        headerMap[key] = value;
    }
    in.close();

    // Rigaku headers use other keywords, so they must leave before the required list below, which
    // would reject them.
    if (format == "saturn" || format == "raxisd") return;
    format = "SMV";
    manufacturer = "ADSC";

    static const char* const required[][2] = {
        {"header_bytes", "header_bytes not found in ADSC header"},
        {"size1", "size1 not found in header"},
        {"size2", "size2 not found in header"},
        {"byte_order", "byte_order not found in header"},
        {"distance", "distance not found in header"},
        {"wavelength", "wavelength not found in header"},
        {"beam_center_x", "beam_center_x not found in header"},
        {"beam_center_y", "beam_center_y not found in header"},
        {"pixel_size", "pixel_size not found in header"},
        {"time", "time not found in header"},
        {"osc_start", "osc_start not found in header"},
        {"detector_sn", "detector_sn not found in header"},
    };
    // Presence is checked before any headerMap[...] read, since indexing a missing key would
    // insert an empty entry. Whether a value is numeric is not checked here.
    for (const auto& entry : required)
        if (!headerMap.count(entry[0])) throw KestraneException(entry[1]);
    if (!headerMap.count("osc_end") && !headerMap.count("osc_range"))
        throw KestraneException("oscillation information not ADSC inheader");

    scanInt(headerMap["header_bytes"], &headerBytes);
    scanInt(headerMap["size1"], &width);
    scanInt(headerMap["size2"], &height);
    scanFloat(headerMap["beam_center_x"], &beamX);
    scanFloat(headerMap["beam_center_y"], &beamY);
    scanFloat(headerMap["wavelength"], &wavelength);
    scanFloat(headerMap["distance"], &distance);
    // The single pixel_size serves both directions.
    scanFloat(headerMap["pixel_size"], &pixelX);
    scanFloat(headerMap["pixel_size"], &pixelY);
    scanFloat(headerMap["time"], &exposureTime);
    scanFloat(headerMap["osc_start"], &oscStart);
    oscAxis = headerMap.count("axis") ? headerMap["axis"] : string();

    // A phi value wins over osc_start; the two should agree.
    if (headerMap.count("phi")) {
        // With osc_start 10 and phi 10.5, oscStart becomes 10.5 and the warning is set. This has
        // to precede the osc_range branch, which adds to oscStart: a range of 1 then ends at 11.5.
        float fromOscStart = oscStart;
        scanFloat(headerMap["phi"], &oscStart);
        if (oscAxis.empty()) oscAxis = "phi";
        if (std::fabs(fromOscStart - oscStart) > 0.01f) {
            warning = true;
            message = "ambiguous phi values;";
        }
    }
    // A value that does not begin with a number leaves its field as it was.
    if (headerMap.count("osc_end")) {
        scanFloat(headerMap["osc_end"], &oscEnd);
    } else {
        // Used only without osc_end, which takes precedence when both are present.
        float range = 0;
        if (scanFloat(headerMap["osc_range"], &range)) oscEnd = oscStart + range;
    }
    if (headerMap.count("twotheta"))
        scanFloat(headerMap["twotheta"], &twoTheta);
    else
        twoTheta = 0;
    serialNo = headerMap["detector_sn"];
    if (headerMap.count("date")) date = headerMap["date"];
    bigEndian = headerMap["byte_order"] == "big_endian";
    // Comes last so that an axis keyword, or else the presence of phi, can name the axis first.
    if (oscAxis.empty()) oscAxis = "unknown";
}

void Kestrane::loadAdscImage() {
    loadAdscHeader();
    // For these two formats only the header has been read at this point; headerBytes has not been
    // set from it, so no pixels can be loaded yet.
    if (format == "saturn" || format == "raxisd") return;
    loadRawPixels(headerBytes);
}

}  // namespace KT
