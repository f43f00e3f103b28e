// The software renderer: the scene seen from its first camera, polygons flat-shaded, one-point
// polygons as round splats in their shaded colour and transparency.
#pragma once

#include "stage/frame_loop.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace stage {

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // row after row from the top, 3 bytes a pixel
};

struct Camera {
    Placement place;  // axes normalised
    double zoom = 3.2;
};

std::optional<Camera> sceneCamera(const SceneRuntime &scene, double time);
// Where a world point lands in the image (pixel centre coordinates); none behind the camera.
std::optional<std::array<double, 3>> project(const Camera &camera, const Vec3 &world, int width, int height);

Image renderFrame(SceneRuntime &scene, const FrameResult &frame, int width, int height);

// Native builds only; throws StageError elsewhere or when the file cannot be written.
void writePng(const std::filesystem::path &file, const Image &image);

class RenderSink : public FrameSink {
public:
    RenderSink(std::filesystem::path folder, int width, int height);
    void frame(SceneRuntime &scene, const FrameResult &result) override;
    bool readsShading(const ItemState &) const override { return true; }

private:
    std::filesystem::path folder_;
    int width_, height_;
};

}  // namespace stage
