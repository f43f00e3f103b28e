/*
 * Writes an LWSC scene text in which particles of the edited emitter become object items.
 * writeScene checks the module state and the picked objects, reads the points of the particle
 * object and collects the fixed texts, and only then opens the output. For each item it draws
 * three rotation channels and writes either a key per frame or a motion plugin block. Positions
 * come from the emitter's built paths, or from the object's own point while a particle is unborn.
 * Rotations and random line sizes share one generator, so the order of the draws decides the
 * result.
 */
#include "emitter/scene/scene_writer.h"

#include "emitter/item_frame.h"
#include "emitter/module.h"
#include "emitter/paths.h"
#include "emitter/random.h"
#include "emitter/scene/scene_settings.h"
#include "emitter/scene/scene_strings.h"
#include "emitter/scene/scene_texts.h"
#include "emitter/seam.h"
#include "emitter/texts.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace zelvar {

static bool isFieldChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '.'; }

// The separator is exactly one character: "10 20" gives "10" and "20", while two blanks in a row
// make field 2 empty. Field 1 yields a value even for an empty text, and drawRotation relies on
// that.
std::optional<std::string> numericField(const char *text, int field) {
    const char *end = text;
    while (*end && isFieldChar(*end)) ++end;
    if (field == 1) return std::string(text, end);
    if (field != 2 || !*end) return std::nullopt;
    const char *start = end + 1;
    end = start;
    while (*end && isFieldChar(*end)) ++end;
    return std::string(start, end);
}

long long fieldInteger(const std::string &field) {
    long long value = 0;
    for (char c : field) {
        if (c < '0' || c > '9') break;
        // Stops before the multiplication could overflow: at the largest value let through, value
        // * 10 + 9 still fits a long long. The digits read so far are kept.
        if (value > LLONG_MAX / 10 - 9) break;  // more digits than a rotation text can hold
        value = value * 10 + (c - '0');
    }
    return value;
}

// Frames become seconds before the path is searched. An index outside the emitter's points gives
// none, as does a time for which no segment is found.
std::optional<Vec3> particlePositionAtFrame(EmitterInstance &inst, int frame, int index, const Vec3 &filePoint) {
    if (inst.recompute || !inst.particles || index < 0 || index >= inst.pointCount) return std::nullopt;
    const double t = frame * secondsPerFrame;
    const PathSegment *s = segmentAt(inst.particles[index], t);
    if (!s) return std::nullopt;
    if (t < s->startTime) {
        // Unborn: the particle rides on its point of the emitter object, placed as the host
        // places any object point (pivot first).
        if (!moduleState || !moduleState->itemInfo) return std::nullopt;
        // This frame is the emitter's placement and hides the frame number of the same name; t was
        // computed from the number beforehand.
        const ItemFrame frame = itemFrameAt(inst.objectId, t);
        return transformPoint(subtract(filePoint, inst.pivot), placementMatrix(frame, frame.position));
    }
    return particlePositionAt(inst, index, t);
}

namespace {

// One channel's rotation at frame f is f * rate + phase.
struct RotationDraw {
    double rate = 0;  // degrees per frame
    int phase = 0;  // degrees
};

struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

void reportError(const char *text, const char *second) {
    if (moduleState && moduleState->messages) moduleState->messages->error(text, second);
}

void reportInfo(const char *text, const char *second) {
    if (moduleState && moduleState->messages) moduleState->messages->info(text, second);
}

// One rotation channel's rate and phase for the next item, drawing from the module's generator.
RotationDraw drawRotation(const char *text) {
    RotationDraw d;
    // Dereferenced without a test because field 1 is present for any text.
    const long long lo = fieldInteger(*numericField(text, 1));
    const std::optional<std::string> second = numericField(text, 2);
    // Field 2 counts as an upper bound only if it starts with a letter or digit. An empty one, or
    // one starting with '.', leaves the text a single fixed rate.
    if (second && !second->empty() && std::isalnum(static_cast<unsigned char>((*second)[0]))) {
        const long long hi = fieldInteger(*second);
        // A range takes two draws, a fixed nonzero rate one and a zero rate none, so changing one
        // channel's text shifts the draws of the channels and items after it.
        const int r = nextRandom() % 2000 - 1000;
        const double range = static_cast<double>(hi - lo);
        // Spreads r over the range: for "10 20", r = -1000 gives 10, r = 0 gives 15 and r = 999
        // gives 19.995.
        d.rate = static_cast<double>(lo) + r * 0.0005 * range + range * 0.5;
        d.phase = nextRandom() % 360;
    } else {
        d.rate = static_cast<double>(lo);
        // A zero rate also gets phase 0, so that channel keeps the item unturned.
        d.phase = lo != 0 ? nextRandom() % 360 : 0;
    }
    return d;
}

// Converting a double outside the int range is undefined, so such rates are clamped first; the
// negated test also catches NaN, which becomes INT_MIN. Fractions are cut toward zero: 2.9 gives 2
// and -2.9 gives -2.
int truncatedRate(double rate) {
    if (!(rate > INT_MIN && rate < INT_MAX)) return rate > 0 ? INT_MAX : INT_MIN;
    return static_cast<int>(rate);
}

uint32_t bigEndian32(const unsigned char *b) {
    // Bytes are widened to unsigned before shifting, since a byte of 0x80 or more shifted by 24
    // would overflow a signed int.
    return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
}

float bigEndianFloat(const unsigned char *b) {
    const uint32_t bits = bigEndian32(b);
    float f;
    // The bits are copied rather than read through a cast pointer, which would break the aliasing
    // rules. The bytes 3F 80 00 00 give 1.0.
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// The path on the current drive: a leading drive letter is dropped.
std::string withoutDrive(const char *name) {
    // "C:\objects\a.lwo" becomes "\objects\a.lwo". name[1] is read only after a letter in name[0],
    // so an empty name is not overrun.
    if (std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':') return name + 2;
    return name;
}

}  // namespace

// Only a bad header returns false. A file that ends early still returns true, with the complete
// points read up to there.
bool readParticlePoints(std::FILE *file, std::vector<Vec3> &points) {
    points.clear();
    unsigned char header[12];
    // The 12 bytes are the form tag, its size and the form type. The tag's first byte is not
    // compared.
    if (std::fread(header, 1, sizeof header, file) != sizeof header || std::memcmp(header + 1, "ORM", 3) != 0 ||
        std::memcmp(header + 8, "LWOB", 4) != 0)
        return false;

    // The point chunk is found word by word, as the collision reader does.
    unsigned char word[2];
    bool found = false;
    // Reading two bytes at a time keeps the search on even offsets, where IFF chunks start because
    // odd ones are padded.
    while (!found && std::fread(word, 1, 2, file) == 2) {
        if (std::memcmp(word, "PN", 2) != 0) continue;
        if (std::fread(word, 1, 2, file) != 2) break;
        found = std::memcmp(word, "TS", 2) == 0;
    }
    unsigned char size[4];
    if (!found || std::fread(size, 1, 4, file) != 4) return true;
    // A point is three 4-byte floats, so a chunk of 120 bytes holds 10 points. Capping the count
    // before the reserve keeps a damaged size from asking for a huge allocation.
    const uint32_t count = std::min<uint32_t>(bigEndian32(size) / 12, maxSceneItems);
    points.reserve(count);
    unsigned char xyz[12];
    for (uint32_t i = 0; i < count && std::fread(xyz, 1, sizeof xyz, file) == sizeof xyz; ++i)
        points.push_back({bigEndianFloat(xyz), bigEndianFloat(xyz + 4), bigEndianFloat(xyz + 8)});
    return true;
}

namespace {

// Looks only at the particles that will become items; count must not exceed the emitter's
// pointCount, which writeScene sees to.
bool pathsReady(const EmitterInstance &inst, int count) {
    if (inst.recompute || !inst.particles) return false;
    for (int i = 0; i < count; ++i)
        if (!inst.particles[i].pathDone) return false;
    return true;
}

// Compares addresses without reading through inst, so it can be asked about a pointer that is
// stale or belongs to another kind of instance. moduleState must be set.
bool onEmitterList(const EmitterInstance *inst) {
    for (const EmitterInstance *e = moduleState->emitters; e; e = e->next)
        if (e == inst) return true;
    return false;
}

void writeKeyframeItem(std::FILE *out, EmitterInstance &inst, const SceneSettings &settings, int i,
                       const Vec3 &filePoint, const RotationDraw rot[3]) {
    // Start frames below 2 begin the keys at frame 0: start 1 and end 30 give 31 keys, start 10
    // and end 30 give 21. An end before the start gives 0 keys and the loop does not run, so the
    // announced number matches the keys written.
    const int f0 = settings.startFrame >= 2 ? settings.startFrame : 0;
    const int keys = settings.endFrame >= f0 ? settings.endFrame - f0 + 1 : 0;
    std::fprintf(out, "%s\n  9\n  %d\n", "ObjectMotion (unnamed)", keys);
    for (int f = f0; f <= settings.endFrame; ++f) {
        // If no position can be found, the key falls back to the raw object point, without the
        // emitter's placement.
        const Vec3 p = particlePositionAtFrame(inst, f, i, filePoint).value_or(filePoint);
        // Angles grow without wrapping at 360: rate 2.5 and phase 90 give 115 at frame 10.
        std::fprintf(out, "  %f %f %f %f %f %f 1 1 1\n", p.x, p.y, p.z, f * rot[0].rate + rot[0].phase,
                     f * rot[1].rate + rot[1].phase, f * rot[2].rate + rot[2].phase);
        std::fprintf(out, "  %d 0 0 0 0\n", f);
    }
    std::fprintf(out, "EndBehavior %d\n\n", settings.endBehaviour);
    if (settings.align == 1) std::fputs("PathAlignment 1\nLookAheadFrames 1\n", out);
}

// Writes a single key at the origin and leaves the movement to the ZELVAR_Motion handler. The
// plugin data are positional: particle index, three phases, three rates, then the alignment. Rates
// are stored as whole degrees, so 0.5 is written as 0.
void writePluginItem(std::FILE *out, const SceneSettings &settings, int i, const RotationDraw rot[3]) {
    std::fputs("ObjectMotion (unnamed)\n  9\n  1\n", out);
    std::fputs("  0 0 0 0 0 0 1 1 1\n  0 0 0 0 0\nEndBehavior 1\nParentObject 1\n", out);
    std::fputs("Plugin ItemMotionHandler 1 ZELVAR_Motion\n", out);
    std::fputs("version 1.0\n", out);
    std::fprintf(out, "%d\n", i);
    std::fprintf(out, "%d %d %d\n", rot[0].phase, rot[1].phase, rot[2].phase);
    std::fprintf(out, "%d %d %d\n", truncatedRate(rot[0].rate), truncatedRate(rot[1].rate), truncatedRate(rot[2].rate));
    std::fprintf(out, "Align %d\n", settings.align);
    std::fputs("EndPlugin\n", out);
}

void writeLineSize(std::FILE *out, const SceneSettings &settings) {
    if (settings.size <= 0) return;
    // Size 4 means a random size per item. It draws from the same generator as the rotations, so
    // choosing it changes the rotations of the following items.
    const int size = settings.size == 4 ? nextRandom() % 3 + 1 : settings.size;
    std::fprintf(out, "Particle/LineSize %d\n", size);
}

void closeSceneProgress() {
    if (moduleState->progressWindow) {
        windowSeam().closeProgress(moduleState->progressWindow);
        // Clearing the handle keeps a closed window from being reported to or closed again.
        moduleState->progressWindow = nullptr;
    }
}

}  // namespace

void writeScene(const char *path) {
    if (!path || !*path || !moduleState || !moduleState->sceneSettings) return;
    auto *inst = static_cast<EmitterInstance *>(editedInstance);
    // The panels store their own instance in editedInstance, so the cast pointer is looked up in
    // the emitter list before it is read.
    if (!inst || !onEmitterList(inst)) return;
    SceneSettings &settings = *moduleState->sceneSettings;
    const bool keyframes = settings.pluginScene == 0;

    // The picked objects the count says there are, never more than the list holds.
    const std::size_t objectCount =
        std::min(static_cast<std::size_t>(std::max(moduleState->sceneObjectCount, 0)), settings.objects.size());
    // Besides having nothing to load, a zero count would make the modulo that picks each item's
    // object divide by zero.
    if (objectCount == 0) {
        reportError(textSelectSceneObjects, "");
        return;
    }

    if (!inst->objectId) {
        reportError(textParticlesNotBuilt, textPlayAFrameFirst);
        return;
    }
    const char *objectName = moduleState->objectInfo ? moduleState->objectInfo->filename(inst->objectId) : nullptr;
    if (!objectName || !*objectName) return;
    const std::string objectPath = withoutDrive(objectName);
    std::vector<Vec3> points;
    {
        File object(std::fopen(objectPath.c_str(), "rb"));
        if (!object) {
            reportError(objectPath.c_str(), "failed to open particle object!");
            return;
        }
        if (!readParticlePoints(object.get(), points)) {
            reportInfo(textNotAnObjectFile, nullptr);
            return;
        }
    }

    // Never more items than the object has points or the emitter has particles.
    const int count = std::min(
        {settings.particleQuantity, maxSceneItems, static_cast<int>(points.size()), std::max(inst->pointCount, 0)});
    // Only keyed scenes need finished paths; plugin scenes write no particle positions.
    if (keyframes && !pathsReady(*inst, count)) {
        reportError(textParticlesNotBuilt, textPlayAFrameFirst);
        return;
    }

    // Indexed directly by text id, so the ids listed here must stay below 10.
    std::optional<std::string> texts[10];
    for (int id : {IDS_SCENE_HEADER, IDS_SCENE_LIGHT, IDS_SCENE_CAMERA, IDS_SCENE_RENDER, IDS_SCENE_BACKDROP,
                   IDS_SCENE_VIEW, IDS_SCENE_PARENT}) {
        texts[id] = sceneText(id);
        if (!texts[id]) {
            reportError("The module's scene texts are missing.", "The scene was not written.");
            return;
        }
    }

    // Mode "w" empties an existing scene at once, so the checks that can refuse the job come
    // before this line.
    File out(std::fopen(path, "w"));
    if (!out) return;
    std::FILE *f = out.get();
    std::fputs(texts[IDS_SCENE_HEADER]->c_str(), f);
    std::fputs("\n\n", f);
    // Goes ahead of the particle items, which name object 1 as their parent.
    std::fputs(texts[IDS_SCENE_PARENT]->c_str(), f);

    // A fixed seed makes repeated writes with the same settings draw the same rotations and sizes.
    reseed(1);
    for (int i = 0; i < count; ++i) {
        // A braced list is evaluated left to right, which fixes the draw order as heading, pitch,
        // bank.
        RotationDraw rot[3] = {drawRotation(settings.headingRotation), drawRotation(settings.pitchRotation),
                               drawRotation(settings.bankRotation)};
        // The picked objects are dealt out in turn: with two objects, items 0 to 4 use A, B, A, B,
        // A.
        const std::string &object = settings.objects[static_cast<std::size_t>(i) % objectCount];
        // Opened with the first item, so a scene without items shows no progress window.
        if (keyframes && i == 0) {
            void *parent = moduleState->displayInfo ? moduleState->displayInfo->window : nullptr;
            moduleState->progressWindow = windowSeam().openProgress(parent, captionScene);
        }
        std::fprintf(f, "%s %s\n", "LoadObject", object.c_str());
        std::fputs("ShowObject 4 7\n", f);
        if (keyframes) {
            writeKeyframeItem(f, *inst, settings, i, points[static_cast<std::size_t>(i)], rot);
            writeLineSize(f, settings);
            std::fputs("ParentObject 1\nShadowOptions 7\n", f);
            // Large scenes report about every count / 128 items: 300 items give a step of 2. Below
            // 129 the step is not computed, since it could be zero.
            if (moduleState->progressWindow && (count < 129 || i % (count / 128) == 0 || i == count))
                windowSeam().reportProgress(moduleState->progressWindow, i, count);
        } else {
            writePluginItem(f, settings, i, rot);
            writeLineSize(f, settings);
            std::fputs("ShadowOptions 7\n\n", f);
        }
    }
    if (keyframes) closeSceneProgress();

    for (int id : {IDS_SCENE_LIGHT, IDS_SCENE_CAMERA, IDS_SCENE_RENDER, IDS_SCENE_BACKDROP, IDS_SCENE_VIEW})
        std::fputs(texts[id]->c_str(), f);
    // Output is buffered, so a full disk may show only at the flush. Closing happens in the File
    // deleter, which ignores the result of fclose, so errors must be caught here.
    if (std::fflush(f) != 0 || std::ferror(f)) reportError(path, "could not be written completely.");
}

}  // namespace zelvar
