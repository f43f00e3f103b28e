/*
 * Places an item on a particle of a motion file and can turn it by a spin or along its path.
 * evaluate() drives the work: it has timeChange() refresh the current sample and the alignment
 * angles, then writes rotation and position through the access object. The instance is its own
 * cursor, so two items on one file keep separate times, while the motion data come from the
 * library and must be released there.
 */
#include "playback/item_motion.h"

#include "playback/handler_common.h"
#include "playback/module.h"
#include "playback/rotation.h"
#include "playback/seam.h"
#include "playback/settings.h"
#include "playback/strings.h"

#include <cmath>
#include <string>

namespace quandra {

void ItemMotionInstance::releaseFile() {
    if (motion != nullptr) {
        // Copied because the release may free the data that hold the name.
        const std::string name = motion->fileName;
        library->releaseMotion(name.c_str());
    }
    motion = nullptr;
}

void ItemMotionInstance::setMotionFile(const char *path) {
    releaseFile();
    if (library == nullptr) return;
    if (MotionData *data = library->openMotion(path)) attach(data);
}

void ItemMotionInstance::timeChange(double time) {
    // A repeated time reuses the sample, except 0, which is sampled again on each call.
    if (time != 0.0 && time == sampledTime) return;
    sample(time, current);
    if (pathAlignment == 1 && lookAheadFrames != 0) {
        const int keep = valid;
        ParticleRecord ahead;
        // With 2 look-ahead frames at 30 per second, the second sample is 1/15 s later. If it is
        // not found, the previous angles stay.
        const bool found = sample(time + double(lookAheadFrames) / framesPerSecond, ahead) != 0;
        valid = keep;  // the look-ahead does not decide what is shown
        if (found) {
            const double dx = double(ahead.x) - current.x;
            const double dy = double(ahead.y) - current.y;
            const double dz = double(ahead.z) - current.z;
            // A nonzero dx or dz keeps both divisors below above zero.
            if (dx != 0.0 || dz != 0.0) {
                alignHeading = std::acos(dz / std::sqrt(dx * dx + dz * dz));
                alignPitch = -std::asin(dy / std::sqrt(dx * dx + dy * dy + dz * dz));
            } else {
                alignHeading = 0.0;
                alignPitch = dy == 0.0 ? 0.0 : -std::asin(1.0);
            }
        }
    }
    sampledTime = time;
}

void ItemMotionInstance::evaluate(const LWItemMotionAccess &access) {
    timeChange(access.time);
    // Without a live particle nothing is set, so the host's own position and rotation stand.
    if (!valid || !(current.flags & particleAlive)) return;
    if (autoSpin != 0 || pathAlignment != 0) {
        double rot[3] = {0.0, 0.0, 0.0};
        access.get(LWIP_ROTATION, access.time, rot);
        if (autoSpin != 0) {
            const double length =
                std::sqrt(spinAxis[0] * spinAxis[0] + spinAxis[1] * spinAxis[1] + spinAxis[2] * spinAxis[2]);
            // A zero axis has no direction and cannot be normalised, so the spin is skipped.
            if (length > 0.0) {
                // Step by step, in this order: the rounding of each step shows in the result.
                double omega[3];
                // Unit axis times speed in radians per second: axis (0, 2, 0) with spinSpeed 180
                // gives about (0, 3.14159, 0).
                for (int i = 0; i < 3; ++i) omega[i] = spinAxis[i] / length * spinSpeed * 3.14159265359 / 180.0;
                const Quaternion q = quaternionOf(rot);
                // The angular velocity as a quaternion with no scalar part; half its product with
                // q is the rate of change of q, hence the 0.5 below.
                const Quaternion w{0.0, omega[0], omega[1], omega[2]};
                Quaternion dq = hamilton(w, q);
                const double half = 0.5 * access.time;
                dq = {dq.w * half, dq.x * half, dq.y * half, dq.z * half};
                const double n = std::sqrt(dq.w * dq.w + dq.x * dq.x + dq.y * dq.y + dq.z * dq.z);
                const double keep = n - std::trunc(n);
                dq = {dq.w * keep, dq.x * keep, dq.y * keep, dq.z * keep};
                // Adding the step takes the quaternion off unit length, so the sum is normalised
                // before it becomes angles again; a zero sum leaves rot as the host gave it.
                Quaternion sum{q.w + dq.w, q.x + dq.x, q.y + dq.y, q.z + dq.z};
                const double s = std::sqrt(sum.w * sum.w + sum.x * sum.x + sum.y * sum.y + sum.z * sum.z);
                if (s > 0.0) {
                    sum = {sum.w / s, sum.x / s, sum.y / s, sum.z / s};
                    rotationOf(sum, rot);
                }
            }
        }
        // Runs after the spin so that alignment decides heading and pitch, while rot[2] keeps the
        // bank from the spin or the host.
        if (pathAlignment != 0) {
            rot[0] = alignHeading;
            rot[1] = alignPitch;
        }
        access.set(LWIP_ROTATION, rot);
    }
    const double position[3] = {current.x, current.y, current.z};
    access.set(LWIP_POSITION, position);
}

const char *ItemMotionInstance::load(const LWLoadState &state) {
    if (state.ioMode != LWIO_SCENE) return textSceneOnly;
    forEachSceneSetting(state, [this](std::string_view key, std::string_view rest, NumberScanner &numbers) {
        // The instance is passed as the cursor, so window lines are taken even with no file set.
        if (loadWindowLine(key, numbers, this)) return;
        if (key == "MotionIndex") {
            numbers.nextSigned(motionIndex);
        } else if (key == "MotionDataFile") {
            loadMotionFileLine(rest, [this](const char *path) { setMotionFile(path); });
        } else if (key == "PathAlignment") {
            numbers.nextUnsigned(pathAlignment);
        } else if (key == "LookAheadFrames") {
            numbers.nextUnsigned(lookAheadFrames);
        } else if (key == "AutoSpin") {
            numbers.nextUnsigned(autoSpin);
        } else if (key == "SpinSpeed") {
            numbers.nextReal(spinSpeed);
        } else if (key == "SpinAxis") {
            // Stops at the first number that fails to read; components stored before it stay.
            for (double &v : spinAxis)
                if (!numbers.nextReal(v)) break;
        }
    });
    return nullptr;
}

const char *ItemMotionInstance::save(const LWSaveState &state) const {
    if (state.ioMode != LWIO_SCENE) return textSceneOnly;
    if (motion != nullptr) writeSettingsLine(state, "MotionDataFile %s", motion->fileName.c_str());
    writeSettingsLine(state, "MotionIndex %-d", int(motionIndex));
    saveWindowLines(state, *this);
    // Settings of a mode that is off are not written: with PathAlignment 0, a LookAheadFrames
    // value is not saved.
    if (pathAlignment != 0) {
        writeSettingsLine(state, "PathAlignment %u", unsigned(pathAlignment));
        writeSettingsLine(state, "LookAheadFrames %u", unsigned(lookAheadFrames));
    }
    if (autoSpin != 0) {
        writeSettingsLine(state, "AutoSpin %u", unsigned(autoSpin));
        writeSettingsLine(state, "SpinSpeed %-lf", spinSpeed);
        writeSettingsLine(state, "SpinAxis %-lf %-lf %-lf", spinAxis[0], spinAxis[1], spinAxis[2]);
    }
    writeSettingsEnd(state);
    return nullptr;
}

namespace {

using Slots = HandlerSlots<ItemMotionInstance, itemMotionLibrary>;

void evaluate(LWInstance inst, const LWItemMotionAccess *access) { Slots::self(inst)->evaluate(*access); }

}  // namespace

// No time-change slot is set here, since evaluate() notices a new time by itself.
void fillItemMotionHandler(ItemMotionHandler &record) {
    Slots::fill(record);
    record.evaluate = evaluate;
}

}  // namespace quandra
