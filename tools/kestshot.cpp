// kestshot: a detector frame to a JPEG picture beside it, and on request a
// thumbnail of about 400 rows first.
//
//   kestshot [-thumbnail] <filename>
//
// The pictures are named after the frame: the file name up to its last '.'
// (the whole name when it has none) followed by ".jpg", or "_thb.jpg" for
// the thumbnail.
#include <cstdio>
#include <new>
#include <string>

#include "frame/Kestrane"

namespace {

std::string baseName(const std::string& file) {
    const std::size_t dot = file.rfind('.');
    return dot == std::string::npos ? file : file.substr(0, dot);
}

// height / 400 rounded to the nearest whole number, an exact half down.
int thumbnailFactor(int height) {
    if (height <= 0) return 0;
    const int factor = height / 400;
    return height % 400 > 200 ? factor + 1 : factor;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::printf("Wrong Number of arguments!\n\n");
        std::printf("Usage is  'kestshot [-thumbnail] <filename>' \n");
        return -1;
    }
    // The option's word is not examined: any first of two arguments asks
    // for the thumbnail.
    const bool thumbnail = argc == 3;
    const std::string file = argv[argc - 1];
    const std::string base = baseName(file);
    try {
        KT::Kestrane frame(file.c_str());
        if (thumbnail) frame.jpeg(base + "_thb.jpg", 85, -thumbnailFactor(frame.getHeight()));
        frame.jpeg(base + ".jpg");
    } catch (KT::KestraneException&) {
        // The exception has printed its own line as it was made.
        return 1;
    } catch (std::bad_alloc&) {
        std::fflush(stdout);
        std::fprintf(stderr, "kestshot: not enough memory\n");
        return 1;
    }
    return 0;
}
