// Scene-text settings of an emitter instance.
#include "emitter/settings.h"

#include "emitter/emitter_handler.h"
#include "emitter/module.h"
#include "emitter/text_lines.h"

#include <climits>
#include <cstdlib>
#include <string>

namespace zelvar {

// The order of the lines and the length of the labels are the format: loadEmitterSettings reads by
// position and skips labels by fixed offsets, so a renamed or moved line would load wrong values.
void saveEmitterSettings(const EmitterInstance &inst, const LWSaveState &state) {
    writeTextLine(state, "Version 1.00");
    writeTextLine(state, "Gravity %f", inst.gravity);
    writeTextLine(state, "Velocity %f", inst.velocity);
    writeTextLine(state, "Vrandom %f", inst.velocityRandom);
    writeTextLine(state, "Lifespan %d", inst.lifespan);
    writeTextLine(state, "Lrandom %f", inst.lifespanRandom);
    writeTextLine(state, "Birthrate %f", inst.birthrate);
    // Written with %f, hence the cast; on loading, toInt stops at the decimal point.
    writeTextLine(state, "StartFrame %f", static_cast<double>(inst.startFrame));
    writeTextLine(state, "Style %d", inst.style);
    writeTextLine(state, "InheritVelocity %d", inst.inheritVelocity);
    writeTextLine(state, "Recycle %d", inst.recycle);
    const EffectsSettings *e = inst.effects;
    if (!e) {
        // Ends the block, as no effect lines follow a 0.
        writeTextLine(state, "Effects 0");
        return;
    }
    writeTextLine(state, "Effects 1");
    writeTextLine(state, "Wind %f %f %f", e->wind.x, e->wind.y, e->wind.z);
    writeTextLine(state, "Gust %f %f %f", e->gust.x, e->gust.y, e->gust.z);
    writeTextLine(state, "Turb %f %f %f", e->turb.x, e->turb.y, e->turb.z);
    writeTextLine(state, "Swirl %f %f %f", e->swirlSpeed, e->swirlRadius, e->swirlPhase);
    writeTextLine(state, "Freq %d %d", e->freqMin, e->freqMax);
}

// One line of at most `max` characters; empty once the data are exhausted.
static std::string readLine(const LWLoadState &state, int32_t max) {
    // Turning a missing line into an empty one lets the parsers below yield 0 without a test of
    // their own.
    return readTextLine(state, max).value_or(std::string());
}

// The text `offset` characters into the line, or nothing when the line is shorter.
static const char *textAt(const std::string &line, size_t offset) {
    // Points into the line's own buffer, so the result is valid only while that string lives. The
    // loader uses it within the statement that read the line.
    return offset <= line.size() ? line.c_str() + offset : "";
}

static double toDouble(const char *text) { return std::strtod(text, nullptr); }

// Decimal integer; "5.000000" gives 5 and values beyond the int range are clamped.
static int32_t toInt(const char *text) {
    // Where long has 32 bits, strtol has already clamped the value and the tests below change
    // nothing.
    long v = std::strtol(text, nullptr, 10);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Field n (from 1) of a blank-separated line, or an empty text.
static std::string field(const std::string &line, int n) {
    // Runs of blanks and tabs count as one separator: in "Wind 1 2 3", field 1 is "Wind" and field
    // 2 is "1".
    size_t pos = 0;
    for (int i = 1;; ++i) {
        pos = line.find_first_not_of(" \t", pos);
        if (pos == std::string::npos) return {};
        size_t end = line.find_first_of(" \t", pos);
        if (i == n) return line.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        if (end == std::string::npos) return {};
        pos = end;
    }
}

// Starts at field 2 because field 1 is the label; a missing number becomes 0.
static Vec3 vectorFields(const std::string &line) {
    return {toDouble(field(line, 2).c_str()), toDouble(field(line, 3).c_str()), toDouble(field(line, 4).c_str())};
}

// The calls must follow the order of saveEmitterSettings, since each one consumes a line. Offsets
// land on the blank after the label or just past it, and number parsing skips leading blanks:
// "Gravity 9.8" from offset 7 is " 9.8".
void loadEmitterSettings(EmitterInstance &inst, const LWLoadState &state) {
    readLine(state, 256);  // the block's own header line
    double version = toDouble(textAt(readLine(state, 32), 8));
    inst.gravity = toDouble(textAt(readLine(state, 32), 7));
    inst.velocity = toDouble(textAt(readLine(state, 32), 8));
    inst.velocityRandom = toDouble(textAt(readLine(state, 32), 7));
    inst.lifespan = toInt(textAt(readLine(state, 32), 8));
    inst.lifespanRandom = toDouble(textAt(readLine(state, 32), 8));
    inst.birthrate = toDouble(textAt(readLine(state, 32), 9));
    inst.startFrame = toInt(textAt(readLine(state, 32), 10));
    inst.style = toInt(textAt(readLine(state, 32), 6));
    inst.inheritVelocity = toInt(textAt(readLine(state, 32), 16));
    // Texts up to version 0.91 are taken to have no such line, so none is consumed and recycle
    // keeps its value. A missing version reads as 0 and takes the same way.
    if (version > 0.91) inst.recycle = toInt(textAt(readLine(state, 32), 8));
    // The version is tested first so that an older text does not lose a line to this read.
    if (version > 0.99 && readLine(state, 64).find("Effects 1") != std::string::npos) {
        std::string wind = readLine(state, 64);
        if (wind.find("Wind") != std::string::npos) {
            if (!inst.effects) createEffects(inst);
            EffectsSettings &e = *inst.effects;
            e.wind = vectorFields(wind);
            e.gust = vectorFields(readLine(state, 64));
            e.turb = vectorFields(readLine(state, 64));
            // The swirl line holds three separate numbers, not a vector; the parser is borrowed
            // and x, y, z become speed, radius and phase.
            Vec3 swirl = vectorFields(readLine(state, 64));
            e.swirlSpeed = swirl.x;
            e.swirlRadius = swirl.y;
            e.swirlPhase = swirl.z;
            std::string freq = readLine(state, 64);
            e.freqMin = toInt(field(freq, 2).c_str());
            e.freqMax = toInt(field(freq, 3).c_str());
        }
    }
    // Particles built from the previous values no longer fit, and particlePositionAtFrame gives no
    // positions while this flag is set.
    inst.recompute = 1;
    forceRecompute = 1;
}

}  // namespace zelvar
