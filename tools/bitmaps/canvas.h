// An RGB drawing surface for the panel pictures, and its reduction to the 8-bit palette the
// resource bitmaps are stored with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bitmaps {

struct Rgb {
    double r = 0, g = 0, b = 0;  // 0 to 255
};

Rgb grey(double level);
Rgb mix(const Rgb &a, const Rgb &b, double t);  // t 0 gives a, 1 gives b

class Canvas {
public:
    Canvas(int width, int height, Rgb fill);

    int width() const { return width_; }
    int height() const { return height_; }
    Rgb at(int x, int y) const;
    void set(int x, int y, Rgb c);  // clipped to the canvas
    void blend(int x, int y, Rgb c, double alpha);  // clipped; alpha 0 to 1
    void fillRect(int l, int t, int r, int b, Rgb c);  // half-open [l, r) x [t, b)
    void verticalGradient(int l, int t, int r, int b, Rgb top, Rgb bottom);
    // A raised (light top-left, dark bottom-right) or sunken bevel `depth` pixels wide inside
    // the rectangle; the face inside is left as it is.
    void bevel(int l, int t, int r, int b, int depth, bool raised, double strength);
    void outline(int l, int t, int r, int b, Rgb c);
    // Fine horizontal streaks, as of brushed metal; the same seed draws the same streaks.
    void brush(int l, int t, int r, int b, double amount, uint32_t seed);
    void softDot(double cx, double cy, double radius, Rgb c, double alpha);
    void screw(int cx, int cy);
    // Text in a 5 x 7 pixel font scaled by `scale`; engraved draws a light edge below-right.
    void text(int x, int y, const std::string &s, int scale, Rgb c, bool engraved);

private:
    int width_, height_;
    std::vector<Rgb> px_;
};

// The palette every bitmap is stored with: 128 greys (0, 2, ..., 252 and 255, so the panel's
// greys 40, 96, 144 and 220 are exact) and ramps of amber, cyan, red and green.
std::vector<uint32_t> panelPalette();  // 0x00RRGGBB, 256 entries

// Writes the canvas as an 8-bit bottom-up BMP with the palette; false when the file fails.
bool writeBmp8(const Canvas &c, const std::vector<uint32_t> &palette, const std::string &path);

// A 32 x 32 monochrome cursor: '#' black, '.' white, anything else transparent.
bool writeCursor(const std::vector<std::string> &rows, int hotX, int hotY, const std::string &path);

}  // namespace bitmaps
