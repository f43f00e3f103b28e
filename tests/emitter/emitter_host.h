// The one host of the emitter module's unit tests: the six host services answering from fields,
// a window-system seam that records what the module showed, and the module record started
// before each test and shut down after it.
#pragma once

#include "emitter/emitter.h"
#include "emitter/module.h"
#include "emitter/seam.h"
#include "host/lwhost.h"

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace emittertest {

using zelvar::Vec3;

struct Box {
    std::string text;
    zelvar::BoxStyle style;
};

struct ProgressWindow {
    std::string caption;
    std::vector<std::pair<int, int>> reports;  // (done, total), in order
    bool closed = false;
};

// The module's seam while a host lives: it draws nothing and keeps everything it was asked.
class RecordingSeam : public zelvar::WindowSeam {
public:
    std::vector<Box> boxes;
    int beeps = 0;
    std::vector<std::string> dialogs;  // names runDialog was asked for
    bool dialogsSucceed = false;  // what runDialog answers
    std::vector<ProgressWindow> progress;  // every progress window, in the order they opened

    void clear();  // forgets everything, dialogsSucceed included

    void showMessage(const char *text, zelvar::BoxStyle style) override;
    void beep() override;
    void *openProgress(void *parent, const char *caption) override;  // handle: index + 1
    void reportProgress(void *window, int done, int total) override;
    void closeProgress(void *window) override;
    bool runDialog(const char *name, void *parent) override;
    void chooseDrawingCalls() override;
};

// What the module said through Info Messages.
struct Message {
    bool error;
    std::string text;
    std::string second;  // "(none)" when the module passed no second line
    bool operator==(const Message &) const = default;
};

// One scene item as LW Item Info and LW Object Info see it.
struct Item {
    std::function<Vec3(double)> worldPosition = [](double) { return Vec3{}; };
    Vec3 pivot;
    Vec3 right{1, 0, 0}, up{0, 1, 0}, forward{0, 0, 1};
    int32_t points = 0;  // LW Object Info's point count
    std::string file;  // LW Object Info's file name; empty: none (null)

    void moveTo(const Vec3 &p) {
        worldPosition = [p](double) { return p; };
    }
};

enum class Services {
    acquired,  // as after the first displacement activation: moduleState holds all six
    notYet  // the module asks for them when a displacement handler is activated
};

class EmitterHost {
public:
    explicit EmitterHost(Services services = Services::acquired);
    ~EmitterHost();
    EmitterHost(const EmitterHost &) = delete;
    EmitterHost &operator=(const EmitterHost &) = delete;

    GlobalFunc *global() const;

    // Activates a displacement handler of the module against this host and returns its record.
    DisplacementHandler activateEmitter(int32_t *result = nullptr);
    DisplacementHandler activateCollider();  // a refused activation fails the test

    // Writes bytes into a file of the host's own folder and makes it the item's object file.
    std::string giveObject(LWItemID item, const std::vector<uint8_t> &bytes, const std::string &name);

    std::map<LWItemID, Item> items;
    Item others;  // what the services answer for an item not in `items`
    double framesPerSecond = 30;
    std::map<std::string, bool> missing;  // service name -> the global function answers null
    std::vector<std::string> asked;  // service names asked for, in order
    std::vector<Message> messages;
    int fileNameRequests = 0;
    HostDisplayInfo display{nullptr, reinterpret_cast<void *>(0x1234)};
    RecordingSeam seam;
    zelvar::ModuleState &state;  // the module's record

private:
    std::string folder_;
};

// An emitter whose particles and segments the test owns; it sits on the module's list while
// the object lives.
class HandEmitter {
public:
    HandEmitter(zelvar::ModuleState &state, int particleCount, LWItemID object);
    ~HandEmitter();
    HandEmitter(const HandEmitter &) = delete;
    HandEmitter &operator=(const HandEmitter &) = delete;

    // Appends a segment to particle i's path and returns it; the first one also sets birthTime.
    zelvar::PathSegment &segment(int i, double startTime, Vec3 startPos, Vec3 startVel, bool atRest = false);

    zelvar::EmitterInstance inst;

private:
    zelvar::ModuleState &state_;
    std::vector<zelvar::Particle> particles_;
    std::deque<zelvar::PathSegment> segments_;
};

// The generator's formula, independent of the module's: draws after reseeding with `seed`.
class ReferenceRandom {
public:
    explicit ReferenceRandom(uint32_t seed) : seed_(seed) {}
    int next() {
        seed_ = seed_ * 214013u + 2531011u;
        return static_cast<int>((seed_ >> 16) & 0x7fff);
    }
    double fraction() { return (next() % 1000) * 0.001; }

private:
    uint32_t seed_;
};

// Loads settings lines (the block header is added in front) into an instance; returns how
// many of the given lines the load read.
size_t loadLines(const DisplacementHandler &h, LWInstance inst, const std::vector<std::string> &lines);
std::vector<std::string> saveLines(const DisplacementHandler &h, LWInstance inst);

}  // namespace emittertest
