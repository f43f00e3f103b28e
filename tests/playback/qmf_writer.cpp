/*
 * Builds big-endian chunk files in memory and writes them to disk. The put functions append single
 * values to a byte buffer, chunkSized wraps such a buffer in an ID, a size and padding, and group
 * nests finished chunks under a type ID. The whole-file builders place one HEAD before the FRAM
 * chunks inside a FORM group. Counts, layouts and sizes are not checked against the data, which
 * lets a test state values that disagree. TempDir owns the folder of the written files, so it must
 * outlive their use.
 */
#include "tests/playback/qmf_writer.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

namespace qmftest {

// Shifts of 24, 16, 8 and 0 put the high byte first whatever the host's byte order: 0x01020304
// becomes 01 02 03 04.
void put32(Bytes &b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<unsigned char>(v >> s));
}

void put16(Bytes &b, uint16_t v) {
    b.push_back(static_cast<unsigned char>(v >> 8));
    b.push_back(static_cast<unsigned char>(v));
}

// Copies the bit pattern instead of converting the value, so 1.0f goes out as 3F 80 00 00.
void putFloat(Bytes &b, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    put32(b, bits);
}

// `id` must point to at least four characters; a terminating zero is not written.
void putId(Bytes &b, const char *id) { b.insert(b.end(), id, id + 4); }

Bytes chunkSized(const char *id, uint32_t size, const Bytes &data) {
    Bytes b;
    putId(b, id);
    put32(b, size);
    b.insert(b.end(), data.begin(), data.end());
    // Padding follows the real data length, not the stated `size`, and is not counted in it: three
    // data bytes make a chunk of 4 + 4 + 3 + 1 = 12 bytes.
    if (data.size() & 1) b.push_back(0xEE);  // the pad's value is never looked at
    return b;
}

Bytes chunk(const char *id, const Bytes &data) { return chunkSized(id, static_cast<uint32_t>(data.size()), data); }

Bytes group(const char *id, const char *type, const std::vector<Bytes> &children) {
    Bytes body;
    // The type goes into the body first, so the group's size counts its four bytes.
    putId(body, type);
    for (const Bytes &c : children) body.insert(body.end(), c.begin(), c.end());
    return chunk(id, body);
}

Bytes head(uint32_t particleCount, uint8_t layout) {
    Bytes b;
    put32(b, particleCount);
    b.push_back(layout);
    b.push_back(0x5A);  // reserved
    return chunk("HEAD", b);
}

// Written field by field to give 17 bytes without struct padding. An odd number of particles
// therefore makes an odd FRAM, which gets a pad byte.
static void putParticle(Bytes &b, const Particle &p) {
    putFloat(b, p.x);
    putFloat(b, p.y);
    putFloat(b, p.z);
    put32(b, p.colour);
    b.push_back(p.flags);
}

Bytes fullFrame(const std::vector<Particle> &particles) {
    Bytes b;
    for (const Particle &p : particles) putParticle(b, p);
    return chunk("FRAM", b);
}

Bytes indexedFrame(const std::vector<Indexed> &records) {
    Bytes b;
    for (const Indexed &r : records) {
        put16(b, r.index);
        putParticle(b, r.p);
    }
    return chunk("FRAM", b);
}

Bytes layout0File(const std::vector<std::vector<Particle>> &frames) {
    // The first frame alone sets the count; later frames of another length are written as they
    // are.
    std::vector<Bytes> children{head(frames.empty() ? 0 : uint32_t(frames[0].size()), 0)};
    for (const auto &f : frames) children.push_back(fullFrame(f));
    return group("FORM", "QMFD", children);
}

Bytes layout1File(uint32_t particleCount, const std::vector<std::vector<Indexed>> &frames) {
    std::vector<Bytes> children{head(particleCount, 1)};
    for (const auto &f : frames) children.push_back(indexedFrame(f));
    return group("FORM", "QMFD", children);
}

Bytes countingFile(uint32_t particleCount, uint32_t frameCount) {
    std::vector<Bytes> children{head(particleCount, 0)};
    std::vector<Particle> frame(particleCount);
    for (uint32_t f = 0; f < frameCount; ++f) {
        for (uint32_t i = 0; i < particleCount; ++i) frame[i] = {float(f), float(i), 0.0f, 0xFF0000FFu, 1};
        children.push_back(fullFrame(frame));
    }
    return group("FORM", "QMFD", children);
}

Bytes operator+(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TempDir::TempDir() {
    // Shared by every TempDir in the process, so names differ even if the random part repeats.
    static std::atomic<unsigned> serial{0};
    std::random_device rd;
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto p = base / ("qmftest-" + std::to_string(rd()) + "-" + std::to_string(serial++));
        // Returns false when the folder already exists, and the loop then tries another name;
        // other errors throw.
        if (std::filesystem::create_directory(p)) {
            root_ = p.string();
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

std::string TempDir::path(const std::string &name) const { return (std::filesystem::path(root_) / name).string(); }

void writeFile(const std::string &path, const Bytes &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    // Closing flushes first, so the check below also catches a write that fails late.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string TempDir::write(const std::string &name, const Bytes &bytes) const {
    const std::string p = path(name);
    writeFile(p, bytes);
    return p;
}

void shiftModificationTime(const std::string &path, int seconds) {
    const auto t = std::filesystem::last_write_time(path);
    std::filesystem::last_write_time(path, t + std::chrono::seconds(seconds));
}

}  // namespace qmftest
