// OBJ objects: what stage writes (faces, lines, points, a material per surface), other programs'
// files read through the OBJ library, and what LWOB cannot hold or the library reads wrong refused.
#include "stage/obj.h"
#include "stage/error.h"
#include "tests/stage/test_support.h"

#include <gtest/gtest.h>

using stagetest::errorOf;

namespace {

// Faces on two surfaces, then a line and points, in the order a reader gives them back.
stage::LwobObject sortedObject() {
    // The order is what makes a lossless round trip possible: faces first, then the line, then
    // points, with surface numbers that do not go back. Encoding then needs no reordering and one
    // usemtl line for each surface.
    stage::LwobObject o;
    o.points = {{{0, 0, 0}}, {{1, 0, 0}}, {{1, 1, 0}}, {{0, 1, 0}}, {{0.5f, 0.5f, 2}}, {{-3, 4, 5.125f}}};
    o.surfaceNames = {"Red Skin", "Clear"};
    o.surfaces = {{"Red Skin", {{"COLR", {255, 0, 0, 0}}}}, {"Clear", {{"COLR", {0, 0, 255, 0}}, {"TRAN", {0, 128}}}}};
    o.polygons = {{{0, 1, 2, 3}, 1, {}}, {{1, 2, 4}, 2, {}}, {{3, 4}, 2, {}}, {{4}, 2, {}}, {{5}, 2, {}}};
    return o;
}

}  // namespace

TEST(ObjFiles, StageWritesFacesLinesPointsAndAMaterialPerSurface) {
    std::vector<std::string> notes;
    // Polygons are told apart by corner count: three or more become f, two l, one p. Indices are
    // written from 1, so the polygon {4} becomes "p 5". The space in "Red Skin" becomes an
    // underscore, since OBJ text splits at spaces.
    const stage::ObjText t = stage::encodeObj(sortedObject(), "thing", "thing.mtl", &notes);
    EXPECT_EQ(
        "# 6 points, 5 polygons\nmtllib thing.mtl\no thing\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0.5 0.5 2\nv -3 4 "
        "5.125\nusemtl Red_Skin\nf 1 2 3 4\nusemtl Clear\nf 2 3 5\nl 4 5\np 5\np 6\n",
        t.obj);
    // Opacity is the reverse of transparency: TRAN 128 of 256 is 0.5, written as d 0.5, and a
    // surface without TRAN gets d 1.
    EXPECT_EQ("# 2 materials\nnewmtl Red_Skin\nKd 1 0 0\nd 1\nnewmtl Clear\nKd 0 0 1\nd 0.5\n", t.mtl);
    EXPECT_TRUE(notes.empty());
}

TEST(ObjFiles, LwobThroughObjAndBackKeepsPointsPolygonsAndSurfaces) {
    const stage::LwobObject o = sortedObject();
    const stage::ObjText t = stage::encodeObj(o, "thing", "thing.mtl", nullptr);
    std::vector<std::string> notes;
    const stage::LwobObject back = stage::parseObj(t.obj, t.mtl, "thing.obj", &notes);
    EXPECT_EQ(o.points, back.points);
    ASSERT_EQ(o.polygons.size(), back.polygons.size());
    for (size_t i = 0; i < o.polygons.size(); ++i) {
        EXPECT_EQ(o.polygons[i].points, back.polygons[i].points) << i;
        EXPECT_EQ(o.polygons[i].surface, back.polygons[i].surface) << i;
    }
    // The name comes back with its underscore; the original space is not restored.
    EXPECT_EQ((std::vector<std::string>{"Red_Skin", "Clear"}), back.surfaceNames);
    EXPECT_EQ((std::array<double, 3>{1, 0, 0}), stage::surfaceColor(&back.surfaces[0]));
    EXPECT_EQ(0.5, stage::surfaceTransparency(&back.surfaces[1]));
    // The message is evaluated only when the check fails, so notes[0] is not read from an empty
    // list.
    EXPECT_TRUE(notes.empty()) << notes[0];
}

TEST(ObjFiles, ChangesOfOrderAndDetailPolygonsAreNoted) {
    stage::LwobObject o = sortedObject();
    // Puts the single point {5} first and the quad last, so the encoder has to reorder. The detail
    // polygon is then added to index 4, which is now the quad.
    std::swap(o.polygons[0], o.polygons[4]);
    o.polygons[4].details.push_back({{0, 2, 3}, 1, {}});
    std::vector<std::string> notes;
    const stage::ObjText t = stage::encodeObj(o, "x", "x.mtl", &notes);
    EXPECT_EQ((std::vector<std::string>{"polygons written faces first, then lines, then points",
                                        "1 detail polygons written as ordinary faces"}),
              notes);
    // Five polygons plus the detail, now a face of its own, make 6. The count also shows that the
    // written order keeps the reader from repeating points.
    EXPECT_EQ(6u, stage::parseObj(t.obj, t.mtl, "x.obj", nullptr).polygons.size());
}

TEST(ObjFiles, OtherProgramsFilesRead) {
    // Relative indices, v/vt/vn triplets, a polyline, a material the library lacks.
    const std::string obj =
        "mtllib o.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvn 0 0 1\nusemtl Gold\nf 1/1/1 2/1/1 3/1/1\nf -4 -2 "
        "-1\n"
        "usemtl Missing\nf 2 3 4\nl 1 2 3\n";
    std::vector<std::string> notes;
    // The library text is passed in directly, so the mtllib name in the OBJ text needs no file on
    // disk.
    const stage::LwobObject o = stage::parseObj(obj, "newmtl Gold\nKd 1 0.5 0\nd 0.25\n", "o.obj", &notes);
    EXPECT_EQ(4u, o.points.size());
    // Three faces plus two segments: the polyline 1 2 3 is cut into 1-2 and 2-3.
    ASSERT_EQ(5u, o.polygons.size());
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2}), o.polygons[0].points);
    // Relative indices count back from the latest vertex: with four read, -4 -2 -1 are vertices 1,
    // 3 and 4, stored as 0, 2 and 3.
    EXPECT_EQ((std::vector<uint16_t>{0, 2, 3}), o.polygons[1].points);
    EXPECT_EQ((std::vector<uint16_t>{0, 1}), o.polygons[3].points);  // the polyline, one segment a polygon
    EXPECT_EQ((std::vector<uint16_t>{1, 2}), o.polygons[4].points);
    // The unknown material does not lend its name to a surface; its polygons go to "Default", and
    // the loss is reported as a note, not an error.
    EXPECT_EQ((std::vector<std::string>{"Gold", "Default"}), o.surfaceNames);
    EXPECT_EQ(1, o.polygons[0].surface);
    EXPECT_EQ(2, o.polygons[2].surface);  // its material is not in the library
    EXPECT_EQ(0.75, stage::surfaceTransparency(&o.surfaces[0]));
    EXPECT_EQ((std::vector<std::string>{"the OBJ reader says: material [ 'Missing' ] not found in .mtl"}), notes);
}

TEST(ObjFiles, WhatLwobCannotHoldOrTheLibraryReadsWrongIsRefused) {
    std::string far;
    // One vertex more than 16-bit indices can reach: vertex 65536 is stored as 65535, the largest
    // value, and 65537 would wrap to 0.
    for (int i = 0; i < 65537; ++i) far += "v 0 0 0\n";
    const struct {
        std::string text;
        const char *message;
    } cases[] = {
        {"v 0 0 0\nv 1 0 0\nf 1 2 3\n", "b.obj: face 0 names vertex 3, the file has 2"},
        {"v 0 0 0\np 2\n", "b.obj: point 0 names vertex 2, the file has 1"},
        {far + "p 1\np 65537\n", "b.obj: point 1 names vertex 65537; LWOB polygons name points 1 to 65536 only"},
        // The library gives points that stand before a change of material twice.
        {"mtllib b.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nusemtl A\np 1\nusemtl B\nf 1 2 3\n",
         "b.obj: the OBJ reader gives 2 point and 0 line indices for the file's 1 and 0 (it repeats points and lines "
         "that stand before a change of material); move them after the last usemtl line"},
    };
    // Whole messages are compared, so their numbering is fixed too: faces and points count from 0,
    // while vertices keep the file's numbering from 1.
    for (const auto &c : cases)
        EXPECT_EQ(c.message, errorOf([&] { stage::parseObj(c.text, "newmtl A\nnewmtl B\n", "b.obj", nullptr); }));
}

TEST(ObjFiles, AFileReadsItsMaterialLibraryFromBesideIt) {
    const std::filesystem::path dir = stagetest::freshDir("obj-mtllib");
    // Names two libraries and creates just the first, so one read covers both a library that is
    // found and one that is absent.
    stagetest::writeFile(dir / "a.obj", "mtllib a.mtl gone.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl Blue\nf 1 2 3\n");
    stagetest::writeFile(dir / "a.mtl", "newmtl Blue\nKd 0 0 1\n");
    std::vector<std::string> notes;
    const stage::LwobObject o = stage::readObj(dir / "a.obj", &notes);
    EXPECT_EQ((std::vector<std::string>{"Blue"}), o.surfaceNames);
    EXPECT_EQ((std::array<double, 3>{0, 0, 1}), stage::surfaceColor(&o.surfaces[0]));
    // An absent library does not stop the read. The note gives the path that was tried, in the OBJ
    // file's own folder.
    EXPECT_EQ((std::vector<std::string>{"material library " + (dir / "gone.mtl").string() +
                                        " is not there; its materials are grey"}),
              notes);
}
