// gen_bitmaps OUTDIR: draws the emitter module's panel pictures (8-bit BMPs) and its DROPPER
// cursor. A dark, bevelled instrument-panel look: brushed metal plates, recessed wells behind
// the edit boxes, light button faces so that their black labels stay readable.
#include "tools/bitmaps/canvas.h"

#include <cmath>
#include <cstdio>
#include <string>

using namespace bitmaps;

namespace {

const Rgb plate = grey(124);
const Rgb well = grey(104);
const Rgb strip = grey(38);

// The order matters: brush shifts the colours it finds, so the fill comes before it, and the bevel
// is blended over the streaks. The fixed seeds passed in make each run draw the same plate.
void metalPlate(Canvas &c, int l, int t, int r, int b, Rgb base, uint32_t seed) {
    c.fillRect(l, t, r, b, base);
    c.brush(l, t, r, b, 7.0, seed);
    c.bevel(l, t, r, b, 2, true, 0.45);
}

// The fill replaces whatever was there, so anything inside a recess is drawn after it. The bevel
// takes two pixels on each side; contents are inset by that much, as the name plate's gradient is,
// from 4, 4 to 6, 6.
void recess(Canvas &c, int l, int t, int r, int b, Rgb base) {
    c.fillRect(l, t, r, b, base);
    c.bevel(l, t, r, b, 2, false, 0.5);
}

// A groove occupies two rows, a dark one at y and a light one below it.
void groove(Canvas &c, int l, int r, int y) {
    for (int x = l; x < r; ++x) {
        c.blend(x, y, grey(0), 0.45);
        c.blend(x, y + 1, grey(255), 0.3);
    }
}

Canvas mainPanel() {
    Canvas c(422, 306, plate);
    metalPlate(c, 0, 0, 422, 306, plate, 11);
    // name plate in the top band, where the about banner shows
    recess(c, 4, 4, 418, 52, strip);
    c.verticalGradient(6, 6, 416, 50, grey(52), grey(28));
    c.text(16, 10, "ZELVAR", 3, grey(150), false);
    c.text(16, 35, "PARTICLE EMITTER", 2, grey(112), false);
    // Seven grooves four rows apart cover rows 14 to 39, inside the gradient's 6 to 50.
    for (int i = 0; i < 7; ++i)  // vents
        groove(c, 300, 400, 14 + 4 * i);
    groove(c, 4, 418, 55);
    // wells behind the settings columns; the labels sit on the lighter plate beside them
    recess(c, 8, 80, 90, 170, well);
    recess(c, 226, 80, 308, 202, well);
    // button bay: options, effects, switches
    recess(c, 8, 174, 188, 246, grey(112));
    // scene bay
    recess(c, 282, 216, 378, 246, grey(112));
    // spray pattern rail
    recess(c, 8, 248, 414, 278, grey(112));
    groove(c, 4, 418, 280);
    // Only the bottom pair passes the test, because y 10 would put screws on the name plate. The
    // upper pair is placed separately, at y 64.
    for (int y : {10, 296})
        for (int x : {10, 412})
            if (y > 60) c.screw(x, y);
    c.screw(12, 64);
    c.screw(410, 64);
    return c;
}

Canvas otherPanel() {
    Canvas c(350, 202, plate);
    metalPlate(c, 0, 0, 350, 202, plate, 23);
    recess(c, 2, 2, 348, 19, strip);
    c.verticalGradient(4, 4, 346, 17, grey(50), grey(26));
    for (int i = 0; i < 3; ++i) groove(c, 12, 200, 7 + 3 * i);
    groove(c, 2, 348, 22);
    groove(c, 2, 348, 172);
    c.screw(9, 30);
    c.screw(340, 30);
    c.screw(9, 192);
    c.screw(340, 192);
    return c;
}

// The coordinates are fixed, so the canvas must be 80 x 18. Outline and bevel together take three
// pixels on each side, which leaves 74 x 12 of plain face for the label.
void wideFace(Canvas &c, bool pressed) {
    const Rgb face = pressed ? Rgb{226, 150, 40} : grey(184);
    c.fillRect(0, 0, 80, 18, face);
    c.outline(0, 0, 80, 18, grey(0));
    c.bevel(1, 1, 79, 17, 2, !pressed, pressed ? 0.55 : 0.6);
}

void checkFace(Canvas &c, bool on) {
    c.fillRect(0, 0, 20, 17, grey(84));
    c.outline(0, 0, 20, 17, grey(0));
    c.bevel(1, 1, 19, 16, 2, false, 0.55);
    c.fillRect(4, 4, 16, 13, grey(20));
    // The lamp sits at the centre of the 20 x 17 face. When lit, a faint glow comes first and
    // spills past the dark window, then the lamp covers its middle, and the highlight goes on top,
    // towards the upper left.
    if (on) {
        c.softDot(10, 8.5, 7.5, {80, 255, 90}, 0.25);
        c.softDot(10, 8.5, 4.2, {70, 230, 80}, 1.0);
        c.softDot(8.8, 7.2, 1.5, {210, 255, 210}, 0.9);
    } else {
        c.softDot(10, 8.5, 4.2, {36, 62, 40}, 1.0);
        c.softDot(8.8, 7.2, 1.2, grey(90), 0.5);
    }
}

// A fountain of particles leaving a nozzle on the right, drawn with the panel's own rules:
// ballistic arcs under gravity, fading with age.
Canvas aboutBanner() {
    Canvas c(418, 54, grey(0));
    c.verticalGradient(0, 0, 418, 54, {34, 48, 90}, {6, 10, 26});
    uint32_t s = 7;
    // A repeatable sequence from a fixed seed, 0 to 1 inclusive. Each particle draws angle, speed
    // and age in that order; adding or moving a call changes every particle after it.
    auto rnd = [&s] {
        s = s * 214013u + 2531011u;
        return double((s >> 16) & 0x7FFF) / 32767.0;
    };
    const double nx = 330, ny = 52;
    for (int p = 0; p < 160; ++p) {
        // y grows downwards, so minus a quarter turn points straight up, with a spread of 0.7
        // radians to either side.
        const double angle = -1.5708 + (rnd() - 0.5) * 1.4;
        const double speed = 55 + rnd() * 30;
        const double vx = std::cos(angle) * speed, vy = std::sin(angle) * speed;
        const double age = rnd() * 1.6;
        // Gravity adds to y. Shot straight up at speed 70, a particle of age 1 is at 52 - 70 +
        // 27.5 = 9.5.
        const double x = nx + vx * age, y = ny + vy * age + 0.5 * 55 * age * age;
        // Age stays at or below 1.6, so dividing by 1.7 leaves the oldest particle about 0.06 and
        // its dot does not vanish.
        const double fade = 1.0 - age / 1.7;
        const Rgb hot = p % 3 ? Rgb{255, 190, 60} : Rgb{120, 220, 255};
        c.softDot(x, y, 1.2 + fade, hot, 0.35 + 0.6 * fade);
    }
    // The nozzle is drawn after the particles to hide where they start, and the sunken border last
    // so that it lies over any that reach the edge.
    c.fillRect(322, 48, 339, 54, grey(90));
    c.bevel(322, 48, 339, 54, 1, true, 0.6);
    c.bevel(0, 0, 418, 54, 2, false, 0.6);
    return c;
}

Canvas monitor() {
    Canvas c(326, 97, grey(70));
    metalPlate(c, 0, 0, 326, 97, grey(96), 37);
    // caption plate at the window's top left (the caption text is drawn at 10, 4)
    recess(c, 5, 3, 262, 31, grey(178));
    // recess filled the caption plate evenly, so it gets its own finer streaks here, kept inside
    // the bevel.
    c.brush(7, 5, 260, 29, 4.0, 41);
    // the track: a window of 326 x 76 layout rows maps rows 28 to 41 onto bitmap rows 36 to 52
    recess(c, 12, 33, 318, 56, grey(40));
    // The bitmap's 97 rows over 76 layout rows turn 28 into about 35.7 and 41 into about 52.3; the
    // end, 53, is exclusive.
    c.fillRect(16, 36, 314, 53, {8, 26, 16});
    // Dotted marks: a column every 15 pixels, with every second row tinted.
    for (int x = 16; x < 314; x += 15)
        for (int y = 37; y < 52; y += 2) c.blend(x, y, {60, 200, 90}, 0.35);
    groove(c, 4, 322, 62);
    recess(c, 114, 68, 208, 96, grey(80));
    c.screw(8, 88);
    c.screw(318, 88);
    c.screw(318, 10);
    return c;
}

const char *const dropper[] = {
    "                         ####   ", "                        #....#  ", "                       #......# ",
    "                       #......# ", "                    ## #......# ", "                   #..#......#  ",
    "                   #........#   ", "                    #......#    ", "                   #.#....#     ",
    "                  #...#..#      ", "                 #...# ##       ", "                #...#           ",
    "               #...#            ", "              #...#             ", "             #...#              ",
    "            #...#               ", "           #...#                ", "          #...#                 ",
    "         #...#                  ", "        #...#                   ", "       #...#                    ",
    "      #...#                     ", "     #...#                      ", "    #...#                       ",
    "   #...#                        ", "  #...#                         ", " #..##                          ",
    "#.##                            ", "##                              ", "                                ",
    "                                ", "                                ",
};

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen_bitmaps OUTDIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    const auto pal = panelPalette();
    // The write stands to the left of ok in the later calls, so one failure does not skip the
    // remaining pictures but still makes the exit code 1. The directory must exist already, as
    // opening a file does not create it.
    bool ok = writeBmp8(mainPanel(), pal, dir + "/bitmap4.bmp");
    ok = writeBmp8(otherPanel(), pal, dir + "/bitmap3.bmp") && ok;
    for (bool pressed : {false, true}) {
        Canvas w(80, 18, grey(0));
        wideFace(w, pressed);
        ok = writeBmp8(w, pal, dir + (pressed ? "/widedn.bmp" : "/wideup.bmp")) && ok;
        Canvas k(20, 17, grey(0));
        checkFace(k, pressed);
        ok = writeBmp8(k, pal, dir + (pressed ? "/checkdn.bmp" : "/checkup.bmp")) && ok;
    }
    ok = writeBmp8(aboutBanner(), pal, dir + "/about.bmp") && ok;
    ok = writeBmp8(monitor(), pal, dir + "/monitor.bmp") && ok;
    // The hot spot, column 0 of row 28, is the dropper's tip: the left pixel of the last row that
    // has any.
    ok = writeCursor(std::vector<std::string>(std::begin(dropper), std::end(dropper)), 0, 28, dir + "/dropper.cur") &&
        ok;
    return ok ? 0 : 1;
}
