// A QMF motion file held in memory: packed particle records, per-frame slot tables.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quandra {

enum : uint8_t { particleAlive = 0x01 };  // flags bit 0; the other bits ride along

#pragma pack(push, 1)
// Trivial on purpose: frames are allocated without zeroing and filled by the reader.
struct ParticleRecord {
    float x, y, z;  // object coordinates
    uint32_t colour;  // bits 0-7 red, 8-15 green, 16-23 blue, 24-31 transparency
    uint8_t flags;  // particleAlive
};
#pragma pack(pop)
static_assert(sizeof(ParticleRecord) == 17, "records are packed as in the file");

struct MotionFrame {
    std::unique_ptr<ParticleRecord[]> records;
    uint32_t recordCount = 0;
    // One per particle; slot i may point into an earlier frame's records, and points to the
    // MotionData's deadRecord while the file has not listed particle i. Never null. An indexed
    // frame gets its table when it is first asked for (MotionData::slotTable), built from the
    // previous frame's and its own record indices, so that reading a sparse file does not pay
    // for a table per frame up front.
    std::unique_ptr<ParticleRecord *[]> slots;
    // The particle index of each record of an indexed frame, until its slot table is built.
    std::unique_ptr<uint16_t[]> indices;
};

struct MotionData {
    MotionData() = default;
    MotionData(const MotionData &) = delete;  // slots point at deadRecord
    MotionData &operator=(const MotionData &) = delete;

    uint16_t refCount = 0;  // kept by the MotionLibrary
    uint32_t fileTime = 0;  // modification time when last read; kept by the MotionLibrary
    uint32_t particleCount = 0;
    std::vector<MotionFrame> frames;  // file order; moving a frame keeps its arrays in place
    std::string fileName;  // the path last read; empty when none
    // Where a slot points while its particle has not been listed yet: never alive.
    ParticleRecord deadRecord{};

    uint32_t frameCount() const { return static_cast<uint32_t>(frames.size()); }
    // Frame k's slot table (particleCount entries), built with those of the frames before it
    // on first use; null only when memory for it runs out.
    ParticleRecord *const *slotTable(size_t k);
    ParticleRecord *const *slotTable(const MotionFrame &frame) { return slotTable(size_t(&frame - frames.data())); }
    void clear();
};

}  // namespace quandra
