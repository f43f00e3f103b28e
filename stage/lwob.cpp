// LWOB: FORM of type LWOB holding chunks of a 4-character ID and a 32-bit big-endian length,
// padded to even length; SURF holds sub-chunks with 16-bit lengths.
#include "stage/lwob.h"

#include "stage/error.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace stage {

namespace {

// Turns the bytes of an LWOB object file into an LwobObject and back, and answers questions about
// its surfaces. parseLwob walks the chunks with Cursors, whose reads check no bounds: the code
// compares left() or a chunk size with what it needs before it reads. Each chunk leaves an entry
// in layout, which carries data only when the chunk is not interpreted; the rest goes into the
// object's fields. encodeLwob replays layout in order and fills the interpreted chunks from those
// fields, so edits to the fields reach the file while the chunk order stays. The shader, colour
// and transparency functions work on the sub-chunks of one surface.
struct Cursor {
    // Held by reference, so the byte vector must outlive the cursor. pos and end are offsets into
    // the whole file, not into a chunk, which lets error messages print pos as it is.
    const std::vector<uint8_t> &bytes;
    size_t pos;
    size_t end;
    uint8_t u8() { return bytes[pos++]; }
    uint16_t u16() {
        uint16_t v = static_cast<uint16_t>(bytes[pos] << 8 | bytes[pos + 1]);
        pos += 2;
        return v;
    }
    // Each high byte is widened to uint32_t before its shift: a plain byte would be promoted to
    // int, and shifting it by 24 could run into the sign bit.
    uint32_t u32() {
        uint32_t v = static_cast<uint32_t>(bytes[pos]) << 24 | static_cast<uint32_t>(bytes[pos + 1]) << 16 |
            static_cast<uint32_t>(bytes[pos + 2]) << 8 | bytes[pos + 3];
        pos += 4;
        return v;
    }
    // The subtraction is unsigned, so pos must never pass end, or the result would wrap to a huge
    // number and the length checks would let reads through.
    size_t left() const { return end - pos; }
};

// Needs four readable bytes at pos; callers check that first. Bytes outside printable ASCII become
// '?', as the id also ends up in error messages.
std::string idAt(const std::vector<uint8_t> &b, size_t pos) {
    std::string id;
    for (size_t i = 0; i < 4; ++i) {
        char c = static_cast<char>(b[pos + i]);
        id += (c >= 32 && c < 127) ? c : '?';
    }
    return id;
}

[[noreturn]] void fail(const std::string &name, const std::string &chunk, size_t offset, const std::string &what) {
    throw StageError(name + ": " + chunk + " chunk at offset " + std::to_string(offset) + ": " + what);
}

// Writes the low 16 bits, high byte first, so a count or length has to be 65535 or less to be
// stored whole.
void put16(std::vector<uint8_t> &o, uint32_t v) {
    o.push_back(static_cast<uint8_t>(v >> 8));
    o.push_back(static_cast<uint8_t>(v));
}
void put32(std::vector<uint8_t> &o, uint32_t v) {
    put16(o, v >> 16);
    put16(o, v & 0xffff);
}
void putId(std::vector<uint8_t> &o, const std::string &id) {
    for (size_t i = 0; i < 4; ++i) o.push_back(i < id.size() ? static_cast<uint8_t>(id[i]) : ' ');
}
// The terminating NUL counts towards the even length: "abc" takes 4 bytes with no pad, "ab" takes
// 3 and gets a second zero. readName undoes this.
void putName(std::vector<uint8_t> &o, const std::string &name) {
    o.insert(o.end(), name.begin(), name.end());
    o.push_back(0);
    if ((name.size() + 1) % 2) o.push_back(0);
}

// A NUL-terminated name padded to even length, read within [pos, end).
std::string readName(Cursor &c, const std::string &file, const std::string &chunk, size_t chunkOffset) {
    size_t start = c.pos;
    while (c.pos < c.end && c.bytes[c.pos] != 0) ++c.pos;
    if (c.pos >= c.end)
        fail(file, chunk, chunkOffset, "name at offset " + std::to_string(start) + " has no terminating NUL");
    std::string name(c.bytes.begin() + static_cast<long>(start), c.bytes.begin() + static_cast<long>(c.pos));
    ++c.pos;
    // Evenness is counted from the start of the name, not from the start of the file. A pad byte
    // missing at the very end of the chunk is accepted.
    if ((c.pos - start) % 2 && c.pos < c.end) ++c.pos;
    return name;
}

// Reads one polygon and, through a single level of recursion, its detail polygons. Those are read
// with detail set, and then a negative surface number does not announce a further list.
void readPolygon(Cursor &c, LwobPolygon &p, size_t points, const std::string &file, size_t chunkOffset, size_t number,
                 bool detail) {
    const char *what = detail ? "detail polygon " : "polygon ";
    size_t at = c.pos;
    if (c.left() < 2)
        fail(file, "POLS", chunkOffset,
             std::string(what) + std::to_string(number) + " at offset " + std::to_string(at) + " is cut short");
    uint16_t count = c.u16();
    // Covers the whole point list and the surface number at once, so the reads up to the surface
    // need no check of their own. With count 3 that is 2 * 3 + 2 = 8 bytes.
    if (c.left() < 2u * count + 2u)
        fail(file, "POLS", chunkOffset,
             std::string(what) + std::to_string(number) + " at offset " + std::to_string(at) + " lists " +
                 std::to_string(count) + " points but the chunk ends first");
    p.points.resize(count);
    for (uint16_t i = 0; i < count; ++i) {
        p.points[i] = c.u16();
        // Indices count from 0 and are checked against the points already loaded, which is why
        // parseLwob insists on PNTS before POLS.
        if (p.points[i] >= points)
            fail(file, "POLS", chunkOffset,
                 std::string(what) + std::to_string(number) + " names point " + std::to_string(p.points[i]) +
                     ", the object has " + std::to_string(points));
    }
    // The sign is a flag and the magnitude is the surface number: 0xFFFD reads as -3, meaning
    // surface 3 followed by a detail count and that many detail polygons.
    int16_t surface = static_cast<int16_t>(c.u16());
    if (surface < 0 && !detail) {
        p.surface = -surface;
        if (c.left() < 2)
            fail(file, "POLS", chunkOffset, "polygon " + std::to_string(number) + " lacks its detail count");
        uint16_t details = c.u16();
        p.details.resize(details);
        for (uint16_t d = 0; d < details; ++d) readPolygon(c, p.details[d], points, file, chunkOffset, d, true);
    } else {
        p.surface = surface < 0 ? -surface : surface;
    }
}

// The mirror of readPolygon: the surface number is negated only when a detail list follows, so
// surface 2 with details is written as 0xFFFE. Details nested inside a detail polygon are not
// written, since the reader would not look for them.
void encodePolygon(std::vector<uint8_t> &o, const LwobPolygon &p, bool detail) {
    put16(o, static_cast<uint32_t>(p.points.size()));
    for (uint16_t i : p.points) put16(o, i);
    if (!detail && !p.details.empty()) {
        put16(o, static_cast<uint16_t>(static_cast<int16_t>(-p.surface)));
        put16(o, static_cast<uint32_t>(p.details.size()));
        for (const LwobPolygon &d : p.details) encodePolygon(o, d, true);
    } else {
        put16(o, static_cast<uint16_t>(static_cast<int16_t>(p.surface)));
    }
}

}  // namespace

bool looksLikeLwob(const std::vector<uint8_t> &b) {
    // The size test comes first because memcmp reads up to offset 12. Bytes 4 to 7 hold the FORM
    // size, which is left to parseLwob.
    return b.size() >= 12 && std::memcmp(b.data(), "FORM", 4) == 0 && std::memcmp(b.data() + 8, "LWOB", 4) == 0;
}

LwobObject parseLwob(const std::vector<uint8_t> &bytes, const std::string &name) {
    if (bytes.size() < 12)
        throw StageError(name + ": " + std::to_string(bytes.size()) + " bytes, too short for an object file");
    if (!looksLikeLwob(bytes)) throw StageError(name + ": not an LWOB object file (no FORM of type LWOB at offset 0)");
    Cursor top{bytes, 4, bytes.size()};
    uint32_t formSize = top.u32();
    // The size counts from offset 8, so it includes the 4 bytes of "LWOB" and cannot be less than
    // 4. The subtraction cannot wrap, as at least 12 bytes are known to be there.
    if (formSize < 4 || formSize > bytes.size() - 8)
        fail(name, "FORM", 0,
             "holds " + std::to_string(formSize) + " bytes, the file has " + std::to_string(bytes.size() - 8) +
                 " after its header");
    // In a file of 100 bytes a FORM size of 92 ends at 100. Bytes beyond this end are ignored.
    size_t end = 8 + formSize;
    size_t pos = 12;
    LwobObject obj;
    bool havePoints = false;
    while (pos < end) {
        if (end - pos < 8) fail(name, "FORM", 0, "ends inside a chunk header at offset " + std::to_string(pos));
        std::string id = idAt(bytes, pos);
        Cursor hc{bytes, pos + 4, end};
        uint32_t size = hc.u32();
        size_t data = pos + 8;
        // Compared with the room left rather than by adding size to data, so that a huge size
        // cannot overflow the sum.
        if (size > end - data)
            fail(name, id, pos,
                 "holds " + std::to_string(size) + " bytes, only " + std::to_string(end - data) +
                     " are left in the FORM");
        Cursor c{bytes, data, data + size};
        // One of each: a second PNTS would leave earlier polygons naming points that are gone.
        if (id == "PNTS" || id == "POLS" || id == "SRFS")
            for (const LwobChunk &seen : obj.layout)
                if (seen.id == id) fail(name, id, pos, "is the second " + id + " chunk; an object holds one");
        if (id == "PNTS") {
            if (size % 12) fail(name, id, pos, "holds " + std::to_string(size) + " bytes, not a multiple of 12");
            obj.points.resize(size / 12);
            for (auto &p : obj.points)
                for (float &v : p) {
                    uint32_t bits = c.u32();
                    // The bits are copied because the file stores the float's bit pattern; a cast
                    // would convert the integer's value instead.
                    std::memcpy(&v, &bits, 4);
                }
            havePoints = true;
        } else if (id == "POLS") {
            // A flag rather than a test for an empty points vector: a PNTS chunk of zero bytes is
            // valid and still counts as seen.
            if (!havePoints) fail(name, id, pos, "comes before any PNTS chunk");
            size_t number = 0;
            // A polygon takes 6 bytes at the least: room asked for once, not grown again and again.
            obj.polygons.reserve(obj.polygons.size() + c.left() / 6);
            while (c.left() > 0) {
                LwobPolygon p;
                readPolygon(c, p, obj.points.size(), name, pos, number++, false);
                obj.polygons.push_back(std::move(p));
            }
        } else if (id == "SRFS") {
            obj.surfaceNames.clear();
            while (c.left() > 0) obj.surfaceNames.push_back(readName(c, name, id, pos));
        } else if (id == "SURF") {
            LwobSurface s;
            s.name = readName(c, name, id, pos);
            while (c.left() > 0) {
                size_t at = c.pos;
                // Four bytes of id and two of length.
                if (c.left() < 6)
                    fail(name, id, pos, "sub-chunk header at offset " + std::to_string(at) + " is cut short");
                LwobSubChunk sub;
                sub.id = idAt(bytes, c.pos);
                c.pos += 4;
                uint16_t len = c.u16();
                if (len > c.left())
                    fail(name, id, pos,
                         "sub-chunk " + sub.id + " at offset " + std::to_string(at) + " holds " + std::to_string(len) +
                             " bytes, only " + std::to_string(c.left()) + " are left");
                sub.data.assign(bytes.begin() + static_cast<long>(c.pos),
                                bytes.begin() + static_cast<long>(c.pos + len));
                c.pos += len;
                // The pad byte is not part of len. As with names, it may be absent when the
                // sub-chunk is the last one.
                if (len % 2 && c.left() > 0) ++c.pos;
                s.chunks.push_back(std::move(sub));
            }
            obj.surfaces.push_back(std::move(s));
        } else {
            // Chunks not interpreted here are copied whole, so encodeLwob can write them back in
            // place.
            obj.layout.push_back({id,
                                  std::vector<uint8_t>(bytes.begin() + static_cast<long>(data),
                                                       bytes.begin() + static_cast<long>(data + size))});
            pos = data + size + (size % 2);
            continue;
        }
        // Data stays empty because the contents now live in the object's fields. A SURF entry only
        // marks a place; the nth one stands for the nth element of surfaces.
        obj.layout.push_back({id, {}});
        // Chunks start at even distances: 5 bytes at offset 20 put the next header at 26. If the
        // final pad is missing, pos ends one past end and the loop stops.
        pos = data + size + (size % 2);
    }
    // Surface numbers are checked only after the last chunk, since SRFS may follow POLS. Without
    // any surface names only the lower bound of 1 can be tested.
    for (size_t i = 0; i < obj.polygons.size(); ++i) {
        auto check = [&](const LwobPolygon &p) {
            if (p.surface < 1 ||
                (!obj.surfaceNames.empty() && static_cast<size_t>(p.surface) > obj.surfaceNames.size()))
                fail(name, "POLS", 12,
                     "polygon " + std::to_string(i) + " has surface " + std::to_string(p.surface) +
                         ", the object names " + std::to_string(obj.surfaceNames.size()));
        };
        check(obj.polygons[i]);
        for (const LwobPolygon &d : obj.polygons[i].details) check(d);
    }
    return obj;
}

std::vector<uint8_t> readBytes(const std::filesystem::path &file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw StageError(file.string() + ": cannot open the file: " + systemReason());
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

LwobObject readLwob(const std::filesystem::path &file) { return parseLwob(readBytes(file), file.string()); }

std::vector<uint8_t> encodeLwob(const LwobObject &obj) {
    std::vector<uint8_t> body;
    putId(body, "LWOB");
    auto chunk = [&](const std::string &id, const std::vector<uint8_t> &data) {
        putId(body, id);
        // The stored size leaves out the pad byte added below, as the reader expects.
        put32(body, static_cast<uint32_t>(data.size()));
        body.insert(body.end(), data.begin(), data.end());
        if (data.size() % 2) body.push_back(0);
    };
    std::vector<LwobChunk> layout = obj.layout;
    // An object built in memory has no layout. PNTS has to stand before POLS here, or parseLwob
    // would refuse the result.
    if (layout.empty()) layout = {{"PNTS", {}}, {"SRFS", {}}, {"POLS", {}}};
    size_t surf = 0;
    for (const LwobChunk &c : layout) {
        std::vector<uint8_t> d;
        if (c.id == "PNTS") {
            for (const auto &p : obj.points)
                for (float v : p) {
                    uint32_t bits;
                    std::memcpy(&bits, &v, 4);
                    put32(d, bits);
                }
        } else if (c.id == "POLS") {
            for (const LwobPolygon &p : obj.polygons) encodePolygon(d, p, false);
        } else if (c.id == "SRFS") {
            for (const std::string &n : obj.surfaceNames) putName(d, n);
        } else if (c.id == "SURF") {
            // Fewer surfaces than SURF entries: the entries left over are dropped. Surfaces fill
            // the entries by order, so erasing one moves the later ones up a place.
            if (surf >= obj.surfaces.size()) continue;
            const LwobSurface &s = obj.surfaces[surf++];
            putName(d, s.name);
            for (const LwobSubChunk &sub : s.chunks) {
                putId(d, sub.id);
                put16(d, static_cast<uint32_t>(sub.data.size()));
                d.insert(d.end(), sub.data.begin(), sub.data.end());
                if (sub.data.size() % 2) d.push_back(0);
            }
        } else {
            d = c.data;
        }
        chunk(c.id, d);
    }
    // Surfaces added after reading (or to an object built in memory) follow the listed chunks.
    for (; surf < obj.surfaces.size(); ++surf) {
        std::vector<uint8_t> d;
        putName(d, obj.surfaces[surf].name);
        for (const LwobSubChunk &sub : obj.surfaces[surf].chunks) {
            putId(d, sub.id);
            put16(d, static_cast<uint32_t>(sub.data.size()));
            d.insert(d.end(), sub.data.begin(), sub.data.end());
            if (sub.data.size() % 2) d.push_back(0);
        }
        chunk("SURF", d);
    }
    std::vector<uint8_t> file;
    putId(file, "FORM");
    // body already begins with "LWOB", so its size is exactly what the FORM header has to hold.
    put32(file, static_cast<uint32_t>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

void writeBytes(const std::filesystem::path &file, const std::vector<uint8_t> &bytes, const std::string &what) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closed before the test so that an error while flushing the buffer is noticed too. A failed
    // open also leaves the stream in a failed state and is reported here.
    out.close();
    if (!out) throw StageError(file.string() + ": cannot write the " + what + ": " + systemReason());
}

void writeLwob(const std::filesystem::path &file, const LwobObject &object) {
    writeBytes(file, encodeLwob(object), "object file");
}

// The indices returned point into s.chunks and hold only until a sub-chunk is inserted or removed.
std::vector<SurfaceShader> surfaceShaders(const LwobSurface &s) {
    std::vector<SurfaceShader> out;
    for (size_t i = 0; i < s.chunks.size(); ++i) {
        if (s.chunks[i].id != "SHDR") continue;
        SurfaceShader sh;
        const auto &d = s.chunks[i].data;
        // The name ends at the first NUL, or at the end of the data when there is none, which
        // drops the pad byte as well.
        sh.server.assign(d.begin(), std::find(d.begin(), d.end(), uint8_t{0}));
        sh.shdrChunk = static_cast<int>(i);
        if (i + 1 < s.chunks.size() && s.chunks[i + 1].id == "SDAT") sh.sdatChunk = static_cast<int>(i + 1);
        out.push_back(sh);
    }
    return out;
}

// With no SDAT the insertion shifts all later sub-chunks by one, and sh itself still says -1. Call
// surfaceShaders again before using any SurfaceShader taken earlier from this surface.
void setShaderData(LwobSurface &s, const SurfaceShader &sh, std::vector<uint8_t> data) {
    if (sh.sdatChunk >= 0) {
        s.chunks[static_cast<size_t>(sh.sdatChunk)].data = std::move(data);
        return;
    }
    s.chunks.insert(s.chunks.begin() + sh.shdrChunk + 1, LwobSubChunk{"SDAT", std::move(data)});
}

int polygonSurface(const LwobObject &g, const LwobPolygon &poly) {
    // A surface number of 0 wraps to the largest size_t, fails both range tests below and gives
    // -1.
    const size_t surfIndex = static_cast<size_t>(poly.surface - 1);
    int found = -1;
    if (surfIndex < g.surfaceNames.size()) {
        // The search does not stop at a match, so of several SURF chunks with the same name the
        // last one counts.
        for (size_t k = 0; k < g.surfaces.size(); ++k)
            if (g.surfaces[k].name == g.surfaceNames[surfIndex]) found = static_cast<int>(k);
    } else if (surfIndex < g.surfaces.size()) {
        found = static_cast<int>(surfIndex);
    }
    return found;
}

// A null surface, or one without a COLR of at least 3 bytes, gives the grey. Otherwise the first
// such COLR decides, its bytes 0 to 255 scaled to 0 to 1.
std::array<double, 3> surfaceColor(const LwobSurface *s) {
    if (s)
        for (const LwobSubChunk &c : s->chunks)
            if (c.id == "COLR" && c.data.size() >= 3) return {c.data[0] / 255.0, c.data[1] / 255.0, c.data[2] / 255.0};
    return {0.78, 0.78, 0.78};
}

double surfaceTransparency(const LwobSurface *s) {
    if (s)
        for (const LwobSubChunk &c : s->chunks)
            if (c.id == "TRAN" && c.data.size() >= 2) return ((c.data[0] << 8) | c.data[1]) / 256.0;
    return 0.0;
}

}  // namespace stage
