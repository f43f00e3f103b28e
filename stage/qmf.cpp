/*
 * Reads and writes motion files: one FORM with a HEAD chunk giving particle count and layout, then
 * a FRAM chunk per frame. Layout 0 stores every particle in order; layout 1 puts a two-byte index
 * before each record and, after the first frame, writes only records that changed. parseQmf
 * therefore lays each FRAM over the frame before it to get full frames back. checkQmfLimits
 * belongs before encodeQmf, which narrows sizes to 32 bits and indices to 16.
 */
#include "stage/qmf.h"

#include "stage/error.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace stage {

namespace {

void put32(std::vector<uint8_t> &o, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) o.push_back(static_cast<uint8_t>(v >> s));
}
// Copies the bit pattern, so the value survives a round trip exactly; getFloat reverses it.
void putFloat(std::vector<uint8_t> &o, float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    put32(o, b);
}
uint32_t get32(const std::vector<uint8_t> &b, size_t p) {
    return static_cast<uint32_t>(b[p]) << 24 | static_cast<uint32_t>(b[p + 1]) << 16 |
        static_cast<uint32_t>(b[p + 2]) << 8 | b[p + 3];
}
float getFloat(const std::vector<uint8_t> &b, size_t p) {
    uint32_t v = get32(b, p);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}
// The size written is that of the data alone; the pad byte that keeps chunks at even offsets is
// not counted in it.
void chunk(std::vector<uint8_t> &o, const char *id, const std::vector<uint8_t> &data) {
    o.insert(o.end(), id, id + 4);
    put32(o, static_cast<uint32_t>(data.size()));
    o.insert(o.end(), data.begin(), data.end());
    if (data.size() % 2) o.push_back(0);
}

}  // namespace

// Each entry of `frames` must hold at least particleCount records, since the loop indexes them by
// particle.
std::vector<uint8_t> encodeQmf(const QmfFile &f) {
    std::vector<uint8_t> body{'Q', 'M', 'F', 'D'};
    std::vector<uint8_t> head;
    put32(head, f.particleCount);
    head.push_back(static_cast<uint8_t>(f.layout));
    head.push_back(0);
    chunk(body, "HEAD", head);
    for (size_t k = 0; k < f.frames.size(); ++k) {
        std::vector<uint8_t> d;
        for (uint32_t i = 0; i < f.particleCount; ++i) {
            const QmfRecord &r = f.frames[k][i];
            if (f.layout == 1) {
                // The reader keeps the previous frame's record for a particle left out here. Frame
                // 0 has none before it and is written whole.
                if (k > 0 && r == f.frames[k - 1][i]) continue;
                d.push_back(static_cast<uint8_t>(i >> 8));
                d.push_back(static_cast<uint8_t>(i));
            }
            putFloat(d, r.x);
            putFloat(d, r.y);
            putFloat(d, r.z);
            put32(d, r.color);
            d.push_back(r.flags);
        }
        chunk(body, "FRAM", d);
    }
    std::vector<uint8_t> out{'F', 'O', 'R', 'M'};
    put32(out, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Works out the sizes encodeQmf would produce without building them, so its skip rule and record
// sizes must stay in step with the encoder.
void checkQmfLimits(const QmfFile &f, const std::string &name) {
    if (f.layout == 1 && f.particleCount > 65536)
        throw StageError(name + ": layout 1 names particles 0 to 65535, the file would hold " +
                         std::to_string(f.particleCount) + "; layout 0 holds any number");
    const uint64_t limit = 0xFFFFFFFFu;
    // The QMFD type, the HEAD chunk's header and its six data bytes.
    uint64_t form = 4 + 8 + 6;
    for (size_t k = 0; k < f.frames.size(); ++k) {
        uint64_t records = f.particleCount;
        if (f.layout == 1 && k > 0) {
            records = 0;
            for (uint32_t i = 0; i < f.particleCount; ++i) records += !(f.frames[k][i] == f.frames[k - 1][i]);
        }
        // A record is 17 bytes: three floats, a colour and a flag byte; layout 1 adds two for the
        // index. Three particles in layout 0 make 51 bytes, which add 8 + 51 + 1 = 60 to the form.
        const uint64_t size = records * (f.layout == 1 ? 19 : 17);
        if (size > limit)
            throw StageError(name + ": frame " + std::to_string(k) + " would need a FRAM chunk of " +
                             std::to_string(size) + " bytes, more than its 32-bit size holds");
        form += 8 + size + size % 2;
    }
    if (form > limit)
        throw StageError(name + ": " + std::to_string(f.frames.size()) + " frames of " +
                         std::to_string(f.particleCount) + " particles need " + std::to_string(form) +
                         " bytes, more than the FORM's 32-bit size holds");
}

// With keepFrames false the chunks are still checked and recordsInFrame filled, but no frame is
// stored and maxRecords is not applied.
QmfFile parseQmf(const std::vector<uint8_t> &b, const std::string &name, bool keepFrames, size_t maxRecords) {
    // Throws in every case; the QmfFile return type only lets callers write `return fail(...)`.
    auto fail = [&](size_t at, const std::string &what) -> QmfFile {
        throw StageError(name + ": offset " + std::to_string(at) + ": " + what);
    };
    if (b.size() < 12 || std::memcmp(b.data(), "FORM", 4) != 0 || std::memcmp(b.data() + 8, "QMFD", 4) != 0)
        throw StageError(name + ": not a QMF file (no FORM of type QMFD at offset 0)");
    uint32_t formSize = get32(b, 4);
    // Bytes after the form are allowed and ignored. The size test above ensures that the
    // subtraction cannot wrap.
    if (formSize < 4 || formSize > b.size() - 8)
        return fail(4,
                    "FORM holds " + std::to_string(formSize) + " bytes, the file has " + std::to_string(b.size() - 8));
    size_t end = 8 + formSize, pos = 12;
    QmfFile f;
    bool head = false;
    std::vector<QmfRecord> frame;  // the current full frame, kept from one FRAM to the next
    size_t frames = 0;
    while (pos < end) {
        if (end - pos < 8) return fail(pos, "chunk header cut short");
        std::string id(b.begin() + static_cast<long>(pos), b.begin() + static_cast<long>(pos + 4));
        uint32_t size = get32(b, pos + 4);
        size_t data = pos + 8;
        if (size > end - data)
            return fail(pos,
                        id + " chunk holds " + std::to_string(size) + " bytes, only " + std::to_string(end - data) +
                            " are left");
        if (id == "HEAD") {
            // One header for the whole file: the frames read so far hold its particle count.
            if (head) return fail(pos, "a second HEAD chunk; a QMF file has one, before its frames");
            if (size != 6) return fail(pos, "HEAD chunk holds " + std::to_string(size) + " bytes, expected 6");
            f.particleCount = get32(b, data);
            f.layout = b[data + 4];
            if (f.layout > 1) return fail(pos, "layout " + std::to_string(f.layout) + " is neither 0 nor 1");
            head = true;
        } else if (id == "FRAM") {
            if (!head) return fail(pos, "FRAM chunk before HEAD");
            // Sizes are checked before anything is allocated for the frame.
            if (f.layout == 0 && size != 17ull * f.particleCount)
                return fail(pos,
                            "FRAM chunk holds " + std::to_string(size) + " bytes, expected " +
                                std::to_string(f.particleCount) + " x 17 = " + std::to_string(17ull * f.particleCount));
            ++frames;
            // Counts full frames, not stored records, because a tiny layout 1 chunk still costs a
            // whole frame in memory. Multiplying as doubles avoids integer overflow.
            if (keepFrames && static_cast<double>(frames) * f.particleCount > static_cast<double>(maxRecords))
                throw StageError(name + ": " + std::to_string(f.particleCount) + " particles in " +
                                 std::to_string(frames) + " frames or more, more records than stage keeps in memory (" +
                                 std::to_string(maxRecords) + ")");
            if (keepFrames && frame.empty()) frame.resize(f.particleCount);
            uint32_t n = f.layout == 0 ? f.particleCount : size / 19;
            for (uint32_t k = 0; k < n; ++k) {
                // `p` points at the x coordinate, past the index in layout 1: record 2 has its
                // index at data + 38 and x at data + 40.
                size_t p = f.layout == 0 ? data + 17ull * k : data + 19ull * k + 2;
                uint32_t index = f.layout == 0 ? k : static_cast<uint32_t>(b[p - 2] << 8 | b[p - 1]);
                // Only layout 1 can get here, as k stays below the count in layout 0; hence the
                // offset p - 2, where the index stands.
                if (index >= f.particleCount)
                    return fail(p - 2,
                                "record names particle " + std::to_string(index) + ", the file has " +
                                    std::to_string(f.particleCount));
                if (keepFrames)
                    frame[index] = {getFloat(b, p), getFloat(b, p + 4), getFloat(b, p + 8), get32(b, p + 12),
                                    b[p + 16]};
            }
            f.recordsInFrame.push_back(n);
            // Stores a copy, so `frame` can go on collecting changes.
            if (keepFrames) f.frames.push_back(frame);
        } else if (size > 0) {
            // An unknown chunk is skipped only when it is empty.
            return fail(pos, "unexpected " + id + " chunk in the form");
        }
        // Steps over the pad byte. If the last chunk's pad lies outside the form, pos passes `end`
        // by one and the loop still stops.
        pos = data + size + (size % 2);
    }
    return f;
}

}  // namespace stage
