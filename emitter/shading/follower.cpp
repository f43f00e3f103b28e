/*
 * Moves an item along with one particle of the first emitter in the module's list. Creating a
 * follower hands it the next particle index from a counter in moduleState, and destroying it
 * lowers that counter. On each evaluation followParticle sets the position and then, if asked, a
 * rotation taken either from the flight direction or from fixed turning rates. Settings are stored
 * as text lines in the scene, so motionSave and motionLoad must agree on their order. Activation
 * is refused until an emitter exists.
 */
#include "emitter/shading/follower.h"

#include "emitter/host_guard.h"
#include "emitter/module.h"
#include "emitter/paths.h"
#include "emitter/seam.h"
#include "emitter/servers.h"
#include "emitter/text_lines.h"
#include "emitter/texts.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <optional>
#include <string>

namespace zelvar {

void followParticle(const FollowerInstance &follower, const LWItemMotionAccess &access) {
    EmitterInstance *e = moduleState ? moduleState->emitters : nullptr;
    // While the emitter is marked for recomputing, its particles are not used and the item keeps
    // its own motion.
    if (!e || e->recompute || !e->particles || !access.set) return;
    const int index = follower.particleIndex;
    if (index < 0 || index >= e->pointCount) return;

    const double t = access.time;
    const Vec3 p = particlePositionAt(*e, index, t);
    const PathSegment *s = e->particles[index].current;
    // Nothing has been set yet, so leaving here changes neither position nor rotation.
    if (!s) return;
    const double dt = t - s->startTime;

    const double position[3] = {p.x, p.y, p.z};
    access.set(LWIP_POSITION, position);

    if (follower.alignToPath == 1) {
        // Only the direction counts; normalise returns a zero velocity unchanged, which the test
        // below relies on.
        const Vec3 u = normalise(arcVelocity(*s, dt, e->gravity));
        double heading = 0;
        double pitch = 0;
        if (u.x != 0 || u.y != 0 || u.z != 0) {
            // Half a turn off in both angles: forward still lies along u, the item upside down.
            heading = std::atan2(u.x, u.z) - 3.141592;
            // Rounding can leave u.y slightly beyond 1 or -1, where asin would return NaN, hence
            // the clamp.
            pitch = std::asin(std::fmax(-1.0, std::fmin(1.0, u.y))) - 3.141592;
        }
        const double rotation[3] = {heading, pitch, follower.rotationRate[2] * t};
        // The sum is 0 only when the velocity was zero and there is no direction to face.
        // Otherwise heading is at most about 0 and pitch at most about -1.57, so their sum stays
        // negative.
        if (heading + pitch != 0) access.set(LWIP_ROTATION, rotation);
    } else if (follower.rotationRate[0] || follower.rotationRate[1] || follower.rotationRate[2]) {
        const double rotation[3] = {follower.rotationRate[0] * t, follower.rotationRate[1] * t,
                                    follower.rotationRate[2] * t};
        access.set(LWIP_ROTATION, rotation);
    }
}

static LWInstance motionCreate() {
    auto *follower = new (std::nothrow) FollowerInstance;
    // Takes the count before raising it: the first follower gets particle 0, the second particle
    // 1. Without module state the index stays 0.
    if (follower && moduleState) follower->particleIndex = moduleState->followerCount++;
    return follower;
}

static void motionDestroy(LWInstance inst) {
    if (!inst) return;
    // Pairs with the increment in motionCreate: with followers 0, 1 and 2, destroying the last
    // lets the next one created take 2 again.
    if (moduleState) --moduleState->followerCount;
    delete static_cast<FollowerInstance *>(inst);
}

// A copied item turns like the one it came from, but keeps following its own particle.
static LWError motionCopy(LWInstance from, LWInstance to) {
    if (!from || !to || from == to) return nullptr;
    auto &target = *static_cast<FollowerInstance *>(to);
    const auto &source = *static_cast<const FollowerInstance *>(from);
    // The assignment below overwrites every field, so the target's index is set aside first and
    // put back after.
    const int32_t index = target.particleIndex;
    target = source;
    target.particleIndex = index;
    return nullptr;
}

// Longest settings line read.
static constexpr int32_t lineLength = 256;

// Up to three blank-separated integers; fields that are missing or no number keep their value.
static void readTriple(const char *line, int32_t values[3]) {
    int parsed[3];
    const int n = std::sscanf(line, "%d %d %d", &parsed[0], &parsed[1], &parsed[2]);
    // n is the number of fields converted before the first failure: "10 20" changes two values, "5
    // x 7" only the first. An empty line gives a negative n, and the loop does not run.
    for (int k = 0; k < n && k < 3; ++k) values[k] = parsed[k];
}

static LWError motionLoad(LWInstance inst, const LWLoadState *state) {
    if (!inst || !state || !state->read || state->ioMode != LWIO_SCENE) return nullptr;
    auto &follower = *static_cast<FollowerInstance *>(inst);
    // The host's line, the version and the stored index: the index stays the one of create.
    for (int skip = 0; skip < 3; ++skip)
        if (!readTextLine(*state, lineLength)) return nullptr;
    std::optional<std::string> line = readTextLine(*state, lineLength);
    // Data that end early keep what was read so far; the remaining fields hold their earlier
    // values.
    if (!line) return nullptr;
    readTriple(line->c_str(), follower.rotationStart);
    if (!(line = readTextLine(*state, lineLength))) return nullptr;
    readTriple(line->c_str(), follower.rotationRate);
    if (!(line = readTextLine(*state, lineLength))) return nullptr;
    int align;
    // Offset 6 is the length of the prefix, so "Align 1" yields 1. Another prefix or a missing
    // number leaves the setting unchanged.
    if (line->compare(0, 6, "Align ") == 0 && std::sscanf(line->c_str() + 6, "%d", &align) == 1)
        follower.alignToPath = align;
    return nullptr;
}

static LWError motionSave(LWInstance inst, const LWSaveState *state) {
    if (!inst || !state || !state->write || state->ioMode != LWIO_SCENE) return nullptr;
    const auto &follower = *static_cast<const FollowerInstance *>(inst);
    writeTextLine(*state, "%s", "Version 1.0");
    // The loader drops this value but counts its line; without it the rotation lines would be read
    // one place off.
    writeTextLine(*state, "%d", follower.particleIndex);
    writeTextLine(*state, "%d %d %d", follower.rotationStart[0], follower.rotationStart[1], follower.rotationStart[2]);
    writeTextLine(*state, "%d %d %d", follower.rotationRate[0], follower.rotationRate[1], follower.rotationRate[2]);
    writeTextLine(*state, "Align %d", follower.alignToPath);
    return nullptr;
}

static void motionEvaluate(LWInstance inst, const LWItemMotionAccess *access) {
    if (inst && access) followParticle(*static_cast<const FollowerInstance *>(inst), *access);
}

int32_t activateMotionHandler(int32_t version, GlobalFunc *, void *local, void *) {
    return guardedActivation(version, local, [local] {
        // Followers need an emitter to ride on, so the user is told and the handler is left
        // unfilled.
        if (!moduleState || !moduleState->emitters) {
            windowSeam().showMessage(textMustCreateParticleInstance, BoxStyle::SystemModalError);
            return AFUNC_BADLOCAL;
        }
        auto *handler = static_cast<ItemMotionHandler *>(local);
        fillInstanceSlots<motionCreate, motionDestroy, motionCopy, motionLoad, motionSave, SlotFailureIgnored>(
            *handler);
        handler->evaluate = guarded<motionEvaluate>;
        return AFUNC_OK;
    });
}

}  // namespace zelvar
