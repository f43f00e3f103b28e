// PNG output through libpng (native builds).
#include "stage/render.h"

#include "stage/error.h"

#include <cstdio>

#ifdef STAGE_HAVE_PNG
#include <png.h>
#endif

namespace stage {

#ifdef STAGE_HAVE_PNG
void writePng(const std::filesystem::path &file, const Image &image) {
    std::FILE *f = std::fopen(file.string().c_str(), "wb");
    if (!f) throw StageError(file.string() + ": cannot create the image file");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        throw StageError(file.string() + ": writing the PNG failed");
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y)
        png_write_row(png, const_cast<png_bytep>(&image.rgb[static_cast<size_t>(y) * static_cast<size_t>(image.width) * 3]));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(f) != 0) throw StageError(file.string() + ": writing the PNG failed");
}
#else
void writePng(const std::filesystem::path &file, const Image &) {
    throw StageError(file.string() + ": this build of stage writes no PNG files (--render is a native feature)");
}
#endif

}  // namespace stage
