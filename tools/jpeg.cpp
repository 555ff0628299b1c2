#include "tools/jpeg.h"

// jpeglib.h needs the size types declared first.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <csetjmp>
#include <cstdlib>
#include <stdexcept>

namespace pk7::tools {

namespace {

// The library's default error handler ends the process: jump back and report instead.
struct JumpingErrors {
    jpeg_error_mgr manager{};
    std::jmp_buf back{};
    char message[JMSG_LENGTH_MAX] = {};
};

void jumpBack(j_common_ptr info) {
    auto* errors = reinterpret_cast<JumpingErrors*>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->back, 1);
}

// Compressed into `out`, which lives in the caller's frame so that it survives the jump.
struct Output {
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
};

bool compress(const RgbImage& image, int quality, Output& out, JumpingErrors& errors) {
    jpeg_compress_struct info{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jumpBack;
    // Nothing with a destructor lives between here and the jump.
    if (setjmp(errors.back) != 0) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &out.buffer, &out.size);
    info.image_width = static_cast<JDIMENSION>(image.width());
    info.image_height = static_cast<JDIMENSION>(image.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    for (int c = 0; c < info.num_components; ++c) {
        info.comp_info[c].h_samp_factor = 1;
        info.comp_info[c].v_samp_factor = 1;
    }
    jpeg_start_compress(&info, TRUE);
    const std::size_t stride = static_cast<std::size_t>(image.width()) * 3;
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(image.rgbRows().data() + info.next_scanline * stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}  // namespace

std::string encodeJpeg(const RgbImage& image, int quality) {
    Output out;
    JumpingErrors errors;
    const bool done = compress(image, quality, out, errors);
    std::string bytes;
    if (done) bytes.assign(reinterpret_cast<const char*>(out.buffer), out.size);
    std::free(out.buffer);
    if (!done) throw std::runtime_error(std::string("libjpeg: ") + errors.message);
    return bytes;
}

}  // namespace pk7::tools
