// stage's files for today's 3D tools: point caches and PLY frames out of a run, and conversions
// between QMF, PC2 and MDD caches and between LWOB, PLY and OBJ objects.
#pragma once

#include "stage/frame_loop.h"
#include "stage/point_cache.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace stage {

// Every point of one object, frame by frame, in world space: what --positions writes of it.
class PointCacheSink : public FrameSink {
public:
    enum Format { Pc2, Mdd };
    PointCacheSink(std::filesystem::path file, Format format, int objectNumber, double fps);
    void frame(SceneRuntime &scene, const FrameResult &result) override;
    bool readsPoints(const ItemState &object) const override { return object.objectNumber == object_; }
    void finish() override;  // writes the file

private:
    std::filesystem::path file_;
    Format format_;
    int object_;
    double fps_;
    PointCache cache_;
};

// One PLY file a frame for every object with points (or the one numbered), named
// <object number>_<object file name>_<frame, four digits>.ply: world positions, the shading's
// colour and transparency per vertex, the object's polygons.
class PlySink : public FrameSink {
public:
    PlySink(std::filesystem::path folder, int objectNumber);  // 0: every object with points
    void frame(SceneRuntime &scene, const FrameResult &result) override;
    bool readsPoints(const ItemState &object) const override { return !object_ || object.objectNumber == object_; }
    bool readsShading(const ItemState &object) const override { return readsPoints(object); }

private:
    std::filesystem::path folder_;
    int object_;
};

struct InterchangeOptions {
    std::optional<std::string> pc2, mdd, ply;
    int cacheObject = 0;  // 0: caches take the object --bake takes, PLY frames every object
};

class OutputSet;

// The outputs of the options, checked against the scene before the run.
class InterchangeOutputs {
public:
    InterchangeOutputs(const InterchangeOptions &options, SceneRuntime &scene, PluginHost &plugins,
                       const std::string &sceneFile);
    // Adds each to the run's outputs, under the name `shown` gives its path.
    void addTo(OutputSet &outputs, std::string (*shown)(const std::string &path)) const;

private:
    InterchangeOptions options_;
    int cacheObject_ = 0, plyObject_ = 0;
    double fps_ = 30;
};

struct ConvertOptions {
    int layout = 0;  // of a QMF file written
    double fps = 30;  // MDD times are seconds: frame = time x fps
};

// `stage convert`: the formats are told by the files' extensions (.qmf, .pc2, .mdd; .lwo, .ply,
// .obj). Throws StageError naming the file and the problem; notes on what the output format
// changes go to `notes`, one line each.
void convertFile(const std::filesystem::path &in, const std::filesystem::path &out, const ConvertOptions &options,
                 std::FILE *notes);

// `stage info` of a PC2, MDD, PLY or OBJ file; false when the file is none of them.
bool describeInterchangeFile(const std::filesystem::path &file, const std::vector<uint8_t> &bytes, std::FILE *out);

}  // namespace stage
