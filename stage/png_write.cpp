// PNG output: through libpng natively, through a small writer of our own in the win32 build.
#include "stage/render.h"

#include "stage/error.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#ifdef STAGE_HAVE_PNG
#include <png.h>
#endif

namespace stage {

#ifdef STAGE_HAVE_PNG
// A failing libpng call jumps back to the setjmp below, which turns it into a StageError, so
// cleanup for errors during writing sits in one place.
void writePng(const std::filesystem::path &file, const Image &image) {
    std::FILE *f = std::fopen(file.string().c_str(), "wb");
    if (!f) throw StageError(file.string() + ": cannot create the image file: " + systemReason());
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // The order of the tests matters, since png_jmpbuf needs a valid png. setjmp returns 0 at
    // first and nonzero when libpng reports an error later; png, info and f are set before it and
    // so keep their values across the jump.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        throw StageError(file.string() + ": writing the PNG failed: " + systemReason());
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rows lie in rgb without padding, so row y starts at y * width * 3: with width 4, row 2
    // starts at byte 24.
    for (int y = 0; y < image.height; ++y)
        png_write_row(png,
                      const_cast<png_bytep>(&image.rgb[static_cast<size_t>(y) * static_cast<size_t>(image.width) * 3]));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may reach the disk only at the close, so a full disk can first show here.
    if (std::fclose(f) != 0) throw StageError(file.string() + ": writing the PNG failed: " + systemReason());
}
#else
// Without libpng (the win32 build): the image data go into stored, uncompressed deflate
// blocks, which every PNG reader accepts.
namespace {

// The table is filled on the first call. Passing an earlier result as `crc` continues it over more
// data, because the inversion here undoes the one at the return.
uint32_t crc32(const uint8_t *data, size_t n, uint32_t crc = 0) {
    static uint32_t table[256];
    static bool made = false;
    if (!made) {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
        made = true;
    }
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void put32(std::vector<uint8_t> &o, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) o.push_back(static_cast<uint8_t>(v >> s));
}

// `start` marks the id, so the checksum covers id and data but not the length before them.
void chunk(std::vector<uint8_t> &out, const char *id, const std::vector<uint8_t> &data) {
    put32(out, static_cast<uint32_t>(data.size()));
    size_t start = out.size();
    out.insert(out.end(), id, id + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, crc32(out.data() + start, out.size() - start));
}

}  // namespace

void writePng(const std::filesystem::path &file, const Image &image) {
    std::vector<uint8_t> raw;  // each row: filter type 0, then the pixels
    size_t row = static_cast<size_t>(image.width) * 3;
    for (int y = 0; y < image.height; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), image.rgb.begin() + static_cast<long>(static_cast<size_t>(y) * row),
                   image.rgb.begin() + static_cast<long>(static_cast<size_t>(y + 1) * row));
    }
    std::vector<uint8_t> z{0x78, 0x01};
    // A stored block holds at most 65535 bytes: 120200 bytes become blocks of 65535 and 54665. The
    // `at == 0` test gives empty data one final block too.
    for (size_t at = 0; at < raw.size() || at == 0; at += 65535) {
        size_t n = std::min<size_t>(65535, raw.size() - at);
        bool last = at + n >= raw.size();
        z.push_back(last ? 1 : 0);
        // The length and its complement go low byte first, unlike the other numbers in a PNG:
        // 54665 (0xD589) gives 89 D5 76 2A.
        z.push_back(static_cast<uint8_t>(n));
        z.push_back(static_cast<uint8_t>(n >> 8));
        z.push_back(static_cast<uint8_t>(~n));
        z.push_back(static_cast<uint8_t>(~n >> 8));
        z.insert(z.end(), raw.begin() + static_cast<long>(at), raw.begin() + static_cast<long>(at + n));
        if (last) break;
    }
    // Adler-32 over the uncompressed bytes closes the zlib stream. Reducing at each step keeps
    // both sums below 65521, so each fits its 16 bits.
    uint32_t a = 1, b = 0;
    for (uint8_t v : raw) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    put32(z, b << 16 | a);
    std::vector<uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    put32(ihdr, static_cast<uint32_t>(image.width));
    put32(ihdr, static_cast<uint32_t>(image.height));
    for (uint8_t v : {8, 2, 0, 0, 0}) ihdr.push_back(v);  // 8-bit RGB, no interlace
    chunk(out, "IHDR", ihdr);
    chunk(out, "IDAT", z);
    chunk(out, "IEND", {});
    std::FILE *f = std::fopen(file.string().c_str(), "wb");
    if (!f) throw StageError(file.string() + ": cannot create the image file: " + systemReason());
    bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // `&=` does not short-circuit, so the file is closed even after a short write.
    ok &= std::fclose(f) == 0;
    if (!ok) throw StageError(file.string() + ": writing the PNG failed: " + systemReason());
}
#endif

}  // namespace stage
