// A small recording host for the emitter's unit tests: the six services with settable
// answers, a recording window-system seam, and the module record set up around each test.
#pragma once

#include "emitter/module.h"
#include "emitter/seam.h"
#include "host/lwhost.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace fakehost {

struct Box {
    std::string text;
    zelvar::BoxStyle style;
};

// What the seam saw since the last reset.
struct SeamLog {
    std::vector<Box> boxes;
    int beeps = 0;
    std::vector<std::string> dialogs;  // names runDialog was asked for
    std::vector<std::string> progressOpened;  // captions
    std::vector<std::pair<int, int>> progress;  // (done, total) reports
    int progressClosed = 0;
    bool dialogsSucceed = false;
};
SeamLog &seam();

// One scene item as the fake LW Item Info sees it: a position that may move with time,
// a pivot, and unit axes.
struct Item {
    std::function<zelvar::Vec3(double)> worldPosition = [](double) { return zelvar::Vec3{}; };
    zelvar::Vec3 pivot;
    zelvar::Vec3 right{1, 0, 0}, up{0, 1, 0}, forward{0, 0, 1};
    int32_t points = 0;
};

struct Host {
    double framesPerSecond = 30;
    std::map<std::string, bool> missing;  // service name -> answer null
    std::vector<std::string> asked;  // service names asked for, in order
    std::vector<std::string> errors;  // texts of the error operation
    std::map<LWItemID, Item> items;
    HostDisplayInfo display{nullptr, reinterpret_cast<void *>(0x1234)};

    GlobalFunc *global() const;
};

// The host the fake services answer from; set by Fixture.
Host &host();

// Starts the module record before each test and shuts it down after it, resetting the
// module values, the seam log and the host.
class Fixture {
public:
    Fixture();
    ~Fixture();
    Fixture(const Fixture &) = delete;
    Fixture &operator=(const Fixture &) = delete;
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

// Activates the "ZELVAR" handler against the fake host and returns its record.
DisplacementHandler activateEmitter(int32_t *result = nullptr);

// Loads settings lines (the block header is added in front) into an instance; returns how
// many of the given lines the load read.
size_t loadLines(const DisplacementHandler &h, LWInstance inst, const std::vector<std::string> &lines);
std::vector<std::string> saveLines(const DisplacementHandler &h, LWInstance inst);

}  // namespace fakehost
