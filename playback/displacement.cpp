/*
 * Moves the points of an object onto the particles of the current frame, or onto a dead spot when
 * there is no live particle for a point. newTime() prepares the frame and, if asked, the dead
 * spot; evaluate() then hands out particles in call order through playback->nextPoint. The
 * playback state is shared by file path through the library, while the dead spot belongs to the
 * instance. The functions at the end adapt these methods to the host's record.
 */
#include "playback/displacement.h"

#include "playback/handler_common.h"
#include "playback/matrix.h"
#include "playback/module.h"
#include "playback/motion_library.h"
#include "playback/seam.h"
#include "playback/settings.h"
#include "playback/strings.h"

#include <string>

namespace quandra {

void DisplacementInstance::releaseFile() { releaseSharedFile(library, playback); }

void DisplacementInstance::setMotionFile(const char *path) { playSharedFile(library, playback, path); }

// The first camera's spot one forward vector behind it, in the object's coordinates.
static void placeBehindCamera(double deadSpot[3], LWItemID object, double time) {
    // With no item service or no camera the function returns early and deadSpot keeps its last
    // value.
    const auto *items = static_cast<const LWItemInfo *>(hostService(LWITEMINFO_NAME));
    if (items == nullptr) return;
    LWItemID camera = items->first(LWI_CAMERA, nullptr);
    if (camera == nullptr) return;
    double position[3], forward[3];
    items->param(camera, LWIP_W_POSITION, time, position);
    items->param(camera, LWIP_FORWARD, time, forward);
    // For a camera at (0, 0, -5) looking along (0, 0, 1) the spot is (0, 0, -6).
    double spot[3] = {position[0] - forward[0], position[1] - forward[1], position[2] - forward[2]};
    if (object != nullptr) {
        double r[3], u[3], f[3], p[3];
        items->param(object, LWIP_RIGHT, time, r);
        items->param(object, LWIP_UP, time, u);
        items->param(object, LWIP_FORWARD, time, f);
        items->param(object, LWIP_W_POSITION, time, p);
        // The rows are the object's axes and position, so the matrix takes object coordinates to
        // world ones; the inverse is needed because evaluate() writes object coordinates.
        double m[4][4] = {
            {r[0], r[1], r[2], 0.0}, {u[0], u[1], u[2], 0.0}, {f[0], f[1], f[2], 0.0}, {p[0], p[1], p[2], 1.0}};
        double inverse[4][4];
        // Degenerate axes (a zero scale) cannot be undone: the world-space spot is kept.
        if (invertMatrix(m, inverse)) {
            double local[3];
            transformPoint(inverse, spot, local);
            spot[0] = local[0];
            spot[1] = local[1];
            spot[2] = local[2];
        }
    }
    deadSpot[0] = spot[0];
    deadSpot[1] = spot[1];
    deadSpot[2] = spot[2];
}

const char *DisplacementInstance::newTime(LWItemID object, int32_t frame, double time) {
    if (playback == nullptr) return nullptr;
    // The member of the same name hides the function, hence the qualifier. Without a playback this
    // is not reached and the stored spot stays.
    if (placeBehindCamera == 1) quandra::placeBehindCamera(deadSpot, object, time);
    playback->newTime(frame, time);
    return playback->takeMemoryFailure();
}

void DisplacementInstance::evaluate(LWDisplacementAccess &access) {
    // One call uses up one record, dead or alive, so a dead particle does not shift the points
    // after it. With particleCount 3, the fourth point and later ones get the dead spot.
    if (playback != nullptr && playback->valid && playback->nextPoint < playback->particleCount) {
        const ParticleRecord &r = playback->frameBuffer[playback->nextPoint++];
        if (r.flags & particleAlive) {
            access.pos[0] = r.x;
            access.pos[1] = r.y;
            access.pos[2] = r.z;
            return;
        }
    }
    access.pos[0] = deadSpot[0];
    access.pos[1] = deadSpot[1];
    access.pos[2] = deadSpot[2];
}

const char *DisplacementInstance::load(const LWLoadState &state) {
    if (state.ioMode != LWIO_SCENE) return textSceneOnly;
    forEachSceneSetting(state, [this](std::string_view key, std::string_view rest, NumberScanner &numbers) {
        // The frame window lives in the playback state: ignored until a file has loaded.
        if (loadWindowLine(key, numbers, playback)) return;
        if (key == "MotionDataFile") {
            loadMotionFileLine(rest, [this](const char *path) { setMotionFile(path); });
        } else if (key == "DeadSpot") {
            for (double &v : deadSpot)
                if (!numbers.nextReal(v)) break;
        } else if (key == "DeadBehindCamera" || key == "DeadSpotBehindCamera") {
            uint32_t v;
            if (numbers.nextUnsigned(v)) placeBehindCamera = static_cast<int>(v);
        }
    });
    return nullptr;
}

const char *DisplacementInstance::save(const LWSaveState &state) const {
    if (state.ioMode != LWIO_SCENE) return textSceneOnly;
    if (playback != nullptr) {
        // Written before the window lines, since load() drops those while no file is set.
        if (playback->motion != nullptr)
            writeSettingsLine(state, "MotionDataFile %s", playback->motion->fileName.c_str());
        saveWindowLines(state, *playback);
    }
    // The spot itself is not saved in camera mode, because newTime() works it out again.
    if (placeBehindCamera != 0)
        writeSettingsLine(state, "DeadBehindCamera 1");
    else
        writeSettingsLine(state, "DeadSpot %-lf %-lf %-lf", deadSpot[0], deadSpot[1], deadSpot[2]);
    writeSettingsEnd(state);
    return nullptr;
}

namespace {

using Slots = HandlerSlots<DisplacementInstance, displacementLibrary>;

LWError newTime(LWInstance inst, LWItemID object, int32_t frame, double time) {
    try {
        return Slots::self(inst)->newTime(object, frame, time);
    } catch (...) {
        return textNoMemory;
    }
}

void evaluate(LWInstance inst, LWDisplacementAccess *access) { Slots::self(inst)->evaluate(*access); }

int32_t flags(LWInstance) {
    return 0;  // object coordinates
}

}  // namespace

// The library pointer is read when an instance is created, so the record may be filled before
// displacementLibrary is set.
void fillDisplacementHandler(DisplacementHandler &record) {
    Slots::fill(record);
    record.newTime = newTime;
    record.evaluate = evaluate;
    record.flags = flags;
}

}  // namespace quandra
