// Seed files for stage's reader fuzz targets: `stage_seeds lwob DIR` or `stage_seeds lwsc DIR`.
#include "stage/lwob.h"
#include "stage/qmf.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

static void put(const std::string &path, const std::string &bytes) { std::ofstream(path, std::ios::binary) << bytes; }

int main(int argc, char **argv) {
    if (argc != 3) return 2;
    std::string dir = argv[2];
    if (std::strcmp(argv[1], "lwob") == 0) {
        stage::LwobObject o;
        o.points = {{{0, 0, 0}}, {{1, 0, 0}}, {{1, 1, 0}}, {{0, 1, 2}}};
        o.surfaceNames = {"Skin", "Dot"};
        stage::LwobPolygon quad{{0, 1, 2, 3}, 1, {}};
        quad.details.push_back({{0, 1, 3}, 2, {}});
        o.polygons = {quad, {{3}, 2, {}}, {{0, 2}, 1, {}}};
        o.surfaces = {
            {"Skin", {{"COLR", {10, 20, 30, 0}}, {"SHDR", {'P', 'r', 'o', 'b', 'e', 0}}, {"SDAT", {'x', '\n', 'y'}}}},
            {"Dot", {{"TRAN", {0, 64}}}}};
        std::vector<uint8_t> b = stage::encodeLwob(o);
        put(dir + "/detail_shader.lwo", std::string(b.begin(), b.end()));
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
            f.frames[1][0].x = 4;
            std::vector<uint8_t> b = stage::encodeQmf(f);
            put(dir + "/layout" + std::to_string(layout) + ".qmf", std::string(b.begin(), b.end()));
        }
        return 0;
    }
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
    put(dir + "/crlf.lws",
        "LWSC\r\n1\r\n\r\nAddNullObject a\r\nPlugin ItemMotionHandler 1 X\r\nline\r\nEndPlugin\r\nTargetObject 1");
    return 0;
}
