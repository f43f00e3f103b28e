/*
 * Colours polygons from a particle motion file and keeps that file's name in the host's object
 * data. Loading scans the data blocks for the file name and starts playback; a new time then
 * samples the playback into its frame buffer, and evaluation only reads from there. The time call
 * must therefore come before the polygons of a frame are evaluated. The handler record filled at
 * the end connects these steps to the host.
 */
#include "playback/shader.h"

#include "playback/handler_common.h"
#include "playback/module.h"
#include "playback/motion_library.h"
#include "playback/seam.h"
#include "playback/settings.h"
#include "playback/strings.h"

#include <cstring>
#include <string>

namespace quandra {

void ShaderInstance::releaseFile() { releaseSharedFile(library, playback); }

void ShaderInstance::setMotionFile(const char *path) { playSharedFile(library, playback, path); }

void ShaderInstance::evaluate(LWShaderAccess &access) const {
    // The values in access stay as the host passed them when there is no playback, no particle for
    // this polygon or no buffer.
    if (playback == nullptr || access.polygon < 0 || static_cast<uint32_t>(access.polygon) >= playback->particleCount ||
        !playback->frameBuffer)
        return;
    // Used whether or not the last sampling was valid: the buffer keeps its last frame.
    const uint32_t colour = playback->frameBuffer[access.polygon].colour;
    // The lowest byte is the first colour channel. Dividing by 256 keeps a full byte just below
    // one: 0x40FF8000 gives 0, 0.5, 0.99609375 and a transparency of 0.25.
    access.color[0] = double(colour & 0xFF) / 256.0;
    access.color[1] = double((colour >> 8) & 0xFF) / 256.0;
    access.color[2] = double((colour >> 16) & 0xFF) / 256.0;
    access.transparency = double((colour >> 24) & 0xFF) / 256.0;
}

const char *ShaderInstance::load(const LWLoadState &state) {
    if (state.ioMode != LWIO_OBJECT) return textObjectOnly;
    constexpr int32_t BLOCK = 520;
    // The extra byte holds the closing zero when a read fills the whole block.
    char block[BLOCK + 1];
    for (;;) {
        const int32_t length = state.read(state.readData, block, BLOCK);
        // A negative length is the normal end of the data, so it reports no error.
        if (length < 0) return nullptr;
        // Object data are bytes: the text ends at its zero or at the end of what was read.
        block[length < BLOCK ? length : BLOCK] = '\0';
        const std::optional<SettingsLine> line = splitSettingsLine(std::string_view(block, std::strlen(block)));
        if (line && line->keyword == "MotionDataFile" && line->rest)
            loadMotionFileLine(*line->rest, [this](const char *path) { setMotionFile(path); });
    }
}

const char *ShaderInstance::save(const LWSaveState &state) const {
    if (state.ioMode != LWIO_OBJECT) return textObjectOnly;
    // Without a motion the object is saved with no settings line, and that is not an error.
    if (playback == nullptr || playback->motion == nullptr) return nullptr;
    const std::string text = "MotionDataFile " + playback->motion->fileName;
    // "MotionDataFile a.qmf" has 20 characters, so 21 bytes are written and one more evens them
    // out.
    const int32_t length = static_cast<int32_t>(text.size() + 1);  // with its zero
    state.write(state.writeData, text.c_str(), length);
    if (length & 1) state.write(state.writeData, "", 1);  // object data keep an even length
    return nullptr;
}

namespace {

using Slots = HandlerSlots<ShaderInstance, shaderLibrary>;

LWError init(LWInstance) { return nullptr; }

void cleanup(LWInstance) {}

LWError newTime(LWInstance inst, int32_t frame, double time) {
    SharedPlayback *playback = Slots::self(inst)->playback;
    if (playback == nullptr) return nullptr;
    playback->newTime(frame, time);
    return playback->takeMemoryFailure();
}

void evaluate(LWInstance inst, LWShaderAccess *access) { Slots::self(inst)->evaluate(*access); }

int32_t flags(LWInstance) { return shaderFlagBits; }

}  // namespace

void fillShaderHandler(ShaderHandler &record) {
    Slots::fill(record);
    record.init = init;
    record.cleanup = cleanup;
    record.newTime = newTime;
    record.evaluate = evaluate;
    record.flags = flags;
}

}  // namespace quandra
