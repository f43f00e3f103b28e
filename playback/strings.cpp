#include "playback/strings.h"

namespace quandra {

const char *moduleString(int id)
{
    switch (id) {
    case IDS_NO_READ_ACCESS: return TEXT_NO_READ_ACCESS;
    case IDS_UNDECIPHERABLE: return TEXT_UNDECIPHERABLE;
    case IDS_NO_FRAMES: return TEXT_NO_FRAMES;
    default: return nullptr;
    }
}

}  // namespace quandra
