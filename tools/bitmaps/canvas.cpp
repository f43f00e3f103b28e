// Drawing primitives and BMP/CUR writing of the panel picture generator.
#include "tools/bitmaps/canvas.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>

namespace bitmaps {

Rgb grey(double level) { return {level, level, level}; }

// t is not limited here, so values outside 0 to 1 extrapolate; blend clamps its alpha before
// calling. With channels 0 and 200, t 0.25 gives 50.
Rgb mix(const Rgb &a, const Rgb &b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

static Rgb clampRgb(Rgb c) {
    c.r = std::clamp(c.r, 0.0, 255.0);
    c.g = std::clamp(c.g, 0.0, 255.0);
    c.b = std::clamp(c.b, 0.0, 255.0);
    return c;
}

Canvas::Canvas(int width, int height, Rgb fill)
    : width_(width), height_(height), px_(static_cast<std::size_t>(width) * height, fill) {}

// Coordinates outside the canvas read the nearest edge pixel, whereas set drops them. The canvas
// must have at least one pixel, since the clamp needs an upper bound that is not below 0.
Rgb Canvas::at(int x, int y) const {
    x = std::clamp(x, 0, width_ - 1);
    y = std::clamp(y, 0, height_ - 1);
    return px_[static_cast<std::size_t>(y) * width_ + x];
}

// Every write after construction passes through here, which keeps stored channels within 0 to 255.
// writeBmp8 depends on that when it casts them to bytes of a key; the constructor's fill is stored
// as given and must already be in range.
void Canvas::set(int x, int y, Rgb c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    px_[static_cast<std::size_t>(y) * width_ + x] = clampRgb(c);
}

void Canvas::blend(int x, int y, Rgb c, double alpha) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    set(x, y, mix(at(x, y), c, std::clamp(alpha, 0.0, 1.0)));
}

void Canvas::fillRect(int l, int t, int r, int b, Rgb c) {
    for (int y = t; y < b; ++y)
        for (int x = l; x < r; ++x) set(x, y, c);
}

void Canvas::verticalGradient(int l, int t, int r, int b, Rgb top, Rgb bottom) {
    for (int y = t; y < b; ++y) {
        // Dividing by the row count less one makes the last row exactly the bottom colour: ten
        // rows run from 0/9 to 9/9. A single row takes the top colour and avoids a division by
        // zero.
        const double k = b - t > 1 ? double(y - t) / (b - t - 1) : 0.0;
        for (int x = l; x < r; ++x) set(x, y, mix(top, bottom, k));
    }
}

void Canvas::bevel(int l, int t, int r, int b, int depth, bool raised, double strength) {
    const Rgb light = grey(255), dark = grey(0);
    for (int d = 0; d < depth; ++d) {
        // Each ring inward is fainter, and depth + 1 keeps the innermost one visible: strength 0.6
        // at depth 2 gives 0.6, then 0.4.
        const double a = strength * (1.0 - double(d) / (depth + 1));
        for (int x = l + d; x < r - d; ++x) {
            blend(x, t + d, raised ? light : dark, a);
            blend(x, b - 1 - d, raised ? dark : light, a);
        }
        // The columns start and stop one pixel short of the rows just drawn, so that no corner is
        // blended twice. The top right corner thus takes the top colour and the bottom left one
        // the bottom colour.
        for (int y = t + d + 1; y < b - d - 1; ++y) {
            blend(l + d, y, raised ? light : dark, a);
            blend(r - 1 - d, y, raised ? dark : light, a);
        }
    }
}

void Canvas::outline(int l, int t, int r, int b, Rgb c) {
    for (int x = l; x < r; ++x) {
        set(x, t, c);
        set(x, b - 1, c);
    }
    for (int y = t; y < b; ++y) {
        set(l, y, c);
        set(r - 1, y, c);
    }
}

void Canvas::brush(int l, int t, int r, int b, double amount, uint32_t seed) {
    uint32_t s = seed;
    auto next = [&s] {
        // A linear congruential step that relies on 32-bit wrap-around. The low 8 bits are dropped
        // because they repeat soonest in such a generator; the remaining 24 give a value from 0 up
        // to but not including 1.
        s = s * 1664525u + 1013904223u;
        return double(s >> 8) / double(1u << 24);  // 0 to 1
    };
    for (int y = t; y < b; ++y) {
        // One offset is shared by the whole row and makes the streak; each pixel then adds a
        // jitter half as strong. An amount of 7 moves a pixel by up to 3.5 plus 1.75 levels,
        // equally in all three channels so the hue hardly shifts.
        const double row = (next() - 0.5) * amount;
        for (int x = l; x < r; ++x) {
            const double d = row + (next() - 0.5) * amount * 0.5;
            Rgb c = at(x, y);
            set(x, y, {c.r + d, c.g + d, c.b + d});
        }
    }
}

void Canvas::softDot(double cx, double cy, double radius, Rgb c, double alpha) {
    const int l = int(std::floor(cx - radius - 1)), r = int(std::ceil(cx + radius + 1));
    const int t = int(std::floor(cy - radius - 1)), b = int(std::ceil(cy + radius + 1));
    for (int y = t; y <= b; ++y)
        for (int x = l; x <= r; ++x) {
            // Distance is measured from the pixel's centre, hence the half, so a dot may sit at
            // fractional coordinates.
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            // The first factor is an edge one pixel wide around the radius, the second a slope
            // from the centre to radius + 1. For radius 4.2 a pixel 4.2 away gets 0.5 times 0.19,
            // about 0.1.
            const double k =
                std::clamp(1.0 - (d - radius + 0.5), 0.0, 1.0) * std::clamp(1.0 - d / (radius + 1.0), 0.0, 1.0);
            // The factor 1.6 can push the value above 1, where blend clamps it. That turns the
            // middle of a strong dot into a flat, fully covered core instead of a single peak.
            blend(x, y, c, alpha * k * 1.6);
        }
}

void Canvas::screw(int cx, int cy) {
    // The shadow goes down first, one pixel to the lower right, so that the head drawn next covers
    // all but its rim.
    softDot(cx + 1, cy + 1, 3.2, grey(0), 0.8);
    for (int y = -3; y <= 3; ++y)
        for (int x = -3; x <= 3; ++x) {
            const double d = std::hypot(x, y);
            // The limit 3.2 keeps the offset (3, 1), at about 3.16, and drops (3, 2), at about
            // 3.61, which rounds the 7 x 7 square.
            if (d > 3.2) continue;
            // lit from the top left
            const double shade = 150 - 22 * (x + y) / 3.0;
            set(cx + x, cy + y, grey(shade));
        }
    for (int k = -2; k <= 2; ++k) {
        set(cx + k, cy - k, grey(60));  // the slot
        set(cx + k + 1, cy - k, grey(190));
    }
}

// Rows of 5 bits, the leftmost pixel in bit 4.
static const std::map<char, std::array<uint8_t, 7>> &font() {
    static const std::map<char, std::array<uint8_t, 7>> glyphs = {
        {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
        {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
        {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
        {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
        {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
        {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
        {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},
        {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
        {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
        {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
        {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
        {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
        {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
        {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
        {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
        {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
        {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}},
        {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
        {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
        {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
        {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
        {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
        {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}},
        {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
        {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}},
        {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
        {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
        {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
        {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
        {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
        {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
        {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
        {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
        {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
        {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
        {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
        {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
        {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
        {' ', {0, 0, 0, 0, 0, 0, 0}},
    };
    return glyphs;
}

void Canvas::text(int x, int y, const std::string &s, int scale, Rgb c, bool engraved) {
    int pen = x;
    for (char ch : s) {
        // A character without a glyph, lower case included, draws nothing but still advances the
        // pen like a space.
        auto it = font().find(ch);
        if (it != font().end()) {
            for (int row = 0; row < 7; ++row)
                for (int col = 0; col < 5; ++col) {
                    if (!(it->second[row] & (0x10 >> col))) continue;
                    const int px = pen + col * scale, py = y + row * scale;
                    // The light copy is shifted by one pixel and only reaches cells to the right
                    // or below, which are drawn later. Their own fill then covers it, so the
                    // strokes stay whole and light remains only along the outer edges.
                    if (engraved) fillRect(px + 1, py + 1, px + scale + 1, py + scale + 1, grey(175));
                    fillRect(px, py, px + scale, py + scale, c);
                }
        }
        // Five columns and one blank one: at scale 3 each character takes 18 pixels.
        pen += 6 * scale;
    }
}

// The ramps must add up to the 256 entries of an 8-bit colour table: 127 + 1 + 40 + 40 + 24 + 24.
// Their order fixes the indices, with greys at 0 to 127, amber from 128, cyan-blue from 168, green
// from 208 and night blue from 232.
std::vector<uint32_t> panelPalette() {
    std::vector<uint32_t> pal;
    auto rgb = [](double r, double g, double b) {
        // lround returns a long, so the limits are longs too; std::clamp needs one common type.
        auto q = [](double v) { return uint32_t(std::clamp(std::lround(v), 0L, 255L)); };
        return (q(r) << 16) | (q(g) << 8) | q(b);
    };
    for (int i = 0; i < 127; ++i) pal.push_back(rgb(2 * i, 2 * i, 2 * i));
    pal.push_back(rgb(255, 255, 255));
    for (int i = 0; i < 40; ++i) {  // amber, dark to bright
        // Starting at 1/40 avoids a second black. Green and blue rise more slowly than red, so the
        // dark end is reddish: halfway, at k 0.5, the entry is 128, 53, 5.
        const double k = (i + 1) / 40.0;
        pal.push_back(rgb(255 * k, 170 * k * k + 20 * k, 40 * k * k * k));
    }
    for (int i = 0; i < 40; ++i) {  // cyan-blue, dark to bright
        const double k = (i + 1) / 40.0;
        pal.push_back(rgb(120 * k * k, 60 + 170 * k, 90 + 165 * k));
    }
    for (int i = 0; i < 24; ++i) {  // green lamps
        const double k = (i + 1) / 24.0;
        pal.push_back(rgb(60 * k * k, 40 + 215 * k, 30 + 60 * k * k));
    }
    for (int i = 0; i < 24; ++i) {  // night blue backdrop
        // This ramp includes both ends, from 6, 10, 24 to 36, 50, 94, since its first colour is
        // not black.
        const double k = i / 23.0;
        pal.push_back(rgb(6 + 30 * k, 10 + 40 * k, 24 + 70 * k));
    }
    return pal;
}

// Squared distance weighted 3, 4 and 2 for red, green and blue. The strict comparison keeps the
// lower index on a tie: grey 125 lies equally far from 124 and 126 and becomes 124, index 62. An
// empty palette yields 0.
static int nearest(const std::vector<uint32_t> &pal, const Rgb &c) {
    int best = 0;
    double bestD = 1e30;
    for (std::size_t i = 0; i < pal.size(); ++i) {
        const double r = (pal[i] >> 16) & 255, g = (pal[i] >> 8) & 255, b = pal[i] & 255;
        const double d = 3 * (r - c.r) * (r - c.r) + 4 * (g - c.g) * (g - c.g) + 2 * (b - c.b) * (b - c.b);
        if (d < bestD) {
            bestD = d;
            best = int(i);
        }
    }
    return best;
}

// Low byte first, as BMP and CUR files require, whatever the machine's own byte order; bits above
// 16 are dropped.
static void put16(std::vector<uint8_t> &v, uint32_t x) {
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}
static void put32(std::vector<uint8_t> &v, uint32_t x) {
    put16(v, x & 0xFFFF);
    put16(v, x >> 16);
}

static bool writeFile(const std::string &path, const std::vector<uint8_t> &bytes) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the expression so that the file is closed even after a short write. It
    // also flushes the buffer, so a full disk may show up only here.
    return std::fclose(f) == 0 && ok;
}

bool writeBmp8(const Canvas &c, const std::vector<uint32_t> &palette, const std::string &path) {
    // BMP rows are padded to a multiple of four bytes: a width of 350 gives a stride of 352.
    const uint32_t stride = (uint32_t(c.width()) + 3) & ~3u;
    const uint32_t pixels = stride * uint32_t(c.height());
    const uint32_t offset = 14 + 40 + 4 * 256;
    std::vector<uint8_t> v;
    v.push_back('B');
    v.push_back('M');
    put32(v, offset + pixels);
    put32(v, 0);
    put32(v, offset);
    put32(v, 40);
    put32(v, uint32_t(c.width()));
    put32(v, uint32_t(c.height()));
    put16(v, 1);
    put16(v, 8);
    put32(v, 0);  // BI_RGB
    put32(v, pixels);
    put32(v, 2835);
    put32(v, 2835);
    put32(v, 256);
    put32(v, 256);
    for (int i = 0; i < 256; ++i) {
        // A short palette is filled up with black. It must not exceed 256 entries, because nearest
        // searches all of it while the table holds 256. Low byte first turns 0x00RRGGBB into the
        // blue, green, red order of the file.
        const uint32_t p = i < int(palette.size()) ? palette[i] : 0;
        v.push_back(uint8_t(p));
        v.push_back(uint8_t(p >> 8));
        v.push_back(uint8_t(p >> 16));
        v.push_back(0);
    }
    // Saves the palette search for repeated colours. The key drops fractions, so 124.2 and 124.9
    // share the index found for whichever came first.
    std::map<uint32_t, int> cache;
    // A positive height in the header means that the bottom row is stored first, so the rows are
    // walked upwards.
    for (int y = c.height() - 1; y >= 0; --y) {
        for (int x = 0; x < c.width(); ++x) {
            const Rgb p = c.at(x, y);
            const uint32_t key = (uint32_t(p.r) << 16) | (uint32_t(p.g) << 8) | uint32_t(p.b);
            auto it = cache.find(key);
            if (it == cache.end()) it = cache.emplace(key, nearest(palette, p)).first;
            v.push_back(uint8_t(it->second));
        }
        for (uint32_t x = uint32_t(c.width()); x < stride; ++x) v.push_back(0);
    }
    return writeFile(path, v);
}

bool writeCursor(const std::vector<std::string> &rows, int hotX, int hotY, const std::string &path) {
    constexpr int n = 32;
    // The masks start fully transparent: AND 1 with XOR 0 keeps the screen. Clearing the AND bit
    // gives black, and setting the XOR bit as well gives white. Missing rows and short rows
    // therefore stay transparent.
    std::vector<uint8_t> xorMask(n * 4, 0), andMask(n * 4, 0xFF);
    for (int y = 0; y < n && y < int(rows.size()); ++y)
        for (int x = 0; x < n && x < int(rows[y].size()); ++x) {
            const int row = n - 1 - y;  // bottom-up
            const uint8_t bit = uint8_t(0x80 >> (x % 8));
            if (rows[y][x] == '#' || rows[y][x] == '.') andMask[row * 4 + x / 8] &= uint8_t(~bit);
            if (rows[y][x] == '.') xorMask[row * 4 + x / 8] |= bit;
        }
    std::vector<uint8_t> image;
    put32(image, 40);
    put32(image, n);
    put32(image, 2 * n);  // XOR and AND masks
    put16(image, 1);
    put16(image, 1);
    put32(image, 0);
    put32(image, uint32_t(xorMask.size() + andMask.size()));
    put32(image, 0);
    put32(image, 0);
    put32(image, 2);
    put32(image, 2);
    put32(image, 0x000000);  // colour 0 black
    put32(image, 0xFFFFFF);  // colour 1 white
    image.insert(image.end(), xorMask.begin(), xorMask.end());
    image.insert(image.end(), andMask.begin(), andMask.end());

    std::vector<uint8_t> v;
    put16(v, 0);
    put16(v, 2);  // cursor
    put16(v, 1);
    v.push_back(n);
    v.push_back(n);
    v.push_back(2);
    v.push_back(0);
    // In a cursor's directory entry the hot spot takes the two fields that an icon uses for planes
    // and bit count. It counts from the top left, although the mask rows are stored bottom-up.
    put16(v, uint16_t(hotX));
    put16(v, uint16_t(hotY));
    put32(v, uint32_t(image.size()));
    // The image follows the 6-byte header and the single 16-byte entry.
    put32(v, 6 + 16);
    v.insert(v.end(), image.begin(), image.end());
    return writeFile(path, v);
}

}  // namespace bitmaps
