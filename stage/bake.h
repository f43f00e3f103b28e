// --bake: one object's points and shading, frame by frame, as a QMF file.
#pragma once

#include "stage/frame_loop.h"
#include "stage/qmf.h"

#include <filesystem>

namespace stage {

// The object --bake takes by default: the first one with a displacement handler; 0 when none has one.
int displacedObject(PluginHost &plugins);

// Collects the points (in the object's own coordinates) and shading of one object.
class BakeSink : public FrameSink {
public:
    BakeSink(std::filesystem::path file, int objectNumber, int layout);
    void frame(SceneRuntime &scene, const FrameResult &result) override;
    bool readsPoints(const ItemState &object) const override { return object.objectNumber == object_; }
    bool readsShading(const ItemState &object) const override { return readsPoints(object); }
    void finish() override;  // writes the file

private:
    std::filesystem::path file_;
    int object_;
    QmfFile qmf_;
};

}  // namespace stage
