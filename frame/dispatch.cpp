// Format detection from the first four bytes and the load dispatch, both
// driven by the format table (frame/format_table.cpp).
#include "frame/Kestrane"
#include "frame/format_table.h"
#include "frame/input_file.h"

namespace KT {

// Rows are tried in table order and the first match wins. A file shorter than four bytes throws;
// only a readable but unmatched one answers "unknown".
string guessFormat(string file) {
    InputFile in(file);
    if (!in.isOpen()) throw KestraneException("guessFormat had an error opening file: " + file);
    unsigned char magic[4];
    if (!in.readExact(magic, 4)) throw KestraneException("guessFormat had an error reading file: " + file);
    in.close();
    for (const FormatReader& reader : formatTable())
        if (reader.recognises(magic)) return reader.name;
    return "unknown";
}

void Kestrane::load(const char* fileName) {
    filename = fileName ? fileName : "";
    format = guessFormat(filename);
    loadImageByFormat();
    // An "unknown" file went to the fallback row. If that reader succeeded without setting a label
    // of its own, the frame is called "mar"; if it threw, this line is not reached and the format
    // stays as it was.
    if (format == "unknown") format = "mar";
}

void Kestrane::loadHeader(const char* fileName) {
    filename = fileName ? fileName : "";
    format = guessFormat(filename);
    loadHeaderByFormat();
    if (format == "unknown") format = "mar";
}

void Kestrane::loadImageByFormat() { loadByFormat(true); }

void Kestrane::loadHeaderByFormat() { loadByFormat(false); }

void Kestrane::loadByFormat(bool withPixels) {
    const std::vector<FormatReader>& table = formatTable();
    // Starting from the last row means a name that matches no row, such as "unknown", ends at the
    // fallback.
    const FormatReader* reader = &table.back();
    for (const FormatReader& row : table)
        if (format == row.name) {
            reader = &row;
            break;
        }
    const FrameReader step = withPixels ? reader->loadImage : reader->loadHeader;
    if (reader->fallback) {
        // The fallback's own complaint about a file it does not recognise
        // becomes "unknown image format".
        try {
            (this->*step)();
        } catch (KestraneException&) {
            throw KestraneException("unknown image format");
        }
    } else {
        (this->*step)();
    }
    // The format is compared afresh because the step above may have changed it. An SMV file enters
    // as "adsc"; if its reader relabels it "saturn", the Saturn step runs next on the same object.
    // At most one hand-over runs.
    for (const HandOver& next : reader->handOvers)
        if (format == next.label) {
            (this->*(withPixels ? next.loadImage : next.loadHeader))();
            break;
        }
}

// The library has no JPEG 2000 decoder.
void Kestrane::loadCompressedImage(string) { throw KestraneException("Jpeg2000 support not included"); }

void Kestrane::loadCompressed(string headerFileName, string imageFileName) {
    loadHeader(headerFileName.c_str());
    loadCompressedImage(imageFileName);
}

// For "x" this reads the header from "x.hdr" and names "x.jp2" as the image.
void Kestrane::loadCompressed(string imageName) { loadCompressed(imageName + ".hdr", imageName + ".jp2"); }

}  // namespace KT
