// Builds QMF files byte by byte for the tests, sound or damaged as a test needs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qmftest {

using Bytes = std::vector<unsigned char>;

struct Particle {
    float x = 0, y = 0, z = 0;
    uint32_t colour = 0;  // 0xTTBBGGRR
    uint8_t flags = 1;
};

struct Indexed {
    uint16_t index;
    Particle p;
};

void put32(Bytes &b, uint32_t v);
void put16(Bytes &b, uint16_t v);
void putFloat(Bytes &b, float v);
void putId(Bytes &b, const char *id);

// ID, size, data and a pad byte after an odd size. `size` overrides the stated size.
Bytes chunk(const char *id, const Bytes &data);
Bytes chunkSized(const char *id, uint32_t size, const Bytes &data);
// A group: ID, size (type and children), type, children.
Bytes group(const char *id, const char *type, const std::vector<Bytes> &children);

Bytes head(uint32_t particleCount, uint8_t layout);
Bytes fullFrame(const std::vector<Particle> &particles);
Bytes indexedFrame(const std::vector<Indexed> &records);

// A whole layout-0 or layout-1 file: FORM QMFD, HEAD, one FRAM per frame.
Bytes layout0File(const std::vector<std::vector<Particle>> &frames);
Bytes layout1File(uint32_t particleCount, const std::vector<std::vector<Indexed>> &frames);
// A layout-0 file in which particle i of frame f sits at (f, i, 0), opaque red and alive.
Bytes countingFile(uint32_t particleCount, uint32_t frameCount);

Bytes operator+(Bytes a, const Bytes &b);

// Writes the bytes as the whole file; throws when it cannot.
void writeFile(const std::string &path, const Bytes &bytes);

// A file in a fresh temporary folder, removed with the folder.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    std::string path(const std::string &name) const;
    std::string write(const std::string &name, const Bytes &bytes) const;
    const std::string &root() const { return root_; }

private:
    std::string root_;
};

// Moves a file's modification time by `seconds`.
void shiftModificationTime(const std::string &path, int seconds);

}  // namespace qmftest
