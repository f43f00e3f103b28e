// What a run writes: CSV tables of points, items and shading, and rendered frames.
#pragma once

#include "stage/frame_loop.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace stage {

// One CSV file; numbers as %.9g. Kinds: points, items, shading.
class CsvSink : public FrameSink {
public:
    enum Kind { Positions, Items, Shading };
    CsvSink(const std::filesystem::path &file, Kind kind);
    ~CsvSink() override;
    void frame(SceneRuntime &scene, const FrameResult &result) override;
    void close();  // throws StageError when the file could not be written

private:
    std::filesystem::path file_;
    Kind kind_;
    std::FILE *out_ = nullptr;
};

// The world rotation of an item (heading, pitch, bank in degrees) and its world position.
void itemWorldPose(const SceneRuntime &scene, const ItemState &s, double time, Vec3 &position, Vec3 &hpbDegrees);

}  // namespace stage
