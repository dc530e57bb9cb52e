// Reads a JPEG file back with libjpeg's decompressor, for the tests of the
// JPEG output.  A file libjpeg cannot read gives ok == false.
#ifndef KESTRANE_TESTS_JPEG_DECODE_H
#define KESTRANE_TESTS_JPEG_DECODE_H

#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace kt_test {

struct DecodedJpeg {
    bool ok = false;
    int width = 0;
    int height = 0;
    int components = 0;
    bool greyscale = false;
    bool progressive = false;
    std::vector<unsigned char> pixels;  // width * height * components, row after row
};

namespace detail {

struct DecodeErrors {
    jpeg_error_mgr standard;
    std::jmp_buf jump;
};

inline void jumpBack(j_common_ptr info) { std::longjmp(reinterpret_cast<DecodeErrors*>(info->err)->jump, 1); }

inline void silent(j_common_ptr, int) {}

// Decodes into *out; no object with a destructor lives in this frame.
inline bool decodeInto(std::FILE* in, jpeg_decompress_struct* info, DecodeErrors* errors, DecodedJpeg* out) {
    info->err = jpeg_std_error(&errors->standard);
    errors->standard.error_exit = jumpBack;
    errors->standard.emit_message = silent;
    info->mem = nullptr;
    info->client_data = nullptr;
    if (setjmp(errors->jump)) {
        jpeg_destroy_decompress(info);
        return false;
    }
    jpeg_create_decompress(info);
    jpeg_stdio_src(info, in);
    jpeg_read_header(info, TRUE);
    out->greyscale = info->jpeg_color_space == JCS_GRAYSCALE;
    out->progressive = info->progressive_mode != 0;
    jpeg_start_decompress(info);
    out->width = static_cast<int>(info->output_width);
    out->height = static_cast<int>(info->output_height);
    out->components = info->output_components;
    out->pixels.resize(static_cast<std::size_t>(out->width) * out->height * out->components);
    while (info->output_scanline < info->output_height) {
        JSAMPROW row = out->pixels.data() +
                       static_cast<std::size_t>(info->output_scanline) * out->width * out->components;
        jpeg_read_scanlines(info, &row, 1);
    }
    jpeg_finish_decompress(info);
    jpeg_destroy_decompress(info);
    return true;
}

}  // namespace detail

inline DecodedJpeg decodeJpeg(const std::string& path) {
    DecodedJpeg result;
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return result;
    jpeg_decompress_struct info;
    detail::DecodeErrors errors;
    result.ok = detail::decodeInto(in, &info, &errors, &result);
    std::fclose(in);
    return result;
}

}  // namespace kt_test

#endif
