#include "playback/motion_data.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace quandra {

ParticleRecord *const *MotionData::slotTable(size_t k) {
    MotionFrame &wanted = frames[k];
    if (wanted.slots) return wanted.slots.get();
    // Back to the last frame that has its table, then forward building each one on the way.
    size_t first = k;
    while (first > 0 && !frames[first - 1].slots) --first;
    const uint32_t count = particleCount;
    for (size_t j = first; j <= k; ++j) {
        MotionFrame &frame = frames[j];
        ParticleRecord **slots = new (std::nothrow) ParticleRecord *[count > 0 ? count : 1];
        if (slots == nullptr) return nullptr;
        frame.slots.reset(slots);
        if (j > 0)
            std::memcpy(slots, frames[j - 1].slots.get(), sizeof(ParticleRecord *) * count);
        else
            std::fill_n(slots, count, &deadRecord);
        // An index past the particle count has no slot; its record is never shown.
        if (frame.indices) {
            for (uint32_t i = 0; i < frame.recordCount; ++i)
                if (frame.indices[i] < count) slots[frame.indices[i]] = &frame.records[i];
        }
        frame.indices.reset();
    }
    return wanted.slots.get();
}

void MotionData::clear() {
    frames.clear();
    frames.shrink_to_fit();
    particleCount = 0;
    fileName.clear();
}

}  // namespace quandra
