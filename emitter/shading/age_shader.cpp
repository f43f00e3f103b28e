/*
 * Colours a polygon from the age of the particle that has the same number. The host calls
 * shaderEvaluate, and shadeByAge finds the emitter of the shaded object, picks a clock (the whole
 * life, or the time since the current path segment began) and blends between the stored colours.
 * The particle's current segment must have been set before shading, because it is read here and
 * not searched for. Settings travel through one fixed byte layout, shared by the load and save
 * slots. activateAgeShader puts the slots into the host's handler.
 */
#include "emitter/shading/age_shader.h"

#include "emitter/host_guard.h"
#include "emitter/module.h"
#include "emitter/servers.h"

#include <cstring>
#include <new>

namespace zelvar {

void encodeAgeShader(const AgeShaderInstance &shader, uint8_t out[ageShaderDataSize]) {
    out[0] = 1;
    std::memcpy(out + 1, shader.restColor, 3);
    std::memcpy(out + 4, shader.startColor, 3);
    std::memcpy(out + 7, shader.endColor, 3);
    std::memcpy(out + 10, shader.finalColor, 3);
    out[13] = shader.restTransparency;
    out[14] = shader.startTransparency;
    out[15] = shader.endTransparency;
    out[16] = shader.finalTransparency;
    out[17] = static_cast<uint8_t>(shader.useBounceLifespan);
    // Only the low byte survives: a rate of 300 is saved as 44 and comes back as 44.
    out[18] = static_cast<uint8_t>(shader.decayRate);
}

// The offsets must mirror encodeAgeShader; byte 0 is skipped without being looked at.
void decodeAgeShader(const uint8_t in[ageShaderDataSize], AgeShaderInstance &shader) {
    std::memcpy(shader.restColor, in + 1, 3);
    std::memcpy(shader.startColor, in + 4, 3);
    std::memcpy(shader.endColor, in + 7, 3);
    std::memcpy(shader.finalColor, in + 10, 3);
    shader.restTransparency = in[13];
    shader.startTransparency = in[14];
    shader.endTransparency = in[15];
    shader.finalTransparency = in[16];
    shader.useBounceLifespan = in[17];
    shader.decayRate = in[18];
}

// Falls back on the frame length when there is no scene info, so 0.04 s gives 25. A result of 0
// means the rate is unknown, and shadeByAge then leaves the record alone.
static double framesPerSecond() {
    if (moduleState && moduleState->sceneInfo) return moduleState->sceneInfo->framesPerSecond;
    return secondsPerFrame > 0 ? 1.0 / secondsPerFrame : 0.0;
}

static void writeColor(LWShaderAccess &access, const uint8_t color[3], double transparency) {
    // Dividing by 255.0 keeps the fraction: 51 becomes 0.2, where an integer division would give
    // 0.
    for (int k = 0; k < 3; ++k) access.color[k] = color[k] / 255.0;
    access.transparency = transparency / 255.0;
}

void shadeByAge(const AgeShaderInstance &shader, LWShaderAccess &access) {
    const EmitterInstance *e = findEmitter(access.objectItem);
    // The polygon number is used directly as the particle index, so it must lie below pointCount.
    if (!e || !e->particles || access.polygon < 0 || access.polygon >= e->pointCount) return;
    const Particle &p = e->particles[access.polygon];
    const PathSegment *s = p.current;
    const double fps = framesPerSecond();
    // Written as a negation so that a NaN rate is refused too; the spans below divide by fps.
    if (!s || !(fps > 0)) return;

    double age;
    double span;
    // An emitter that recycles uses the bounce clock even when the shader's own switch is off.
    if (shader.useBounceLifespan == 1 || e->recycle == 1) {
        if (s->next) {
            age = e->time - s->startTime;
            if (shader.decayRate >= 1) {
                span = shader.decayRate / fps;
                // Holding the age at the span stops the fade at the end colour. With 10 frames at
                // 25 per second the span is 0.4 s; an age of 1 s becomes 0.4, so f is 1 and the
                // final colour is not reached.
                if (span < age) age = span;
            } else {
                span = s->next->startTime - s->startTime;
            }
        } else if (s->atRest) {
            // Any age above the span would do: 2 > 1 selects the final colour for a particle that
            // has come to rest.
            age = 2;
            span = 1;
        } else {
            // The last segment has no successor to give its length, so the span comes from the
            // decay rate alone.
            age = e->time - s->startTime;
            span = shader.decayRate / fps;
            if (span < age) age = span;
        }
    } else {
        age = e->time - p.birthTime;
        // The lifespan counts frames: 50 at 25 per second make 2 s. This age is not held back, so
        // the final colour follows once it passes the span.
        span = p.lifespan / fps;
    }

    if (age <= 0) {
        writeColor(access, shader.restColor, shader.restTransparency);
    } else if (age > span) {
        writeColor(access, shader.finalColor, shader.finalTransparency);
    } else {
        // Here 0 < age <= span, so the divisor is above zero and f lies in (0, 1].
        const double f = age / span;
        // The bytes widen to int before subtracting, so a falling channel works: green from 255 to
        // 0 at f = 0.5 gives 127.5, written as 0.5.
        for (int k = 0; k < 3; ++k)
            access.color[k] = (shader.startColor[k] + f * (shader.endColor[k] - shader.startColor[k])) / 255.0;
        access.transparency =
            (shader.startTransparency + f * (shader.endTransparency - shader.startTransparency)) / 255.0;
    }
}

static LWInstance shaderCreate() { return new AgeShaderInstance; }

static void shaderDestroy(LWInstance inst) { delete static_cast<AgeShaderInstance *>(inst); }

// A copied surface keeps the look of the one it came from.
static LWError shaderCopy(LWInstance from, LWInstance to) {
    if (from && to && from != to) *static_cast<AgeShaderInstance *>(to) = *static_cast<const AgeShaderInstance *>(from);
    return nullptr;
}

// Short data (a truncated object file) leave the settings as they were.
static LWError shaderLoad(LWInstance inst, const LWLoadState *state) {
    if (!inst || !state || !state->read || state->ioMode != LWIO_OBJECT) return nullptr;
    uint8_t data[ageShaderDataSize];
    int32_t got = 0;
    // One read may deliver only part of the block, say 12 bytes and then 7, so reading goes on
    // until the block is full or nothing more comes.
    while (got < ageShaderDataSize) {
        int32_t n = state->read(state->readData, reinterpret_cast<char *>(data) + got, ageShaderDataSize - got);
        if (n <= 0) break;
        got += n;
    }
    if (got == ageShaderDataSize) decodeAgeShader(data, *static_cast<AgeShaderInstance *>(inst));
    return nullptr;
}

static LWError shaderSave(LWInstance inst, const LWSaveState *state) {
    if (!inst || !state || !state->write || state->ioMode != LWIO_OBJECT) return nullptr;
    uint8_t data[ageShaderDataSize];
    encodeAgeShader(*static_cast<const AgeShaderInstance *>(inst), data);
    state->write(state->writeData, reinterpret_cast<const char *>(data), ageShaderDataSize);
    return nullptr;
}

// Nothing is kept between frames, as shadeByAge works out each result from the emitter's present
// state; these three slots have no work.
static LWError shaderInit(LWInstance) { return nullptr; }
static void shaderCleanup(LWInstance) {}
static LWError shaderNewTime(LWInstance, int32_t, double) { return nullptr; }

static void shaderEvaluate(LWInstance inst, LWShaderAccess *access) {
    if (inst && access) shadeByAge(*static_cast<const AgeShaderInstance *>(inst), *access);
}

// Must name the fields shadeByAge writes, since the host learns from these flags what the shader
// changes.
static int32_t shaderFlags(LWInstance) { return LWSHF_COLOR | LWSHF_TRANSPARENCY; }

int32_t activateAgeShader(int32_t version, GlobalFunc *, void *local, void *) {
    return guardedActivation(version, local, [local] {
        auto *handler = static_cast<ShaderHandler *>(local);
        fillInstanceSlots<shaderCreate, shaderDestroy, shaderCopy, shaderLoad, shaderSave, SlotFailureIgnored>(
            *handler);
        handler->init = guarded<shaderInit>;
        handler->cleanup = guarded<shaderCleanup>;
        handler->newTime = guarded<shaderNewTime>;
        handler->evaluate = guarded<shaderEvaluate>;
        handler->flags = guarded<shaderFlags>;
        return AFUNC_OK;
    });
}

}  // namespace zelvar
