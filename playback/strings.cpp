/*
 * Maps the numeric ids of the string table to constant texts, which callers must not free.
 */
#include "playback/strings.h"

namespace quandra {

const char *moduleString(int id) {
    switch (id) {
        case IDS_NO_READ_ACCESS: return textNoReadAccess;
        case IDS_UNDECIPHERABLE: return textUndecipherable;
        case IDS_NO_FRAMES: return textNoFrames;
        default: return nullptr;
    }
}

}  // namespace quandra
