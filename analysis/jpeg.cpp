// JPEG output: the grey mapping of scaling.cpp, inverted, fed row by row to
// libjpeg's baseline compressor with its stdio destination.  libjpeg reports fatal errors
// through the error manager's error_exit hook; ours jumps back to the
// function that started the compression, which then reports the failure as
// a KestraneException instead of letting libjpeg end the process.
#include "analysis/jpeg.h"

#include <sys/stat.h>

#include <csetjmp>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include <jpeglib.h>

#include "analysis/scaling.h"
#include "frame/Kestrane"
#include "frame/pixel_limits.h"

namespace KT {

namespace {

struct ErrorManager {
    jpeg_error_mgr standard;  // first, so libjpeg's pointer to it is ours too
    std::jmp_buf jump;
    char text[JMSG_LENGTH_MAX];
};

// The compressor and its error manager live in the caller's frame, so no
// object local to the function that calls setjmp changes between the setjmp
// and the jump back.
struct Compression {
    jpeg_compress_struct info;
    ErrorManager errors;
};

void jumpOnError(j_common_ptr info) {
    ErrorManager* errors = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, errors->text);
    std::longjmp(errors->jump, 1);
}

// The picture handed to libjpeg: the width x height pixels, each repeated
// zoom times across and down (zoom 1: as they are), mapped to grey a source
// row at a time into source, then spread over row.  source and row are the
// same buffer when zoom is 1.
struct GreyPicture {
    const unsigned int* pixels;
    int width, height, zoom;
    const GreyMapping* mapping;
    unsigned char* source;
    unsigned char* row;
};

// Compresses the picture into out, each source row mapped to grey just
// before libjpeg takes its rows.  Returns false after a libjpeg error, whose
// text is then in job->errors.text.  Nothing in this function has a
// destructor, so the jump back from libjpeg skips none.
bool compressGrey(Compression* job, std::FILE* out, const GreyPicture* picture, int quality) {
    jpeg_compress_struct* info = &job->info;
    info->err = jpeg_std_error(&job->errors.standard);
    job->errors.standard.error_exit = jumpOnError;
    job->errors.text[0] = '\0';
    info->mem = nullptr;  // what jpeg_destroy_compress looks at if creation fails
    info->client_data = nullptr;
    if (setjmp(job->errors.jump)) {
        jpeg_destroy_compress(info);
        return false;
    }
    jpeg_create_compress(info);
    jpeg_stdio_dest(info, out);
    const std::size_t rowLength = static_cast<std::size_t>(picture->width);
    const std::size_t zoom = static_cast<std::size_t>(picture->zoom);
    info->image_width = static_cast<JDIMENSION>(rowLength * zoom);
    info->image_height = static_cast<JDIMENSION>(static_cast<std::size_t>(picture->height) * zoom);
    info->input_components = 1;
    info->in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(info);
    jpeg_set_quality(info, quality, TRUE);
    jpeg_start_compress(info, TRUE);
    while (info->next_scanline < info->image_height) {
        const std::size_t y = info->next_scanline / zoom;
        if (info->next_scanline % zoom == 0) {
            // The first of a source row's zoom rows: mapped once for all.
            picture->mapping->apply(picture->pixels + y * rowLength, rowLength, picture->source);
            if (zoom > 1)
                for (std::size_t x = 0; x < rowLength; ++x)
                    std::memset(picture->row + x * zoom, picture->source[x], zoom);
        }
        JSAMPROW rows[1] = {picture->row};
        jpeg_write_scanlines(info, rows, 1);
    }
    jpeg_finish_compress(info);
    jpeg_destroy_compress(info);
    return true;
}

// Removes what a failed write left at path, but only when the path still
// names the regular file that was written (never a device such as
// /dev/full, nor a file put there since).
void removeIncomplete(const char* path, const struct stat& written) {
    struct stat now;
    if (!S_ISREG(written.st_mode)) return;
    if (stat(path, &now) != 0 || now.st_dev != written.st_dev || now.st_ino != written.st_ino) return;
    std::remove(path);
}

// writeJpegImage of the picture enlarged by zoom (1: as it is), made row by
// row from the width x height buffer; the caller has made sure that the
// enlarged size fits an int.
void writeGreyJpeg(const unsigned int* image, int width, int height, int zoom, int quality, bool optimise,
                   const char* filename) {
    if (!filename) throw KestraneException("NULL image filename");
    if (!image) throw KestraneException("NULL image");
    if (width <= 0 || height <= 0) throw KestraneException("wrong size");
    if (quality < 5 || quality > 100) throw KestraneException("wrong quality");

    // The grey picture is made a row at a time as libjpeg takes the rows:
    // the mapping of downSample with the inversion of invertImage, its
    // statistics gathered over the whole buffer before the file is opened.
    const std::size_t sourceLength = static_cast<std::size_t>(width);
    const std::size_t rowLength = sourceLength * static_cast<std::size_t>(zoom);
    std::unique_ptr<unsigned char[]> row(new (std::nothrow) unsigned char[rowLength]);
    std::unique_ptr<unsigned char[]> source(zoom > 1 ? new (std::nothrow) unsigned char[sourceLength] : nullptr);
    if (!row || (zoom > 1 && !source)) throw KestraneException("error allocating image copy");
    const std::size_t count = sourceLength * static_cast<std::size_t>(height);
    std::optional<GreyMapping> mapping;
    if (zoom > 1)
        mapping.emplace(image, width, height, zoom, optimise, true, true);
    else
        mapping.emplace(image, count, optimise, true, true);
    const GreyPicture picture = {image, width, height, zoom, &*mapping, zoom > 1 ? source.get() : row.get(),
                                 row.get()};

    std::FILE* out = std::fopen(filename, "wb");
    if (!out) throw KestraneException("error opening output file");
    struct stat written;
    if (fstat(fileno(out), &written) != 0) written.st_mode = 0;

    Compression job;
    const bool compressed = compressGrey(&job, out, &picture, quality);
    const bool closed = std::fclose(out) == 0;
    if (!compressed || !closed) {
        removeIncomplete(filename, written);
        throw KestraneException(compressed ? std::string("error writing output file")
                                           : std::string("error writing output file: ") + job.errors.text);
    }
}

}  // namespace

void writeJpegImage(unsigned int* image, int width, int height, int quality, bool optimise, const char* filename) {
    writeGreyJpeg(image, width, height, 1, quality, optimise, filename);
}

void Kestrane::jpeg(string filename) { jpeg(filename, 85); }

void Kestrane::jpeg(string filename, int quality) { jpeg(filename, quality, 0); }

void Kestrane::jpeg(string filename, int quality, int zoom) { jpeg(filename, quality, zoom, true); }

void Kestrane::jpeg(string filename, int quality, int zoom, bool optmise) {
    // A size changed after the buffer was made (setWidth, setHeight, a failed
    // load) may name more pixels than the buffer holds: refused before any of
    // them is read.  A frame without pixels fails in the called function.
    if (image && !sizeFitsBuffer(width, height, imageCount)) throw KestraneException("wrong size");
    if (zoom >= -1 && zoom <= 1) {
        writeJpegImage(image, width, height, quality, optmise, filename.c_str());
        return;
    }
    // The largest scaled picture is as many pixels as the largest frame.
    const std::uint64_t maxScaled = maxFramePixels;
    // A frame without pixels fails as the scaling would, before anything is
    // allocated for it, and so does a frame without a size.
    if (!image) throw KestraneException("original image NULL");
    const bool sized = width > 0 && height > 0;
    if (zoom >= 2) {
        if (!sized) throw KestraneException("wrong size");
        // width * zoom * zoom * height, refused before it could overflow.
        const std::uint64_t w = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(zoom);
        const std::uint64_t h = static_cast<std::uint64_t>(height) * static_cast<std::uint64_t>(zoom);
        if (w > maxScaled || h > maxScaled || w * h > maxScaled)
            throw KestraneException("not enough memory to allocate new image");
        // The enlargement is never made as a whole: each row of the frame
        // is mapped once and spread over its zoom rows as libjpeg takes them,
        // the same picture as enlargeImage would give writeJpegImage.
        writeGreyJpeg(image, width, height, zoom, quality, optmise, filename.c_str());
        return;
    }
    // -zoom does not fit an int for the most negative zoom; any factor from
    // the frame's size up gives the same empty picture.  A frame without a
    // size keeps the scaling's own "wrong size", so it gets a one-value
    // buffer to fail with.
    const std::int64_t z = -static_cast<std::int64_t>(zoom);
    const int factor = z > INT_MAX ? INT_MAX : static_cast<int>(z);
    std::uint64_t values = 1;
    int outWidth = 0, outHeight = 0;
    if (sized) {
        const std::uint64_t area = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
        const std::uint64_t block = static_cast<std::uint64_t>(factor) * static_cast<std::uint64_t>(factor);
        values = area / block > 0 ? area / block : 1;
        if (values > maxScaled) throw KestraneException("not enough memory to allocate new image");
        outWidth = width / factor;
        outHeight = height / factor;
    }
    std::unique_ptr<unsigned int[]> scaled(new (std::nothrow) unsigned int[static_cast<std::size_t>(values)]);
    if (!scaled) throw KestraneException("not enough memory to allocate new image");
    reduceImage(image, width, height, factor, scaled.get());
    writeJpegImage(scaled.get(), outWidth, outHeight, quality, optmise, filename.c_str());
}

}  // namespace KT
