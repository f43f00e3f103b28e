// Shared motion files and playback states, keyed by path, and the sampling of a time.
#pragma once

#include "playback/motion_data.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quandra {

class PlaybackCursor {
public:
    virtual ~PlaybackCursor() = default;
    // Plays the whole of `data`: window reset to every frame of the file.
    virtual void attach(MotionData *data);
    // The file frame shown at scene frame i, or null outside the played range.
    const MotionFrame *frameAt(int32_t i) const;

    int32_t firstFrame = 0;
    int32_t lastFrame = 0;  // 0 or less: no limit
    int32_t usageStart = 0;
    int32_t usageEnd = 0;
    uint16_t usageRepeat = 0;  // extra cycles of the usage window
    uint32_t particleCount = 0;
    MotionData *motion = nullptr;  // not owned; the library counts references
};

// Blends record a (weight 1 - frac) with b (weight frac) in single precision.
ParticleRecord blendRecords(const ParticleRecord &a, const ParticleRecord &b, float frac);

// The frame-buffer form, one per path, shared by displacement and shader instances.
class SharedPlayback : public PlaybackCursor {
public:
    void attach(MotionData *data) override;
    // Restarts the point counter and samples at `time` (the frame number is not used).
    void newTime(int32_t frame, double time);
    void sample(double time);
    // textNoMemory the first time after a sampling found no memory for a frame's slot table (its
    // particles then stand at the dead spot), else null: a handler's new time returns it, so the
    // host reports the failure once, not at every frame that follows.
    const char *takeMemoryFailure();

    uint16_t refCount = 0;
    int valid = 0;
    double framesPerSecond = 30.0;
    double sampledTime = 0.0;
    uint32_t nextPoint = 0;
    std::unique_ptr<ParticleRecord[]> frameBuffer;  // particleCount records
    bool outOfMemory = false;  // the last sampling found no memory for a slot table
    bool memoryFailureReported = false;
};

// The one-particle form, base of the item-motion instance.
class ParticleCursor : public PlaybackCursor {
public:
    // The record of particle motionIndex at `time` into out (untouched when none); returns valid.
    int sample(double time, ParticleRecord &out);

    int valid = 0;
    double framesPerSecond = 30.0;
    int32_t motionIndex = 0;
};

class MotionLibrary {
public:
    MotionLibrary() = default;
    ~MotionLibrary();
    MotionLibrary(const MotionLibrary &) = delete;
    MotionLibrary &operator=(const MotionLibrary &) = delete;

    MotionData *openMotion(const char *path);
    void releaseMotion(const char *path);
    SharedPlayback *acquirePlayback(const char *path);
    void releasePlayback(const char *path);

    std::vector<std::pair<std::string, std::unique_ptr<MotionData>>> motionFiles;
    std::vector<std::pair<std::string, std::unique_ptr<SharedPlayback>>> playbackStates;
};

// Whether two paths name one entry: letter case folded on Windows, exact elsewhere.
bool samePath(const std::string &a, const char *b);
// The file's modification time, when it can be read.
bool fileModificationTime(const char *path, uint32_t &time);
bool canRead(const char *path);

}  // namespace quandra
