/*
 * Answers the module's host calls from plain fields and builds emitters by hand, so tests can run
 * without the real host. Constructing a FakeHost fills the service tables, hangs them on its state
 * and publishes that state through moduleState; the destructor withdraws it. A HandEmitter then
 * links its instance into the state's emitter list and unlinks it when it ends, so the state has
 * to outlive it. Since the callbacks find their data through one static pointer, only one FakeHost
 * can be in use at a time.
 */
#include "tests/shading/fake_host.h"

namespace zelvar::testing {

// The service slots are plain function pointers, so the lambdas cannot capture this and reach the
// host through here.
static FakeHost *host = nullptr;

FakeHost::FakeHost() {
    host = this;
    objectInfo_.filename = [](LWItemID item) {
        auto f = host->files.find(item);
        return f != host->files.end() ? f->second.c_str() : host->objectFile.c_str();
    };
    objectInfo_.numPoints = [](LWItemID item) {
        auto n = host->pointCounts.find(item);
        return n != host->pointCounts.end() ? n->second : int32_t{0};
    };
    objectInfo_.numPolygons = [](LWItemID) { return int32_t{0}; };
    itemInfo_.first = [](int32_t, LWItemID) -> LWItemID { return nullptr; };
    itemInfo_.next = [](LWItemID) -> LWItemID { return nullptr; };
    itemInfo_.name = [](LWItemID) { return "item"; };
    itemInfo_.param = [](LWItemID, int32_t code, double, double out[3]) {
        Vec3 v;
        switch (code) {
            case LWIP_RIGHT: v = host->right; break;
            case LWIP_UP: v = host->up; break;
            case LWIP_FORWARD: v = host->forward; break;
            case LWIP_POSITION:
            case LWIP_W_POSITION: v = host->worldPosition; break;
            case LWIP_SCALING: v = {1, 1, 1}; break;
            default: break;
        }
        out[0] = v.x;
        out[1] = v.y;
        out[2] = v.z;
    };
    messageFuncs_.info = [](const char *text, const char *second) {
        // A std::string cannot be built from null, so a missing second line is recorded as a
        // marker.
        host->messages.push_back({false, text, second ? second : "(none)"});
    };
    messageFuncs_.error = [](const char *text, const char *second) {
        host->messages.push_back({true, text, second ? second : "(none)"});
    };
    state.objectInfo = &objectInfo_;
    state.itemInfo = &itemInfo_;
    state.messages = &messageFuncs_;
    state.sceneInfo = &sceneInfo;
    state.displayInfo = &displayInfo_;
    moduleState = &state;
    secondsPerFrame = 1.0 / sceneInfo.framesPerSecond;
}

FakeHost::~FakeHost() {
    moduleState = nullptr;
    editedInstance = nullptr;
    host = nullptr;
}

HandEmitter::HandEmitter(ModuleState &state, int particleCount, LWItemID object)
    : state_(state), particles_(static_cast<std::size_t>(particleCount)) {
    inst.objectId = object;
    inst.pointCount = particleCount;
    inst.particles = particles_.data();
    inst.recompute = 0;
    inst.gravity = 9.8;
    // Walks to the end so that emitters keep their order of construction on the list.
    EmitterInstance **tail = &state_.emitters;
    while (*tail) tail = &(*tail)->next;
    *tail = &inst;
}

HandEmitter::~HandEmitter() {
    for (EmitterInstance **e = &state_.emitters; *e; e = &(*e)->next) {
        if (*e == &inst) {
            *e = inst.next;
            break;
        }
    }
    // The vector owns the particles. It is destroyed before inst, which is declared first, so inst
    // must not keep pointing into it.
    inst.particles = nullptr;
    inst.effects = nullptr;
}

PathSegment &HandEmitter::segment(int i, double startTime, Vec3 startPos, Vec3 startVel, bool atRest) {
    Particle &p = particles_[static_cast<std::size_t>(i)];
    PathSegment &s = segments_.emplace_back();
    s.startTime = startTime;
    s.startPos = startPos;
    s.startVel = startVel;
    s.atRest = atRest ? 1 : 0;
    if (!p.first) {
        p.first = p.current = &s;
        p.birthTime = startTime;
        p.pathDone = 1;
    } else {
        // Later segments go to the end of the chain, while current stays on the first until a test
        // moves it. The deque keeps earlier segments at their addresses as it grows.
        PathSegment *last = p.first;
        while (last->next) last = last->next;
        last->next = &s;
    }
    return s;
}

}  // namespace zelvar::testing
