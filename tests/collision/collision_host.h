// A module state with host services that answer from fields and record what the module told
// the user, and a window-system seam that records progress windows, for handler and path tests.
#pragma once

#include "emitter/collision/collision_handler.h"
#include "emitter/module.h"
#include "host/lwhost.h"

#include <map>
#include <string>
#include <vector>

namespace collision_test {

using zelvar::Vec3;

struct ProgressRecord {
    std::string caption;
    int reports = 0;
    bool closed = false;
};

// Everything the seam saw, in order; reset by each CollisionHost.
extern std::vector<ProgressRecord> progressWindows;

class CollisionHost {
public:
    CollisionHost();
    ~CollisionHost();

    // Writes bytes into a fresh file of the test's folder and makes it the item's object file.
    std::string giveObject(LWItemID item, const std::vector<uint8_t> &bytes, const std::string &name);

    // The host's services, for activating the module's other servers.
    static GlobalFunc *global();

    std::map<LWItemID, std::string> files;  // LW Object Info's file names; none when absent
    int32_t pointCount = 0;  // of every object
    Vec3 worldPosition, right{1, 0, 0}, up{0, 1, 0}, forward{0, 0, 1};
    std::vector<std::string> messages;  // "info: text|second" or "error: text|second"
    int fileNameRequests = 0;

    DisplacementHandler handler{};  // as the activation filled it

private:
    std::string folder_;
};

// An emitter on the module's list with one particle, for the path step.
struct OneParticleEmitter {
    OneParticleEmitter();
    ~OneParticleEmitter();
    zelvar::EmitterInstance inst;
    zelvar::Particle particle;
};

}  // namespace collision_test
