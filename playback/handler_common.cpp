/*
 * Holds the parts of loading, saving and file binding that the playback handlers have in common.
 * The line helpers convert between scene text and a cursor's fields. The other two functions keep
 * the library calls paired: what playSharedFile() takes, releaseSharedFile() gives back by file
 * name, and a null playback pointer means that no file is bound.
 */
#include "playback/handler_common.h"

#include "playback/module.h"
#include "playback/motion_library.h"
#include "playback/seam.h"
#include "playback/settings.h"

#include <string>

namespace quandra {

void loadMotionFileLine(std::string_view rest, const std::function<void(const char *)> &set) {
    const std::string path(rest);
    // For an unreadable path `set` is not called, so the file already bound stays.
    if (!canRead(path.c_str())) {
        showFileMessage(textNoReadAccess, path.c_str());
        return;
    }
    HostWindowHandOff handOff;
    set(path.c_str());
}

// A window keyword gives true even without a cursor, so the caller does not go on to match it.
bool loadWindowLine(std::string_view key, NumberScanner &numbers, PlaybackCursor *cursor) {
    uint32_t v;
    if (key == "Usage") {
        if (cursor != nullptr) {
            if (numbers.nextUnsigned(v)) cursor->usageStart = static_cast<int32_t>(v);
            if (numbers.nextUnsigned(v)) cursor->usageEnd = static_cast<int32_t>(v);
            if (numbers.nextUnsigned(v)) cursor->usageRepeat = static_cast<uint16_t>(v);
        }
    } else if (key == "FirstFrame") {
        if (cursor != nullptr && numbers.nextUnsigned(v)) cursor->firstFrame = static_cast<int32_t>(v);
    } else if (key == "LastFrame") {
        if (cursor != nullptr && numbers.nextUnsigned(v)) cursor->lastFrame = static_cast<int32_t>(v);
    } else {
        return false;
    }
    return true;
}

void saveWindowLines(const LWSaveState &state, const PlaybackCursor &cursor) {
    // A frame of -1 is written as 4294967295, and the cast in loadWindowLine() turns that number
    // back into -1.
    writeSettingsLine(state, "Usage %u %u %u", static_cast<unsigned>(cursor.usageStart),
                      static_cast<unsigned>(cursor.usageEnd), unsigned(cursor.usageRepeat));
    writeSettingsLine(state, "FirstFrame %u", static_cast<unsigned>(cursor.firstFrame));
    writeSettingsLine(state, "LastFrame %u", static_cast<unsigned>(cursor.lastFrame));
}

void releaseSharedFile(MotionLibrary *library, SharedPlayback *&playback) {
    if (library != nullptr && playback != nullptr && playback->motion != nullptr) {
        // The key outlives neither call: copy it first.
        const std::string name = playback->motion->fileName;
        library->releasePlayback(name.c_str());
        library->releaseMotion(name.c_str());
    }
    playback = nullptr;
}

void playSharedFile(MotionLibrary *library, SharedPlayback *&playback, const char *path) {
    // Released first, so a failure below leaves no file bound rather than the old one.
    releaseSharedFile(library, playback);
    if (library == nullptr) return;
    MotionData *data = library->openMotion(path);
    if (data == nullptr) return;
    playback = library->acquirePlayback(path);
    if (playback == nullptr) {
        // Gives back the motion opened above; releaseSharedFile() cannot do it while playback is
        // null.
        library->releaseMotion(path);
        return;
    }
    playback->attach(data);
    playback->newTime(0, 0.0);
}

}  // namespace quandra
