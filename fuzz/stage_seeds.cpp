// Seed files for stage's reader fuzz targets: `stage_seeds KIND DIR`, KIND one of lwob, lwsc,
// qmf, pc2, mdd, ply and obj.
#include "stage/lwob.h"
#include "stage/mdd.h"
#include "stage/pc2.h"
#include "stage/ply.h"
#include "stage/qmf.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

// Writes a few small, well-formed files of the chosen KIND into DIR, which must already exist.
// LWOB, QMF, PC2, MDD and some of the PLY seeds are built as stage's own structures and passed
// through its encoders; the other seeds are spelled out as text or bytes.
static void put(const std::string &path, const std::string &bytes) { std::ofstream(path, std::ios::binary) << bytes; }

int main(int argc, char **argv) {
    if (argc != 3) return 2;
    std::string dir = argv[2];
    if (std::strcmp(argv[1], "lwob") == 0) {
        stage::LwobObject o;
        o.points = {{{0, 0, 0}}, {{1, 0, 0}}, {{1, 1, 0}}, {{0, 1, 2}}};
        o.surfaceNames = {"Skin", "Dot"};
        // Surface numbers count from 1, so the quad uses Skin and the detail polygon lying on it
        // uses Dot.
        stage::LwobPolygon quad{{0, 1, 2, 3}, 1, {}};
        quad.details.push_back({{0, 1, 3}, 2, {}});
        o.polygons = {quad, {{3}, 2, {}}, {{0, 2}, 1, {}}};
        o.surfaces = {
            {"Skin", {{"COLR", {10, 20, 30, 0}}, {"SHDR", {'P', 'r', 'o', 'b', 'e', 0}}, {"SDAT", {'x', '\n', 'y'}}}},
            {"Dot", {{"TRAN", {0, 64}}}}};
        std::vector<uint8_t> b = stage::encodeLwob(o);
        put(dir + "/detail_shader.lwo", std::string(b.begin(), b.end()));
        // Only the quad stays, and without its detail; both surfaces remain, though no polygon
        // uses Dot any more.
        o.polygons.resize(1);
        o.polygons[0].details.clear();
        b = stage::encodeLwob(o);
        put(dir + "/quad.lwo", std::string(b.begin(), b.end()));
        return 0;
    }
    if (std::strcmp(argv[1], "qmf") == 0) {
        for (int layout : {0, 1}) {
            stage::QmfFile f;
            f.particleCount = 3;
            f.layout = layout;
            std::vector<stage::QmfRecord> a = {
                {1, 2, 3, 0x11223344u, 1}, {-1, 0, 0.5f, 0xFF0000FFu, 0}, {0, 0, 0, 0, 1}};
            f.frames = {a, a};
            // The frames are separate copies of a, so only the second frame's first record moves,
            // from x 1 to 4.
            f.frames[1][0].x = 4;
            std::vector<uint8_t> b = stage::encodeQmf(f);
            put(dir + "/layout" + std::to_string(layout) + ".qmf", std::string(b.begin(), b.end()));
        }
        return 0;
    }
    stage::PointCache cache;
    cache.pointCount = 2;
    cache.frames = {1, 3, 5};
    // Points are stored frame by frame, so there must be pointCount times the number of frames: 2
    // * 3 = 6. The first point's y goes 1, 1.5, 2 over frames 1, 3 and 5.
    cache.points = {{{0, 1, 2}}, {{-1, 0.5f, 3}}, {{0, 1.5f, 2}}, {{-1, 0.5f, 3}}, {{0, 2, 2}}, {{-2, 0, 3}}};
    auto putBytes = [&](const std::string &file, const std::vector<uint8_t> &b) {
        put(dir + "/" + file, std::string(b.begin(), b.end()));
    };
    if (std::strcmp(argv[1], "pc2") == 0) {
        putBytes("three.pc2", stage::encodePc2(cache, "three.pc2"));
        cache.frames = {7.5};
        // One frame needs just its own two points; the other four have to go to keep the count
        // matching.
        cache.points.resize(2);
        putBytes("one.pc2", stage::encodePc2(cache, "one.pc2"));
        return 0;
    }
    if (std::strcmp(argv[1], "mdd") == 0) {
        // The rate is the one stage_mdd_fuzz passes when it reads the file back.
        putBytes("three.mdd", stage::encodeMdd(cache, 30, "three.mdd"));
        return 0;
    }
    if (std::strcmp(argv[1], "ply") == 0) {
        stage::PlyMesh m;
        m.vertices = {{{0, 0, 0}}, {{1, 0, 0}}, {{1, 1, 0}}, {{0, 1, 0.5f}}};
        m.colors = {{{255, 0, 0, 255}}, {{0, 255, 0, 128}}, {{0, 0, 255, 0}}, {{9, 9, 9, 9}}};
        putBytes("cloud.ply", stage::encodePly(m));
        // cloud.ply was written before this and has vertices and colours only; mesh.ply adds faces
        // of four, one and two corners.
        m.hasFaces = true;
        m.faces = {{0, 1, 2, 3}, {3}, {1, 2}};
        m.comment = "a mesh";
        putBytes("mesh.ply", stage::encodePly(m));
        // Colours are floats, some outside 0 to 1, and an edge element stands between vertices and
        // faces: its row "0 1" must be passed over before "3 2 1 0" reads as a face of three
        // corners.
        put(dir + "/ascii.ply",
            "ply\r\nformat ascii 1.0\r\nelement vertex 3\r\nproperty double x\r\nproperty double y\r\nproperty "
            "double z\r\nproperty float red\r\nproperty float green\r\nproperty float blue\r\nelement edge "
            "1\r\nproperty int vertex1\r\nproperty int vertex2\r\nelement face 1\r\nproperty list uchar uint "
            "vertex_index\r\nend_header\r\n0 0 0 1 1 0.5\r\n1 0 0 0 0 1\r\n0 1 -2.5 2 -1 0.25\r\n0 1\r\n3 2 1 0\r\n");
        // The data contain NULs, so their length is given: two vertices of three shorts take 12
        // bytes, the face's count 2 and its two ints 8, together 22.
        put(dir + "/big.ply",
            "ply\nformat binary_big_endian 1.0\nelement vertex 2\nproperty short x\nproperty short y\nproperty short "
            "z\nelement face 1\nproperty list ushort int vertex_indices\nend_header\n" +
                std::string("\xff\xfe\0\3\0\4\0\5\xff\xfa\0\7\0\2\0\0\0\1\0\0\0\0", 22));
        return 0;
    }
    if (std::strcmp(argv[1], "obj") == 0) {
        // The OBJ text, a NUL, then its material library.
        put(dir + "/mixed.obj",
            std::string("# stage\nmtllib m.mtl\no thing\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0.5 0.5 2\n"
                        "usemtl Red_Skin\nf 1 2 3 4\nusemtl Clear\nf 2 3 5\nl 4 5\np 5\np 1\n") +
                std::string(1, '\0') + "newmtl Red_Skin\nKd 1 0 0\nd 1\nnewmtl Clear\nKd 0 0 1\nd 0.5\n");
        // Negative corners count back from the latest vertex: with four defined, -4 -2 -1 means 1,
        // 3 and 4. The material Missing is used but has no newmtl.
        put(dir + "/other.obj",
            std::string("mtllib o.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvn 0 0 1\nusemtl Gold\n"
                        "f 1/1/1 2/1/1 3/1/1\nf -4 -2 -1\ng second\nusemtl Missing\nf 2 3 4\nl 1 2 3\n") +
                std::string(1, '\0') + "newmtl Gold\nKd 1 0.5 0\nd 0.25\n");
        return 0;
    }
    // Any KIND not matched above ends up here, lwsc included. This scene's first object names a
    // file, so stage_lwsc_fuzz does not place its items; the null object's parent, 1, is that
    // first object.
    put(dir + "/items.lws",
        "LWSC\n1\n\nFirstFrame 1\nLastFrame 30\nFrameStep 1\nFramesPerSecond 30.000000\n\n"
        "LoadObject objects\\a.lwo\nObjectMotion (unnamed)\n  9\n  2\n  0 0 0 0 0 0 1 1 1\n  0 0 0 0 0\n"
        "  1 2 3 45 10 0 1 1 1\n  30 1 0.5 0 -0.5\nEndBehavior 2\nPivotPoint 0 1 0\n"
        "Plugin DisplacementHandler 1 ZELVAR\nversion 1\nEndPlugin\n\nAddNullObject n\nParentObject 1\n"
        "AddLight\nLightName Light\nLightMotion (unnamed)\n  9\n  1\n  0 0 0 60 30 0 1 1 1\n  0 0 0 0 0\n"
        "ShowCamera 1 7\nCameraMotion (unnamed)\n  9\n  1\n  0 0 -5 0 0 0 1 1 1\n  0 0 0 0 0\nZoomFactor 3.2\n");
    // Null objects only, so the fuzzer also places them: parents, targets and a target loop.
    put(dir + "/nulls.lws",
        "LWSC\n1\n\nAddNullObject a\nObjectMotion (unnamed)\n  9\n  2\n  0 0 1 0 0 0 1 1 1\n  0 0 0 0 0\n"
        "  0 2 1 90 0 0 2 1 1\n  3 0 0 0 0\nTargetObject 3\nAddNullObject b\nParentObject 1\nTargetObject 1\n"
        "PivotPoint 0 1 0\nAddNullObject c\nParentObject 2\nTargetObject 1\n"
        "ShowCamera 1 7\nCameraMotion (unnamed)\n  9\n  1\n  0 0 -5 0 0 0 1 1 1\n  0 0 0 0 0\nTargetObject 3\n");
    // CRLF line ends and a last line without any must both survive, as the scene has to be written
    // back exactly. The one null object targets itself.
    put(dir + "/crlf.lws",
        "LWSC\r\n1\r\n\r\nAddNullObject a\r\nPlugin ItemMotionHandler 1 X\r\nline\r\nEndPlugin\r\nTargetObject 1");
    return 0;
}
