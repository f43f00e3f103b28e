// gen_icon OUT.ico: the installer's 32 by 32 icon, a gold Z on deep blue.
#include <cstdint>
#include <cstdio>
#include <vector>

// Builds a one-image icon file in memory, in file order: directory, bitmap header, colour rows,
// then mask. The bytes go to the named path only at the end; the exit code is 2 for wrong usage
// and 1 for a failed write.
int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen_icon OUT.ico\n");
        return 2;
    }
    const int n = 32;
    std::vector<uint8_t> out;
    auto u8 = [&](uint32_t v) { out.push_back(static_cast<uint8_t>(v)); };
    auto u16 = [&](uint32_t v) {
        u8(v & 0xff);
        u8(v >> 8);
    };
    auto u32 = [&](uint32_t v) {
        u16(v & 0xffff);
        u16(v >> 16);
    };
    // 4096 bytes of pixels and 128 of mask (4 a row) make 4264 with the 40-byte header.
    const uint32_t pixels = n * n * 4, mask = n * (n / 8), image = 40 + pixels + mask;
    u16(0);
    u16(1);
    u16(1);  // icon file, one image
    u8(n);
    u8(n);
    u8(0);
    u8(0);
    u16(1);
    u16(32);  // 32 x 32, 32 bits
    u32(image);
    // The image starts after the 6-byte directory header and its single 16-byte entry.
    u32(22);
    u32(40);
    u32(n);
    // Icon bitmaps state double height, counting the colour rows and the mask rows.
    u32(2 * n);
    u16(1);
    u16(32);
    u32(0);
    u32(pixels + mask);
    u32(0);
    u32(0);
    u32(0);
    u32(0);
    for (int row = n - 1; row >= 0; --row) {  // bottom-up
        for (int x = 0; x < n; ++x) {
            const bool bar = (row >= 5 && row <= 8) || (row >= 23 && row <= 26);
            // Integer division moves the stroke's centre from x 22 at row 9 to x 8 at row 22.
            const int diagonal = 26 - (row - 5) * 20 / 18;
            const bool slash = row > 8 && row < 23 && x >= diagonal - 2 && x <= diagonal + 2;
            const bool z = x >= 5 && x <= 26 && (bar || slash);
            if (z) {
                u8(40);
                u8(185);
                u8(235);
            } else {
                u8(90);
                u8(30);
                u8(10);
            }  // B, G, R
            u8(255);
        }
    }
    for (uint32_t i = 0; i < mask; ++i) u8(0);
    std::FILE *f = std::fopen(argv[1], "wb");
    if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "gen_icon: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
