// The software renderer on geometry far outside the frame: what covers the frame is drawn over
// all of it, whatever pixel coordinates its points land on.
#include "stage/render.h"
#include "stage/frame_loop.h"
#include "stage/lwsc.h"
#include "stage/scene_runtime.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A camera at the origin looking along +z, and one null object to hang geometry on.
const char scene[] =
    "LWSC\n1\n\nFirstFrame 1\nLastFrame 1\nFrameStep 1\nFramesPerSecond 30\n\n"
    "AddNullObject thing\nObjectMotion (unnamed)\n  9\n  1\n  0 0 0 0 0 0 1 1 1 0 0 0 0 0\n"
    "Particle/LineSize LINESIZE\n"
    "ShowCamera 1 7\nCameraMotion (unnamed)\n  9\n  1\n  0 0 0 0 0 0 1 1 1 0 0 0 0 0\nZoomFactor 3.2\n";

}  // namespace

TEST(StageRender, WhatCoversTheFrameFillsItWhereverItsPointsLand) {
    struct Case {
        const char *what;
        int lineSize;
        std::vector<stage::Vec3> points;  // one polygon through all of them
    } cases[] = {
        // Radius about 100000 pixels: far more than the frame.
        {"a splat with a large line size", 100000, {{0, 0, 5}}},
        // Just in front of the camera: pixel coordinates beyond what an int holds.
        {"a triangle at the near plane", 0, {{-1e5, -1e5, 0.002}, {1e5, -1e5, 0.002}, {0, 1e5, 0.002}}},
    };
    const int width = 64, height = 48;
    for (const Case &c : cases) {
        std::string text = scene;
        text.replace(text.find("LINESIZE"), 8, std::to_string(c.lineSize));
        stage::SceneRuntime runtime(stage::parseScene(text, "render.lws"), "");
        auto geometry = std::make_shared<stage::LwobObject>();
        stage::LwobPolygon poly;
        for (size_t i = 0; i < c.points.size(); ++i) {
            geometry->points.push_back({static_cast<float>(c.points[i][0]), static_cast<float>(c.points[i][1]),
                                        static_cast<float>(c.points[i][2])});
            poly.points.push_back(static_cast<uint16_t>(i));
        }
        poly.surface = 1;
        geometry->polygons = {poly};
        stage::ItemState *thing = runtime.object(1);
        ASSERT_NE(nullptr, thing);
        thing->geometry = geometry;

        stage::FrameResult frame;
        frame.frame = 1;
        frame.time = 1 / 30.0;
        stage::ObjectFrame of;
        of.item = thing;
        of.world = c.points;
        of.shading = {{{0, 1, 0}, 0}};
        frame.objects.push_back(of);

        stage::Image img = stage::renderFrame(runtime, frame, width, height);
        ASSERT_EQ(static_cast<size_t>(width * height * 3), img.rgb.size()) << c.what;
        int green = 0;
        for (size_t p = 0; p < img.rgb.size(); p += 3)
            green += img.rgb[p] == 0 && img.rgb[p + 1] == 255 && img.rgb[p + 2] == 0;
        EXPECT_EQ(width * height, green) << c.what;
    }
}
