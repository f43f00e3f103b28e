// stage's own QMF particle motion files: written by --bake, summarised by `stage info`.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace stage {

struct QmfRecord {
    float x = 0, y = 0, z = 0;
    uint32_t color = 0;  // bits 0-7 red, 8-15 green, 16-23 blue, 24-31 transparency
    uint8_t flags = 1;  // bit 0: alive
    bool operator==(const QmfRecord &) const = default;
};

struct QmfFile {
    uint32_t particleCount = 0;
    int layout = 0;
    std::vector<std::vector<QmfRecord>> frames;  // full frames, particle i at [i]
    std::vector<uint32_t> recordsInFrame;  // as stored (layout 1 lists only changes)
};

std::vector<uint8_t> encodeQmf(const QmfFile &file);  // layout 1: only changed particles after the first frame
// Throws StageError naming `name` when the file cannot be written as it stands: layout 1 beyond
// particle 65535, or a chunk or the whole form past the 32-bit sizes of the format.
void checkQmfLimits(const QmfFile &file, const std::string &name);
// Throws StageError. Without keepFrames only the counts are filled; with it, a file of more
// than maxRecords records (particles x frames) is refused rather than expanded.
QmfFile parseQmf(const std::vector<uint8_t> &bytes, const std::string &name, bool keepFrames = true,
                 size_t maxRecords = size_t{1} << 26);

}  // namespace stage
