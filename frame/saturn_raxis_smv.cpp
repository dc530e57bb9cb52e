// Rigaku Saturn CCD and R-AXIS image-plate frames in the SMV layout.  The
// keyword header has already been read by smv.cpp; the two detectors differ
// only in the prefix of seven keywords.
#include <algorithm>
#include <cctype>

#include "frame/Kestrane"
#include "frame/text_fields.h"

namespace KT {

void Kestrane::loadRigakuSmvHeader(bool saturn) {
    const string prefix = saturn ? "ccd_" : "rx_";
    const string beamKey = prefix + "spatial_beam_position";
    const string sizeKey = prefix + "detector_size";
    const string valuesKey = prefix + "gonio_values";
    const string namesKey = prefix + "gonio_names";
    const string serialKey = prefix + "serial_number";
    const string dateKey = saturn ? "dtrek_date_time" : "rx_create_date";
    const string vectorsKey = prefix + "detector_vectors";

    const string required[] = {"header_bytes", "size1",   "size2",    "byte_order", "scan_wavelength",
                               beamKey,        sizeKey,   valuesKey,  namesKey,     "rotation"};
    for (const string& key : required)
        if (!headerMap.count(key)) throw KestraneException(key + " not found in header");

    bigEndian = headerMap["byte_order"] == "big_endian";
    scanInt(headerMap["size1"], &width);
    scanInt(headerMap["size2"], &height);
    scanFloat(headerMap["scan_wavelength"], &wavelength);
    scanInt(headerMap["header_bytes"], &headerBytes);

    float extent[2] = {0, 0};
    const int extents = scanFloats(headerMap[sizeKey], extent, 2);
    float beam[2] = {beamX, beamY};
    scanFloats(headerMap[beamKey], beam, 2);
    beamX = beam[0];
    beamY = beam[1];
    // The beam position is given in pixels; the frame keeps it in the extent's
    // unit.  An extent that is not a number leaves its pixel size as it was.
    if (extents > 0) pixelX = extent[0] / static_cast<float>(width);
    if (extents > 1) pixelY = extent[1] / static_cast<float>(height);
    beamX = beamX * pixelX;
    beamY = beamY * pixelY;

    exposureTime = 0;
    float rotation[2] = {oscStart, oscEnd};
    scanFloats(headerMap["rotation"], rotation, 2);
    oscStart = rotation[0];
    oscEnd = rotation[1];
    oscAxis = headerMap.count("rotation_axis_name") ? headerMap["rotation_axis_name"] : string();

    // Goniometer: a list of axis names and a parallel list of values.
    string names = headerMap[namesKey];
    std::transform(names.begin(), names.end(), names.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::vector<string> nameWords = splitWords(names);
    std::vector<string> valueWords = splitWords(headerMap[valuesKey]);
    long distanceIndex = -1, twoThetaIndex = -1;
    for (std::size_t i = 0; i < nameWords.size(); ++i) {
        if (nameWords[i] == "distance" || nameWords[i] == "dist") distanceIndex = static_cast<long>(i);
        if (nameWords[i] == "2theta" || nameWords[i] == "twotheta") twoThetaIndex = static_cast<long>(i);
    }
    if (distanceIndex >= 0 && static_cast<std::size_t>(distanceIndex) < valueWords.size())
        scanFloat(valueWords[distanceIndex], &distance);
    if (twoThetaIndex >= 0 && static_cast<std::size_t>(twoThetaIndex) < valueWords.size())
        scanFloat(valueWords[twoThetaIndex], &twoTheta);

    serialNo = headerMap.count(serialKey) ? headerMap[serialKey] : string("N/A");
    date = headerMap.count(dateKey) ? headerMap[dateKey] : string("N/A");

    if (headerMap.count(vectorsKey)) {
        float vectors[6] = {r[0], r[1], r[2], s[0], s[1], s[2]};
        scanFloats(headerMap[vectorsKey], vectors, 6);
        for (int i = 0; i < 3; ++i) {
            r[i] = vectors[i];
            s[i] = vectors[i + 3];
        }
    }
    format = "SMV";
    manufacturer = "RIGAKU";
}

void Kestrane::loadSaturnHeader() { loadRigakuSmvHeader(true); }
void Kestrane::loadRaxisSmvHeader() { loadRigakuSmvHeader(false); }

void Kestrane::loadSaturnImage() {
    loadSaturnHeader();
    loadRawPixels(headerBytes);
}

void Kestrane::loadRaxisSmvImage() {
    loadRaxisSmvHeader();
    loadRawPixels(headerBytes);
}

}  // namespace KT
