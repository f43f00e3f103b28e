// Writes the seed objects of the collision fuzzer: small well-formed objects of several
// shapes, and damaged ones.
#include "tests/collision/lwob_bytes.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using lwob::Bytes;

// The folder must already exist, since fopen does not create it; a file that cannot be opened ends
// the program with status 1. Binary mode keeps the bytes unchanged on every platform.
static void write(const std::string &folder, const std::string &name, const Bytes &bytes) {
    std::string path = folder + "/" + name;
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "collision_seeds: cannot write %s\n", path.c_str());
        std::exit(1);
    }
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: collision_seeds FOLDER\n");
        return 2;
    }
    std::string out = argv[1];
    // Corners 0 to 3 lie at y = 0, and corner i + 4 sits directly above corner i.
    const std::vector<lwob::Point> cube = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1},
                                           {0, 1, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1}};
    // The corner order matters: the cross product of each face's first two edges points out of the
    // cube.
    const std::vector<std::vector<uint16_t>> faces = {{4, 7, 6, 5}, {0, 1, 2, 3}, {1, 5, 6, 2},
                                                      {0, 3, 7, 4}, {3, 2, 6, 7}, {0, 4, 5, 1}};
    write(out, "cube.lwo", lwob::object(cube, faces));

    std::vector<lwob::Point> grid;
    std::vector<std::vector<uint16_t>> triangles;
    const int n = 6;
    // 7 x 7 points make 36 cells and 72 triangles; the sine and cosine heights keep the surface
    // from being flat.
    for (int z = 0; z <= n; ++z)
        for (int x = 0; x <= n; ++x) grid.push_back({float(x), float(std::sin(x) * std::cos(z)), float(z)});
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            // Rows hold n + 1 points, so c lies one row beyond a: x = 2, z = 1 gives a = 9, b =
            // 10, c = 16, d = 17.
            uint16_t a = uint16_t(z * (n + 1) + x), b = uint16_t(a + 1), c = uint16_t(a + n + 1), d = uint16_t(c + 1);
            triangles.push_back({a, c, d});
            triangles.push_back({a, d, b});
        }
    write(out, "terrain.lwo", lwob::object(grid, triangles));

    Bytes surfaces;
    lwob::putText(surfaces, "Ground");
    surfaces.insert(surfaces.end(), {0, 0});
    write(out, "with_surfaces.lwo",
          lwob::form(
              {lwob::chunk("SRFS", surfaces), lwob::pnts(cube), lwob::pols(faces), lwob::chunk("SURF", surfaces)}));

    Bytes details;
    lwob::put16(details, 4);
    for (uint16_t i : {4, 7, 6, 5}) lwob::put16(details, i);
    // A negative surface number, -1 stored as 65535, announces detail polygons: their count, 1,
    // comes next and then the triangle itself.
    lwob::put16(details, uint16_t(-1));
    lwob::put16(details, 1);
    lwob::append(details, lwob::polygonData({{4, 7, 6}}));
    write(out, "details.lwo", lwob::form({lwob::pnts(cube), lwob::chunk("POLS", details)}));

    write(out, "points_and_lines.lwo", lwob::object(cube, {{0}, {1, 2}, {3, 4, 5}}));
    // Points 0, 1 and 2 lie on one line, so the first two edges of both polygons give a zero
    // normal.
    write(out, "collinear.lwo", lwob::object({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1, 0, 1}}, {{0, 1, 2, 3}, {0, 1, 2}}));
    // The cube has points 0 to 7, so index 9 refers to none.
    write(out, "bad_index.lwo", lwob::object(cube, {{0, 1, 9}}));
    Bytes truncated = lwob::object(cube, faces);
    // The cut comes after the object is built, so the lengths stored in it promise 7 bytes more
    // than the file holds.
    truncated.resize(truncated.size() - 7);
    write(out, "truncated.lwo", truncated);
    return 0;
}
