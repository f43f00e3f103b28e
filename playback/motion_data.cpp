#include "playback/motion_data.h"

namespace quandra {

void MotionData::clear()
{
    frames.clear();
    frames.shrink_to_fit();
    particleCount = 0;
    fileName.clear();
}

}  // namespace quandra
