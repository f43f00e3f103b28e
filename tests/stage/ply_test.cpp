// PLY files: the exact header stage writes, files of the three encodings and other programs'
// property types read, LWOB objects through PLY and back, and what LWOB cannot hold refused.
#include "stage/ply.h"
#include "stage/error.h"
#include "tests/stage/test_support.h"

#include <gtest/gtest.h>

#include <cstring>

using stagetest::errorOf;

namespace {

// The copy goes by the string's length, so zero bytes inside it are kept. The big-endian file
// below has such bytes in its counts and indices.
std::vector<uint8_t> bytesOf(const std::string &s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// A quad, a triangle with two detail polygons' worth of points, a line and two one-point polygons.
stage::LwobObject mixedObject() {
    // The fields are set by hand and must agree with each other: polygons name points from 0, but
    // surfaces from 1, in the order of surfaceNames.
    stage::LwobObject o;
    o.points = {{{0, 0, 0}}, {{1, 0, 0}}, {{1, 1, 0}}, {{0, 1, 0}}, {{0.5f, 0.5f, 2}}, {{-3, 4, 5}}};
    o.surfaceNames = {"Red", "Clear"};
    o.surfaces = {{"Red", {{"COLR", {255, 0, 0, 0}}}}, {"Clear", {{"COLR", {0, 0, 255, 0}}, {"TRAN", {0, 128}}}}};
    // Each polygon is its point indices, its surface number and its detail polygons. Point 4 is
    // shared by the triangle, the line and the fourth polygon, and point 5 is in the last polygon
    // alone. The vertex colour test counts on both.
    o.polygons = {{{0, 1, 2, 3}, 1, {}}, {{1, 2, 4}, 2, {}}, {{3, 4}, 1, {}}, {{4}, 2, {}}, {{5}, 1, {}}};
    return o;
}

// Makes n points, each named by a one-point polygon of its own. The index is narrowed to 16 bits,
// so n must not exceed 65536, or later polygons would name the first points again.
stage::LwobObject cloud(size_t n) {
    stage::LwobObject o;
    for (size_t i = 0; i < n; ++i) {
        // Each point differs from the others and its halves are exact in a float, so a lost or
        // swapped point shows up in a plain comparison.
        o.points.push_back({float(i), float(i) * 0.5f, -float(i)});
        o.polygons.push_back({{uint16_t(i)}, 1, {}});
    }
    o.surfaceNames = {"Dots"};
    o.surfaces = {{"Dots", {{"COLR", {10, 20, 30, 0}}}}};
    return o;
}

}  // namespace

// The header is compared as text and the body by its length and two spot checks, which pin the
// record layout without spelling out each byte.
TEST(PlyFiles, StageWritesBinaryLittleEndianWithColoursAndFaces) {
    stage::PlyMesh m;
    m.vertices = {{{1, 2, 3}}, {{-1, 0, 0.5f}}, {{0, 0, 0}}};
    // The alpha of 7 occurs in no other colour here, so finding it at the computed place proves
    // the record stride and the channel order together.
    m.colors = {{{1, 2, 3, 255}}, {{4, 5, 6, 7}}, {{0, 0, 0, 0}}};
    // The flag, not the length of the face list, says whether a face element is written.
    m.hasFaces = true;
    m.faces = {{0, 1, 2}};
    m.comment = "a test";
    const std::vector<uint8_t> b = stage::encodePly(m);
    const std::string header =
        "ply\nformat binary_little_endian 1.0\ncomment a test\nelement vertex 3\nproperty float x\nproperty float "
        "y\nproperty float z\nproperty uchar red\nproperty uchar green\nproperty uchar blue\nproperty uchar "
        "alpha\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n";
    // Must stop the test on failure: the next check steps header.size() bytes into the buffer,
    // which would run past the end of a shorter one.
    ASSERT_GT(b.size(), header.size());
    EXPECT_EQ(header, std::string(b.begin(), b.begin() + long(header.size())));
    // A vertex takes 16 bytes, three 4-byte floats and four colour bytes. The face takes 1 byte
    // for its count and 12 for three 4-byte indices, so the body is 48 + 13 = 61 bytes.
    EXPECT_EQ(header.size() + 3 * 16 + 1 + 12, b.size());
    const uint8_t firstX[4] = {0x00, 0x00, 0x80, 0x3F};  // 1.0f, little-endian
    // Comparing raw bytes rather than a float keeps the check independent of the byte order of the
    // machine that runs it.
    EXPECT_EQ(0, std::memcmp(b.data() + header.size(), firstX, 4));
    // Skips the first 16-byte record, then 12 bytes of position and three of red, green and blue,
    // which leaves offset 15 for alpha.
    EXPECT_EQ(7, b[header.size() + 16 + 15]);  // the second vertex's alpha
}

// A uchar count ends at 255, so a face of 300 vertices forces the wider count type for the list.
TEST(PlyFiles, WideFacesTakeAnIntCount) {
    stage::PlyMesh m;
    // The vertices exist only so that indices 0 to 299 are valid; the reader refuses a face that
    // names a vertex the file lacks.
    m.vertices.resize(300);
    m.hasFaces = true;
    m.faces.resize(1);
    for (uint32_t i = 0; i < 300; ++i) m.faces[0].push_back(i);
    const std::vector<uint8_t> b = stage::encodePly(m);
    // The whole file is searched as a string. This works despite the binary body because
    // std::string searches by length and does not stop at a zero byte.
    EXPECT_NE(std::string::npos, std::string(b.begin(), b.end()).find("property list int int vertex_indices\n"));
    EXPECT_EQ(m.faces, stage::parsePly(b, "wide.ply").faces);
}

TEST(PlyFiles, OtherProgramsFilesReadInEveryEncoding) {
    // ASCII, CR LF line ends, float colours, an extra vertex property and an edge element to skip.
    const std::string ascii =
        "ply\r\nformat ascii 1.0\r\ncomment from elsewhere\r\nelement vertex 3\r\nproperty double x\r\nproperty "
        "double y\r\nproperty double z\r\nproperty float nx\r\nproperty float red\r\nproperty float "
        "green\r\nproperty float blue\r\nelement edge 1\r\nproperty int vertex1\r\nproperty int "
        "vertex2\r\nelement face 1\r\nproperty list uchar uint vertex_index\r\nend_header\r\n"
        "0 0 0 1 1 0.5 0\r\n1 0 0 1 0 0 1\r\n0 1 -2.5 1 2 -1 0.25\r\n0 1\r\n3 2 1 0\r\n";
    // In a vertex row the fourth number is nx and is dropped. In the first row green 0.5 x 255 =
    // 127.5 becomes 128. In the third, 2 and -1 clamp to 255 and 0, and 0.25 x 255 = 63.75 becomes
    // 64.
    const stage::PlyMesh a = stage::parsePly(bytesOf(ascii), "a.ply");
    EXPECT_EQ((std::vector<std::array<float, 3>>{{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, -2.5f}}}), a.vertices);
    // Floats are 0 to 1, clamped; without alpha a vertex is opaque.
    EXPECT_EQ((std::vector<std::array<uint8_t, 4>>{{{255, 128, 0, 255}}, {{0, 0, 255, 255}}, {{255, 0, 64, 255}}}),
              a.colors);
    EXPECT_TRUE(a.hasFaces);
    // The edge row "0 1" has to be consumed though nothing is kept of it, or its numbers would be
    // read as the face. The list is named vertex_index here and vertex_indices elsewhere; both are
    // taken.
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{2, 1, 0}}), a.faces);

    // Big-endian binary: short positions, ushort count list of int indices.
    std::string be =
        "ply\nformat binary_big_endian 1.0\nelement vertex 2\nproperty short x\nproperty short y\nproperty short "
        "z\nelement face 1\nproperty list ushort int vertex_indices\nend_header\n";
    // Writes the high byte first. Going through uint16_t gives negative numbers their two's
    // complement bytes: -2 is 0xFFFE, so FF then FE.
    for (int v : {-2, 3, 4, 5, -6, 7}) be += {char(uint16_t(v) >> 8), char(uint16_t(v) & 0xFF)};
    // The lengths are given because the literals hold zero bytes, at which a plain C string would
    // end. They spell a count of 2 and the indices 1 and 0.
    be += std::string("\0\x02", 2) + std::string("\0\0\0\1\0\0\0\0", 8);
    const stage::PlyMesh b = stage::parsePly(bytesOf(be), "b.ply");
    EXPECT_EQ((std::vector<std::array<float, 3>>{{{-2, 3, 4}}, {{5, -6, 7}}}), b.vertices);
    // A file without colour properties gives no colours at all, not a list filled with a default.
    EXPECT_TRUE(b.colors.empty());
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{1, 0}}), b.faces);

    // What stage writes reads back as written.
    stage::PlyMesh m;
    m.vertices = {{{1.5f, -2, 1e-7f}}};
    m.colors = {{{9, 8, 7, 6}}};
    const stage::PlyMesh c = stage::parsePly(stage::encodePly(m), "c.ply");
    EXPECT_EQ(m.vertices, c.vertices);
    EXPECT_EQ(m.colors, c.colors);
    // With hasFaces left false no face element is written, and the reader reports its absence
    // instead of an empty list.
    EXPECT_FALSE(c.hasFaces);
}

// Each text has one fault and the whole message is compared, so the order of the reader's checks
// matters as well as its wording.
TEST(PlyFiles, DamagedFilesAreRefusedWithThePlace) {
    // The header is 89 bytes long without its end line, and the offsets in the messages build on
    // that. They give the position after the value just read: with end_header and the first row,
    // record 1 starts at 106, and "one" fills 108 to 110, hence 111. Any edit to this text shifts
    // them.
    const std::string head =
        "ply\nformat ascii 1.0\nelement vertex 2\nproperty float x\nproperty float y\nproperty "
        "float z\n";
    const struct {
        std::string text;
        const char *message;
    } cases[] = {
        {"plx\n", "d.ply: not a PLY file (no \"ply\" line at offset 0)"},
        {head, "d.ply: the header has no end_header line"},
        {"ply\nelement vertex 1\nproperty float x\nend_header\n", "d.ply: the header has no format line"},
        {"ply\nformat ascii 2.0\nend_header\n", "d.ply: header line 2: format version 2.0, only 1.0 is known"},
        {"ply\nformat ascii 1.0\nproperty float x\nend_header\n", "d.ply: header line 3: property before any element"},
        {"ply\nformat ascii 1.0\nelement vertex 1\nproperty quad x\nend_header\n",
         "d.ply: header line 4: unknown type \"quad\""},
        {"ply\nformat ascii 1.0\nelement vertex -1\nend_header\n",
         "d.ply: header line 3: element count \"-1\" is not a number from 0 to 4294967295"},
        {"ply\nformat ascii 1.0\nelement face 0\nproperty list uchar int vertex_indices\nend_header\n",
         "d.ply: the header declares no vertex element"},
        {"ply\nformat ascii 1.0\nelement vertex 0\nproperty float x\nend_header\n",
         "d.ply: the vertex element lacks one of the properties x, y and z"},
        {head + "end_header\n0 0 0\n1 1\n",
         "d.ply: element vertex, record 1 at offset 110: the file ends inside the record"},
        {head + "end_header\n0 0 0\n1 one 1\n",
         "d.ply: element vertex, record 1 at offset 111: \"one\" is not a number"},
        {head + "element face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 1 1\n3 0 1 2\n",
         "d.ply: element face, record 0 at offset 173: face names vertex 2, the file has 2"},
        {head + "element face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 1 1\n1.5 0\n",
         "d.ply: element face, record 0 at offset 169: list vertex_indices has a count that is not a whole number"},
        // A header that ends the file without a line end. Once read past the end of the file.
        {"ply\nformat binary_little_endian 1.0\nelement vertex 1\nproperty float x\nproperty float y\nproperty "
         "float z\nend_header",
         "d.ply: element vertex holds 1 records of at least 12 bytes, only 0 are left"},
        // Counts beyond what the file holds are refused before anything is allocated.
        {"ply\nformat binary_little_endian 1.0\nelement vertex 4000000000\nproperty float x\nproperty float "
         "y\nproperty float z\nend_header\n",
         "d.ply: element vertex holds 4000000000 records of at least 12 bytes, only 0 are left"},
    };
    for (const auto &c : cases) EXPECT_EQ(c.message, errorOf([&] { stage::parsePly(bytesOf(c.text), "d.ply"); }));
}

// The three objects cover the three shapes a mesh can take: faces of any length, vertices with no
// face element, and a face element that is empty.
TEST(PlyObjects, LwobThroughPlyAndBackKeepsPointsAndPolygons) {
    for (const stage::LwobObject &o : {mixedObject(), cloud(5), stage::LwobObject{{{{1, 2, 3}}}, {}, {}, {}, {}}}) {
        std::vector<std::string> notes;
        const stage::PlyMesh m =
            stage::parsePly(stage::encodePly(stage::plyFromLwob(o, nullptr, stage::surfaceColors(o), &notes)), "o.ply");
        // Surfaces are not compared afterwards, since the polygons come back under the single name
        // given here rather than their old ones.
        const stage::LwobObject back = stage::lwobFromPly(m, "o.ply", "Surface", &notes);
        EXPECT_EQ(o.points, back.points);
        // The loop below indexes both lists with one counter, so unequal lengths must end the test
        // first.
        ASSERT_EQ(o.polygons.size(), back.polygons.size());
        for (size_t i = 0; i < o.polygons.size(); ++i) EXPECT_EQ(o.polygons[i].points, back.polygons[i].points) << i;
        // ... and as LWOB bytes, which read again.
        EXPECT_EQ(o.points, stage::parseLwob(stage::encodeLwob(back), "back.lwo").points);
    }
}

TEST(PlyObjects, APointCloudIsVerticesAloneAndComesBackAsOnePointPolygons) {
    const stage::LwobObject o = cloud(3);
    const stage::PlyMesh m = stage::plyFromLwob(o, nullptr, stage::surfaceColors(o), nullptr);
    EXPECT_FALSE(m.hasFaces);
    // The last point takes the colour of the surface its polygon names. That surface has no
    // transparency, so alpha is 255.
    EXPECT_EQ((std::array<uint8_t, 4>{10, 20, 30, 255}), m.colors[2]);
    // An object with points and no polygons keeps an empty face element, so none come back.
    stage::LwobObject bare = o;
    bare.polygons.clear();
    // The colour list runs parallel to the polygons, so an object without polygons takes an empty
    // one.
    const stage::PlyMesh b = stage::plyFromLwob(bare, nullptr, {}, nullptr);
    EXPECT_TRUE(b.hasFaces);
    EXPECT_TRUE(b.faces.empty());
    EXPECT_EQ((std::array<uint8_t, 4>{199, 199, 199, 255}), b.colors[0]);  // in no polygon: the default grey
}

TEST(PlyObjects, VertexColoursAreTheMeanOfTheirPolygons) {
    const stage::LwobObject o = mixedObject();
    // One entry per polygon in the object's order: red, green, blue and transparency from 0 to 1.
    // For point 4 the middle three count: red (0 + 1 + 0) / 3 gives 85, green and blue 2 / 3 give
    // 170, and transparency (0.5 + 0 + 1) / 3 = 0.5 leaves alpha 127.
    const std::vector<stage::PolygonColor> colors = {
        {1, 0, 0, 0}, {0, 0, 1, 0.5}, {1, 1, 1, 0}, {0, 1, 0, 1}, {0.2, 0.4, 0.6, 0.25}};
    // Replaces the object's own positions, one entry per point. The last two differ from
    // mixedObject, so a vertex taken from the wrong list is noticed.
    const std::vector<std::array<double, 3>> moved = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {9, 9, 9}, {7, 8, 9}};
    const stage::PlyMesh m = stage::plyFromLwob(o, &moved, colors, nullptr);
    EXPECT_EQ((std::array<float, 3>{9, 9, 9}), m.vertices[4]);
    // Point 4 is in the triangle (blue, half clear), the line (white) and its own point (green, clear).
    EXPECT_EQ((std::array<uint8_t, 4>{85, 170, 170, 127}), m.colors[4]);
    // Point 5 has one polygon, so its mean is that colour: 0.2, 0.4 and 0.6 of 255 are 51, 102 and
    // 153, and a transparency of 0.25 leaves 191.
    EXPECT_EQ((std::array<uint8_t, 4>{51, 102, 153, 191}), m.colors[5]);
}

TEST(PlyObjects, DetailPolygonsFollowTheOthersWithANote) {
    stage::LwobObject o = mixedObject();
    // Hangs off the first polygon, yet must come out as face 5, after all five ordinary ones, so
    // that their numbers stay those of the object.
    o.polygons[0].details.push_back({{0, 1, 4}, 2, {}});
    std::vector<std::string> notes;
    const stage::PlyMesh m = stage::plyFromLwob(o, nullptr, stage::surfaceColors(o), &notes);
    ASSERT_EQ(6u, m.faces.size());
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 4}), m.faces[5]);
    EXPECT_EQ(std::vector<std::string>{"1 detail polygons written as ordinary faces after the other 5"}, notes);
}

TEST(PlyObjects, WhatLwobCannotHoldIsRefused) {
    stage::PlyMesh many;
    // One more than a 16-bit index can reach: the last vertex would be number 65536. The mesh has
    // no faces, so every vertex needs a polygon.
    many.vertices.resize(65537);
    EXPECT_EQ("m.ply: 65537 vertices, each to be a one-point polygon; LWOB polygons name points 0 to 65535 only",
              errorOf([&] { stage::lwobFromPly(many, "m.ply", "S", nullptr); }));
    // The largest count that fits, with indices 0 to 65535.
    many.vertices.resize(65536);
    EXPECT_EQ(65536u, stage::lwobFromPly(many, "m.ply", "S", nullptr).polygons.size());

    stage::PlyMesh far;
    // More vertices than an index can name are not what is refused here. With faces present, the
    // message blames the one face that reaches too far.
    far.vertices.resize(70000);
    far.hasFaces = true;
    far.faces = {{0, 1, 2}, {1, 65536, 2}};
    EXPECT_EQ("f.ply: face 1 names vertex 65536; LWOB polygons name points 0 to 65535 only",
              errorOf([&] { stage::lwobFromPly(far, "f.ply", "S", nullptr); }));
    far.faces = {{0, 1, 2}, {}};
    EXPECT_EQ("f.ply: face 1 has no vertices", errorOf([&] { stage::lwobFromPly(far, "f.ply", "S", nullptr); }));
    // Every entry names vertex 1, a valid index, so only the length of the face can be at fault.
    far.faces = {std::vector<uint32_t>(65536, 1)};
    EXPECT_EQ("f.ply: face 0 has 65536 vertices; an LWOB polygon holds at most 65535",
              errorOf([&] { stage::lwobFromPly(far, "f.ply", "S", nullptr); }));
}

TEST(PlyObjects, TheSurfaceTakesTheVerticesMeanColour) {
    stage::PlyMesh m;
    m.vertices.resize(2);
    // The mean red is (100 + 200) / 2 = 150. The mean alpha is (255 + 127) / 2 = 191, a
    // transparency of 64 / 255 = 0.251.
    m.colors = {{{100, 0, 50, 255}}, {{200, 0, 50, 127}}};
    std::vector<std::string> notes;
    const stage::LwobObject o = stage::lwobFromPly(m, "c.ply", "cloud", &notes);
    // The checks below take the address of the first surface, so it has to exist.
    ASSERT_EQ(1u, o.surfaces.size());
    EXPECT_EQ("cloud", o.surfaceNames[0]);
    EXPECT_EQ((std::array<double, 3>{150 / 255.0, 0, 50 / 255.0}), stage::surfaceColor(&o.surfaces[0]));
    EXPECT_NEAR(0.25, stage::surfaceTransparency(&o.surfaces[0]), 1.0 / 256);
    // The note appears because the two vertices differ in colour, and a single surface cannot keep
    // both.
    EXPECT_EQ(std::vector<std::string>{"the vertex colours differ; surface cloud takes their mean"}, notes);
}
