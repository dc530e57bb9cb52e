// Format detection from the first four bytes and the load dispatch.
#include "frame/Kestrane"
#include "frame/input_file.h"

namespace KT {

string guessFormat(string file) {
    InputFile in(file);
    if (!in.isOpen()) throw KestraneException("guessFormat had an error opening file: " + file);
    unsigned char b[4];
    if (!in.readExact(b, 4)) throw KestraneException("guessFormat had an error reading file: " + file);
    in.close();

    switch (b[0]) {
    case 'I':
        if (b[1] == 'I') return "mar";
        break;
    case '\n':
        if (b[1] == '{') return "adsc";
        break;
    case '{':
        if (b[1] == '\n') return "adsc";
        break;
    case 'R':
        if ((b[1] == 'A' && b[2] == 'X' && b[3] == 'I') || (b[1] == '-' && b[2] == 'A' && b[3] == 'X'))
            return "raxis";
        break;
    case '#':
        if (b[1] == '#' && b[2] == '#') return "cbf";
        break;
    case 'F':
        if (b[1] == 'O' && b[2] == 'R' && b[3] == 'M') return "bruker";
        break;
    case 'O':
        if (b[1] == 'D' && b[2] == ' ') return "oxford";
        break;
    default:
        break;
    }
    return "unknown";
}

void Kestrane::load(const char* fileName) {
    filename = fileName ? fileName : "";
    format = guessFormat(filename);
    loadImageByFormat();
    if (format == "unknown") format = "mar";
}

void Kestrane::loadHeader(const char* fileName) {
    filename = fileName ? fileName : "";
    format = guessFormat(filename);
    loadHeaderByFormat();
    if (format == "unknown") format = "mar";
}

void Kestrane::loadImageByFormat() {
    if (format == "adsc") {
        loadAdscImage();
        if (format == "saturn")
            loadSaturnImage();
        else if (format == "raxisd")
            loadRaxisSmvImage();
        return;
    }
    // ---- dispatch: R-AXIS
    if (format == "raxis") {
        loadRaxisImage();
        return;
    }

    // ---- dispatch: CBF
    if (format == "cbf") {
        loadCbfImage();
        return;
    }

    // ---- dispatch: Bruker
    if (format == "bruker") {
        loadBrukerImage();
        return;
    }

    // ---- dispatch: Oxford
    if (format == "oxford") {
        loadOxfordImage();
        return;
    }

    // Anything else goes to the MAR reader; its own complaint about a file
    // it does not recognise becomes "unknown image format".
    try {
        loadMarImage();
    } catch (KestraneException&) {
        throw KestraneException("unknown image format");
    }
}

void Kestrane::loadHeaderByFormat() {
    if (format == "adsc") {
        loadAdscHeader();
        if (format == "saturn")
            loadSaturnHeader();
        else if (format == "raxisd")
            loadRaxisSmvHeader();
        return;
    }
    // ---- dispatch: R-AXIS
    if (format == "raxis") {
        loadRaxisHeader();
        return;
    }

    // ---- dispatch: CBF
    if (format == "cbf") {
        loadCbfHeader();
        return;
    }

    // ---- dispatch: Bruker
    if (format == "bruker") {
        loadBrukerHeader();
        return;
    }

    // ---- dispatch: Oxford
    if (format == "oxford") {
        loadOxfordHeader();
        return;
    }

    try {
        loadMarHeader();
    } catch (KestraneException&) {
        throw KestraneException("unknown image format");
    }
}

// The library has no JPEG 2000 decoder.
void Kestrane::loadCompressedImage(string) { throw KestraneException("Jpeg2000 support not included"); }

void Kestrane::loadCompressed(string headerFileName, string imageFileName) {
    loadHeader(headerFileName.c_str());
    loadCompressedImage(imageFileName);
}

void Kestrane::loadCompressed(string imageName) { loadCompressed(imageName + ".hdr", imageName + ".jp2"); }

}  // namespace KT
