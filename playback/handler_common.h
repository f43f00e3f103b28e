// What the three playback handlers do alike: the host-facing record slots, the motion file line
// of a load, the frame-window lines, and the file binding that displacement and shader share.
#pragma once

#include "host/lwhost.h"
#include "playback/strings.h"

#include <functional>
#include <new>
#include <string_view>

namespace quandra {

class MotionLibrary;
class NumberScanner;
class PlaybackCursor;
class SharedPlayback;

// Slots of a handler record for an instance type with releaseFile, load and save. `library` is
// the class's copy of the server data: without it no file could ever be shared, so no instance
// is made. Nothing thrown reaches the host.
template <typename Instance, MotionLibrary *&library>
struct HandlerSlots {
    static Instance *self(LWInstance inst) { return static_cast<Instance *>(inst); }

    static LWInstance create() {
        if (library == nullptr) return nullptr;
        Instance *inst = new (std::nothrow) Instance();
        if (inst != nullptr) inst->library = library;
        return inst;
    }

    static void destroy(LWInstance inst) {
        try {
            self(inst)->releaseFile();
        } catch (...) {}
        delete self(inst);
    }

    static LWError copy(LWInstance, LWInstance) { return textNoCopy; }

    static LWError load(LWInstance inst, const LWLoadState *state) {
        try {
            return self(inst)->load(*state);
        } catch (...) {
            return textNoMemory;
        }
    }

    static LWError save(LWInstance inst, const LWSaveState *state) {
        try {
            return self(inst)->save(*state);
        } catch (...) {
            return textNoMemory;
        }
    }

    template <typename Record>
    static void fill(Record &record) {
        record.create = create;
        record.destroy = destroy;
        record.copy = copy;
        record.load = load;
        record.save = save;
    }
};

// A "MotionDataFile" line: the unreadable file is reported, a readable one handed to `set` with
// the host window standing by for the progress dialog.
void loadMotionFileLine(std::string_view path, const std::function<void(const char *)> &set);

// "Usage", "FirstFrame" and "LastFrame" into `cursor` (ignored without one); false for any
// other keyword.
bool loadWindowLine(std::string_view keyword, NumberScanner &numbers, PlaybackCursor *cursor);
// The same three lines, saved.
void saveWindowLines(const LWSaveState &state, const PlaybackCursor &cursor);

// Drops `playback`'s file (its playback state, then its data) and clears it.
void releaseSharedFile(MotionLibrary *library, SharedPlayback *&playback);
// Drops the current file, then plays `path` from time 0 through the path's shared state; none
// when the file fails to read.
void playSharedFile(MotionLibrary *library, SharedPlayback *&playback, const char *path);

}  // namespace quandra
