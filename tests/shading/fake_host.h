// A hand-built module state for the shading and scene tests: host services that answer from
// fields, messages that are recorded, and emitters whose particles and paths the test lays out.
#pragma once

#include "emitter/emitter.h"
#include "emitter/module.h"
#include "host/lwhost.h"

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace zelvar::testing {

struct Message {
    bool error;
    std::string text;
    std::string second;  // "(none)" when the module passed no second line
};

// One host per test; install() makes it the module's.
class FakeHost {
public:
    FakeHost();
    ~FakeHost();

    // Placement of every item, as LW Item Info reports it.
    Vec3 worldPosition;
    Vec3 right{1, 0, 0}, up{0, 1, 0}, forward{0, 0, 1};
    std::string objectFile;  // what LW Object Info names for an item not in `files`
    std::map<LWItemID, std::string> files;
    std::map<LWItemID, int32_t> pointCounts;  // LW Object Info's point counts; 0 when absent
    std::vector<Message> messages;

    LWSceneInfo sceneInfo{30.0, 0, 60, 1};
    ModuleState state;

private:
    LWObjectInfo objectInfo_{};
    LWItemInfo itemInfo_{};
    LWMessageFuncs messageFuncs_{};
    HostDisplayInfo displayInfo_{};
};

// An emitter whose particles and segments the test owns; it sits on the module's list while
// the object lives.
class HandEmitter {
public:
    HandEmitter(ModuleState &state, int particleCount, LWItemID object);
    ~HandEmitter();

    // Appends a segment to particle i's path and returns it; the first one also sets birthTime.
    PathSegment &segment(int i, double startTime, Vec3 startPos, Vec3 startVel, bool atRest = false);

    EmitterInstance inst;

private:
    ModuleState &state_;
    std::vector<Particle> particles_;
    std::deque<PathSegment> segments_;
};

}  // namespace zelvar::testing
