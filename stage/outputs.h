// What a run writes: CSV tables of points, items and shading, and rendered frames.
#pragma once

#include "stage/frame_loop.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace stage {

// One CSV file; numbers as %.9g writes them. Kinds: points, items, shading.
class CsvSink : public FrameSink {
public:
    enum Kind { Positions, Items, Shading };
    CsvSink(const std::filesystem::path &file, Kind kind);
    ~CsvSink() override;
    void frame(SceneRuntime &scene, const FrameResult &result) override;
    bool readsPoints(const ItemState &) const override { return kind_ == Positions; }
    bool readsShading(const ItemState &) const override { return kind_ == Shading; }
    void finish() override;  // throws StageError when the file could not be written

private:
    std::filesystem::path file_;
    Kind kind_;
    std::FILE *out_ = nullptr;
    std::string text_;  // a frame's lines, written at once
};

class RunReport;

// The outputs of a run. Each is made, fed and finished under watch: when one fails, it is
// reported as not written and fed no more, and the run and the other outputs go on.
class OutputSet {
public:
    explicit OutputSet(RunReport &report);
    ~OutputSet();
    // `name` is what the closing line calls it; `make` builds the sink (and may throw).
    void add(const std::string &name, const std::function<std::unique_ptr<FrameSink>()> &make);
    // The sinks to hand to the frame loop: each feeds its output while it works.
    std::vector<FrameSink *> sinks();
    // Finishes every output still working and reports each as written or not.
    void finish();

private:
    class Guarded;
    RunReport &report_;
    std::vector<std::unique_ptr<Guarded>> outputs_;
};

// The world rotation of an item (heading, pitch, bank in degrees) and its world position.
void itemWorldPose(const SceneRuntime &scene, const ItemState &s, double time, Vec3 &position, Vec3 &hpbDegrees);

}  // namespace stage
