/*
 * Builds object files as bytes in memory, runs them through parseCollisionObject and checks what
 * comes back: the success flag, the polygons, the bounding box and the messages. parse() is the
 * common path: it fills the outputs with leftovers, runs the reader with a recording report and
 * returns everything in one Read. The results are checked apart from each other, because a failed
 * read can still leave polygons and a box behind, and a successful one can still have reported
 * errors. The last test reads object files from disk and is skipped unless the ZELVAR_SOURCE
 * environment variable is set.
 */
#include "emitter/collision/collision_reader.h"

#include "tests/collision/lwob_bytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace zelvar;
using lwob::Bytes;

namespace {

// Texts are copied as they arrive, and infos and errors go to separate lists, so the order between
// the two kinds is not kept. A null second text is written as (null), because a std::string cannot
// be made from null and an empty text must look different.
struct RecordingReport final : CollisionReadReport {
    std::vector<std::string> infos, errors;
    std::vector<std::pair<int, int>> steps;
    void info(const char *text, const char *second) override { infos.push_back(join(text, second)); }
    void error(const char *text, const char *second) override { errors.push_back(join(text, second)); }
    void progress(int done, int total) override { steps.emplace_back(done, total); }
    static std::string join(const char *a, const char *b) { return std::string(a) + "|" + (b ? b : "(null)"); }
};

struct Read {
    bool ok;
    std::vector<CollisionPolygon> polygons;
    CollisionBounds box;
    RecordingReport report;
};

Read parse(const Bytes &bytes, const ObjectFrame &frame = {}) {
    Read r;
    r.box.min = {-5, -5, -5};  // the reader must reset whatever the caller had
    r.box.max = {5, 5, 5};
    r.polygons.resize(2);
    r.ok = parseCollisionObject(bytes, frame, r.report, r.polygons, r.box);
    return r;
}

void expectNear(const Vec3 &expected, const Vec3 &actual, double tolerance = 1e-9) {
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

// The box of no points is inside out, min above max, so that the first ordinary point taken in by
// minimum and maximum sets both corners to itself.
void expectEmptyBox(const CollisionBounds &box) {
    EXPECT_EQ(1000000, box.min.x);
    EXPECT_EQ(1000000, box.min.y);
    EXPECT_EQ(1000000, box.min.z);
    EXPECT_EQ(-1000000, box.max.x);
    EXPECT_EQ(-1000000, box.max.y);
    EXPECT_EQ(-1000000, box.max.z);
}

// Lies in the plane y = 0 and faces up when taken as 0, 1, 2, 3. Valid indices end at 3, so 4 is
// the first missing point.
const std::vector<lwob::Point> unitSquare = {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}};

}  // namespace

// A header is 12 bytes: FORM, a four-byte size, then LWOB. The case at byte 5 adds 7 * 65536 =
// 458752 to the size and still passes, so the size is not held against the length of the file.
TEST(CollisionReader, HeaderIsCheckedExceptItsFirstByte) {
    Bytes good = lwob::object(unitSquare, {{0, 1, 2, 3}});
    struct Case {
        const char *name;
        size_t offset;
        char value;
        bool accepted;
    } cases[] = {
        {"first byte", 0, 'X', true}, {"second byte", 1, 'X', false},     {"fourth byte", 3, 'N', false},
        {"form size", 5, 7, true},    {"type first byte", 8, 'M', false}, {"type last byte", 11, '2', false},
    };
    for (const Case &c : cases) {
        Bytes bytes = good;
        bytes[c.offset] = uint8_t(c.value);
        Read r = parse(bytes);
        EXPECT_EQ(c.accepted, r.ok) << c.name;
        if (!c.accepted) {
            EXPECT_EQ(std::vector<std::string>{"Try a LightWave Object File|"}, r.report.infos) << c.name;
            EXPECT_TRUE(r.polygons.empty()) << c.name;
            expectEmptyBox(r.box);
        }
    }
    for (size_t cut : {0, 3, 11}) {
        Read r = parse(Bytes(good.begin(), good.begin() + cut));
        EXPECT_FALSE(r.ok) << cut;
        EXPECT_EQ(std::vector<std::string>{"Try a LightWave Object File|"}, r.report.infos) << cut;
    }
}

TEST(CollisionReader, PointChunkSearchConsumesPnWordsNotFollowedByTs) {
    // A chunk whose data hold "PN" "PN" "TS": the second "PN" is taken as the word after the
    // first, so the fake point chunk behind it is not found and the real one is.
    Bytes fake;
    lwob::putText(fake, "PNPNTS");
    // Twelve bytes are one point of three four-byte floats, so a box at (7, 7, 7) would show that
    // the fake chunk was read.
    lwob::put32(fake, 12);
    lwob::append(fake, lwob::pointData({{7, 7, 7}}));
    Read r = parse(lwob::form({lwob::chunk("JUNK", fake), lwob::pnts({{1, 2, 3}}), lwob::pols({})}));
    ASSERT_TRUE(r.ok);
    expectNear({1, 2, 3}, r.box.min);
    expectNear({1, 2, 3}, r.box.max);

    // Without the doubled "PN" the same data are taken for the point chunk.
    Bytes taken;
    lwob::putText(taken, "XXPNTS");
    lwob::put32(taken, 12);
    lwob::append(taken, lwob::pointData({{7, 7, 7}}));
    Read t = parse(lwob::form({lwob::chunk("JUNK", taken), lwob::pols({})}));
    ASSERT_TRUE(t.ok);
    expectNear({7, 7, 7}, t.box.min);
}

TEST(CollisionReader, PolygonSearchTakesAPoWordInsideAnEarlierChunk) {
    // "PO" inside the surface names between the points and the polygons starts the polygon
    // data there: the record after it is read, the real POLS chunk is not.
    Bytes names;
    lwob::putText(names, "POxx");
    // One triangle record: 2 bytes of count, 6 of indices and 2 of surface make 10. The xx after
    // PO is not checked.
    lwob::put32(names, 10);
    lwob::append(names, lwob::polygonData({{0, 1, 2}}));
    Read r = parse(lwob::form({lwob::pnts(unitSquare), lwob::chunk("SRFS", names), lwob::pols({{0, 1, 2, 3}})}));
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(1u, r.polygons.size());
    EXPECT_EQ(3u, r.polygons[0].vertexCount());
}

// A point becomes x * first vector + y * second + z * third + the fourth as an offset. In the
// turned case (1, 0, 0) gives (0, 0, -1) + (0, 5, 0) = (0, 5, -1).
TEST(CollisionReader, PointsGoToWorldSpaceWithTheItemFrame) {
    struct Case {
        const char *name;
        ObjectFrame frame;
        Vec3 expected[3];
    } cases[] = {
        {"identity", {}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
        {"scaled and moved",
         {{2, 0, 0}, {0, 3, 0}, {0, 0, 4}, {10, 20, 30}},
         {{12, 20, 30}, {10, 23, 30}, {10, 20, 34}}},
        // A quarter turn about y.
        {"turned", {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}, {0, 5, 0}}, {{0, 5, -1}, {0, 6, 0}, {1, 5, 0}}},
    };
    for (const Case &c : cases) {
        Read r = parse(lwob::object({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 1, 2}}), c.frame);
        ASSERT_TRUE(r.ok) << c.name;
        ASSERT_EQ(1u, r.polygons.size()) << c.name;
        const auto &v = r.polygons[0].vertices;
        // Three vertices are stored as four; vertexCount leaves out the closing copy.
        ASSERT_EQ(4u, v.size()) << c.name;
        for (int i = 0; i < 3; ++i) expectNear(c.expected[i], v[i]);
        expectNear(v[0], v[3]);  // closed by a copy of the first vertex
        // The plane holds the world vertices.
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(0, signedDistance(r.polygons[0].plane, v[i]), 1e-12) << c.name;
        const Plane &p = r.polygons[0].plane;
        EXPECT_NEAR(1, std::sqrt(p.a * p.a + p.b * p.b + p.c * p.c), 1e-12) << c.name;
    }
}

TEST(CollisionReader, PlaneNormalFollowsTheWindingOfTheFirstThreeVertices) {
    Read up = parse(lwob::object(unitSquare, {{0, 1, 2, 3}}));
    ASSERT_EQ(1u, up.polygons.size());
    const Plane &p = up.polygons[0].plane;
    // (v1 - v0) x (v2 - v0) = (0,0,1) x (1,0,1) = (0, 1, 0)
    EXPECT_DOUBLE_EQ(0, p.a);
    EXPECT_DOUBLE_EQ(1, p.b);
    EXPECT_DOUBLE_EQ(0, p.c);
    EXPECT_DOUBLE_EQ(0, p.d);
}

TEST(CollisionReader, BoxCoversEveryPointAlsoUnusedOnes) {
    // The polygon uses points 0, 2 and 1 only; the corners of the box come from points 3 and 4.
    Read r = parse(lwob::object({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {-3, 9, 2}, {4, -1, -6}}, {{0, 2, 1}}));
    ASSERT_TRUE(r.ok);
    expectNear({-3, -1, -6}, r.box.min);
    expectNear({4, 9, 2}, r.box.max);

    Read none = parse(lwob::form({lwob::chunk("PNTS", {}), lwob::pols({})}));
    EXPECT_TRUE(none.ok);
    expectEmptyBox(none.box);
}

TEST(CollisionReader, FlatnessLimit) {
    struct Case {
        float offset;
        bool accepted;
    } cases[] = {{1e-5f, false}, {-1e-5f, false}, {5e-6f, true}, {-5e-6f, true}, {0, true}};
    for (const Case &c : cases) {
        // The first three corners fix the plane y = 0, so the fourth lies exactly offset away from
        // it. The cases place the limit between 5e-6 and 1e-5 on both sides; the triangle in front
        // is flat in each of them.
        Read r = parse(lwob::object({{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, c.offset, 0}}, {{0, 1, 2}, {0, 1, 2, 3}}));
        EXPECT_EQ(c.accepted, r.ok) << c.offset;
        // The polygons built stay in the list on failure too.
        EXPECT_EQ(2u, r.polygons.size()) << c.offset;
        std::vector<std::string> expected;
        if (!c.accepted) expected.push_back("Non-planar polygons in collision|objects are not allowed.");
        EXPECT_EQ(expected, r.report.errors) << c.offset;
    }
}

TEST(CollisionReader, PointsAndLinesMakeNoPolygons) {
    Read r = parse(lwob::object(unitSquare, {{0}, {1, 2}, {3}, {0, 3}}));
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.polygons.empty());
    EXPECT_TRUE(r.report.errors.empty());
    // Progress counts records, not polygons built, so all four appear although none is kept.
    std::vector<std::pair<int, int>> progress = {{1, 4}, {2, 4}, {3, 4}, {4, 4}};
    EXPECT_EQ(progress, r.report.steps);
}

TEST(CollisionReader, PolygonChunkIsReadUpToItsOwnEnd) {
    // The chunk after POLS holds bytes that would read as a further polygon record.
    Bytes after;
    lwob::append(after, lwob::polygonData({{1, 2, 3}}));
    Read r = parse(lwob::form({lwob::pnts(unitSquare), lwob::pols({{0, 1, 2}}), lwob::chunk("SURF", after)}));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(1u, r.polygons.size());
    EXPECT_EQ((std::vector<std::pair<int, int>>{{1, 1}}), r.report.steps);

    // Ending exactly at the end of the file, every record is read.
    Read last = parse(lwob::object(unitSquare, {{0, 1, 2}, {0, 2, 3}, {3, 2, 1, 0}}));
    ASSERT_TRUE(last.ok);
    EXPECT_EQ(3u, last.polygons.size());
    EXPECT_EQ(3u, last.polygons[1].vertexCount());
    EXPECT_EQ(4u, last.polygons[2].vertexCount());
    expectNear({1, 0, 0}, last.polygons[2].vertices[0]);
}

// Each case ends the data before a polygon chunk with a full size: no word PO at all, PO with
// nothing behind it, or only two of the four size bytes.
TEST(CollisionReader, FatalFileErrorWithoutPolygonChunk) {
    struct Case {
        const char *name;
        Bytes bytes;
    } cases[] = {
        {"no point chunk", lwob::form({lwob::chunk("SRFS", {'a', 0})})},
        {"points only", lwob::form({lwob::pnts(unitSquare)})},
        {"PO as the last word",
         [] {
             Bytes b = lwob::form({lwob::pnts(unitSquare)});
             lwob::putText(b, "PO");
             return b;
         }()},
        {"polygon chunk without its size",
         [] {
             Bytes b = lwob::form({lwob::pnts(unitSquare)});
             lwob::putText(b, "POLS");
             lwob::put16(b, 0);
             return b;
         }()},
    };
    for (const Case &c : cases) {
        Read r = parse(c.bytes);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_EQ(std::vector<std::string>{"Fatal file error!|"}, r.report.errors) << c.name;
        EXPECT_TRUE(r.polygons.empty()) << c.name;
    }
}

TEST(CollisionReader, TruncatedPolygonDataIsReportedOnce) {
    // The chunk claims more than the file holds and the last record is cut inside its indices.
    Bytes body = lwob::polygonData({{0, 1, 2}, {0, 1, 2, 3}, {3, 2, 1, 0}});
    // The records take 10, 12 and 12 bytes. Cutting 5 leaves the last with 7: its count, two
    // indices and half of a third.
    body.resize(body.size() - 5);
    Bytes bytes = lwob::form({lwob::pnts(unitSquare)});
    lwob::putText(bytes, "POLS");
    lwob::put32(bytes, 1000);
    lwob::append(bytes, body);
    Read r = parse(bytes);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(2u, r.polygons.size());
    EXPECT_EQ((std::vector<std::string>{"bad read!|", "end of file!|"}), r.report.errors);
}

TEST(CollisionReader, SizesThatLieStopAtTheEndOfTheFile) {
    Bytes bytes;
    lwob::putText(bytes, "FORM");
    lwob::put32(bytes, 0xFFFFFFFF);
    lwob::putText(bytes, "LWOBPNTS");
    lwob::put32(bytes, 0xFFFFFFF0);  // 357913940 points announced, two present
    lwob::append(bytes, lwob::pointData({{1, 1, 1}, {2, 2, 2}}));
    Read r = parse(bytes);
    // The point chunk swallows the rest of the file, so no polygon chunk is left to find; the two
    // points present still reach the box.
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(std::vector<std::string>{"Fatal file error!|"}, r.report.errors);
    expectNear({1, 1, 1}, r.box.min);
    expectNear({2, 2, 2}, r.box.max);

    // A polygon that announces 65535 vertices in a chunk of six bytes.
    Bytes huge = lwob::form({lwob::pnts(unitSquare)});
    lwob::putText(huge, "POLS");
    // Six bytes hold the count and two indices, so the third index is already past the end.
    lwob::put32(huge, 6);
    lwob::put16(huge, 65535);
    lwob::put16(huge, 0);
    lwob::put16(huge, 1);
    Read h = parse(huge);
    EXPECT_TRUE(h.polygons.empty());
    EXPECT_EQ((std::vector<std::string>{"bad read!|", "end of file!|"}), h.report.errors);
}

// The first bad index ends the read: the third polygon is bad too but adds no second error. The
// message counts polygons from 1 and points from 0, so point 4 would be the fifth in a table of
// four.
TEST(CollisionReader, PointIndexPastThePointTableFailsTheRead) {
    Read r = parse(lwob::object(unitSquare, {{0, 1, 2}, {0, 4, 2}, {65535, 1, 2}}));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(1u, r.polygons.size());
    ASSERT_EQ(1u, r.report.errors.size());
    EXPECT_EQ("Collision object polygon names a missing point|Polygon 2 names point 4; the object has 4 points.",
              r.report.errors[0]);
}

TEST(CollisionReader, MoreThan65535PointsAreAllInTheBox) {
    std::vector<lwob::Point> points;
    for (int i = 0; i < 70000; ++i) points.push_back({float(i % 300), 0, float(i / 300)});
    // Point 69999 is beyond the reach of a 16-bit index, but its -50, 7 and 999 must still show in
    // the box. A point count cut to 16 bits would stop after 70000 - 65536 = 4464 points.
    points.back() = {-50, 7, 999};
    Read r = parse(lwob::object(points, {{0, 1, 301}, {65535, 65534, 65234}}));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(2u, r.polygons.size());
    expectNear({-50, 0, 0}, r.box.min);
    expectNear({299, 7, 999}, r.box.max);
}

TEST(CollisionReader, CollinearFirstVerticesTakeThePlaneFromTheWholePolygon) {
    // v0, v1, v2 on one line along x; the polygon itself is a flat triangle with a vertex in
    // the middle of an edge.
    Read r = parse(lwob::object({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1, 0, 1}}, {{0, 1, 2, 3}}));
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(1u, r.polygons.size());
    const Plane &p = r.polygons[0].plane;
    // The cross product of the first three vertices is zero here. Points 0, 2 and 3 are the
    // triangle's real corners in the polygon's own order, so the reader's plane must face the same
    // way as theirs.
    Plane expected = planeFromPoints({0, 0, 0}, {2, 0, 0}, {1, 0, 1});
    EXPECT_NEAR(expected.a, p.a, 1e-12);
    EXPECT_NEAR(expected.b, p.b, 1e-12);
    EXPECT_NEAR(expected.c, p.c, 1e-12);
    EXPECT_NEAR(expected.d, p.d, 1e-12);
    EXPECT_TRUE(r.report.infos.empty());

    // A polygon without area is left out and said so; the read still succeeds.
    Read flat = parse(lwob::object({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1, 1, 0}}, {{0, 1, 2}, {0, 0, 0}, {0, 1, 3}}));
    EXPECT_TRUE(flat.ok);
    EXPECT_EQ(1u, flat.polygons.size());
    EXPECT_EQ(std::vector<std::string>{"Collision object|2 polygons without area were left out."}, flat.report.infos);
    // A polygon without area has a normal of length 0, and dividing by that length would put
    // values that are not finite into the plane.
    for (const CollisionPolygon &polygon : flat.polygons) {
        EXPECT_TRUE(std::isfinite(polygon.plane.a));
        EXPECT_TRUE(std::isfinite(polygon.plane.d));
    }
}

TEST(CollisionReader, PointsThatAreNoNumbersFailTheRead) {
    float nan = std::nanf("");
    float inf = INFINITY;
    // The bad point belongs only to the second polygon, which the message names; the first is
    // built before it and stays. Ordered comparisons with NaN are false, so a limit test alone can
    // let one through.
    for (lwob::Point bad : {lwob::Point{nan, 0, 0}, lwob::Point{0, inf, 0}, lwob::Point{0, 0, -inf}}) {
        Read r = parse(lwob::object({{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, bad}, {{0, 1, 2}, {0, 1, 3}}));
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(1u, r.polygons.size());
        EXPECT_EQ(
            std::vector<std::string>{
                "Collision object has bad point coordinates|Polygon 2 has a point that is not a number."},
            r.report.errors);
    }
}

TEST(CollisionReader, DetailPolygonsAreSkippedWithTheirParent) {
    // Polygon 1 on surface -1 carries two detail polygons; the polygon after them must be read
    // from its own record.
    Bytes body;
    lwob::put16(body, 4);
    for (uint16_t i : {0, 1, 2, 3}) lwob::put16(body, i);
    // The 16 bits read as signed give -1: a negative surface announces that a count of detail
    // polygons follows. In an ordinary record the 2 after it would be taken for the next vertex
    // count.
    lwob::put16(body, uint16_t(-1));
    lwob::put16(body, 2);
    lwob::append(body, lwob::polygonData({{0, 1, 2}, {1, 2, 3}}));
    lwob::append(body, lwob::polygonData({{3, 2, 1, 0}}));
    Read r = parse(lwob::form({lwob::pnts(unitSquare), lwob::chunk("POLS", body)}));
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(2u, r.polygons.size());
    EXPECT_EQ(4u, r.polygons[0].vertexCount());
    EXPECT_EQ(4u, r.polygons[1].vertexCount());
    expectNear({1, 0, 0}, r.polygons[1].vertices[0]);
    // Progress counts the two details as well: 1 + 2 + 1.
    EXPECT_EQ(4u, r.report.steps.size());
}

TEST(CollisionReader, RealObjectFiles) {
    const char *source = std::getenv("ZELVAR_SOURCE");
    if (!source) GTEST_SKIP() << "ZELVAR_SOURCE not set";
    struct Case {
        const char *file;
        size_t polygons;
        bool flat;
    } cases[] = {
        {"bluewithcylindrictexz.lwo", 6, true},
        {"ConcavePolygon.lwo", 1, true},
        {"sphere_with_mat_gloss_10pc.lwo", 288, true},
    };
    for (const Case &c : cases) {
        std::string path = std::string(source) + "/tests/data/lwob/" + c.file;
        // Binary mode, since text mode on Windows would change line ends and could stop early at
        // byte 26.
        std::FILE *f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(nullptr, f) << path;
        Bytes bytes;
        // An int, so that a byte 0xFF stays different from EOF.
        int ch;
        while ((ch = std::fgetc(f)) != EOF) bytes.push_back(uint8_t(ch));
        std::fclose(f);
        Read r = parse(bytes);
        EXPECT_EQ(c.polygons, r.polygons.size()) << c.file;
        EXPECT_EQ(c.flat, r.ok) << c.file;
    }
}
