/*
 * Reads and writes PLY meshes and converts them to and from LWOB objects. parsePly turns the text
 * header into a list of elements and properties, then walks the body in that order with a
 * BodyReader, keeping vertex positions, vertex colours and one face list and reading past the
 * rest. encodePly writes a PlyMesh as little-endian binary. plyFromLwob spreads polygon colours,
 * such as surfaceColors gives, onto the points by averaging; lwobFromPly goes the other way with
 * one surface in the mean colour. While parsing, counts are checked against the bytes left before
 * memory is taken for them.
 */
#include "stage/ply.h"

#include "stage/bytes.h"
#include "stage/error.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

namespace stage {

namespace {

enum class Encoding { Ascii, LittleEndian, BigEndian };

// In an ASCII body the size and the sign go unused, since numbers are read there as text.
struct PlyType {
    int size = 0;  // bytes in binary files
    bool isFloat = false, isSigned = false;
};

// Both spellings of a type give the same result. An unknown name gives nullopt, which parsePly
// turns into a header error.
std::optional<PlyType> typeNamed(const std::string &t) {
    if (t == "char" || t == "int8") return PlyType{1, false, true};
    if (t == "uchar" || t == "uint8") return PlyType{1, false, false};
    if (t == "short" || t == "int16") return PlyType{2, false, true};
    if (t == "ushort" || t == "uint16") return PlyType{2, false, false};
    if (t == "int" || t == "int32") return PlyType{4, false, true};
    if (t == "uint" || t == "uint32") return PlyType{4, false, false};
    if (t == "float" || t == "float32") return PlyType{4, true, true};
    if (t == "double" || t == "float64") return PlyType{8, true, true};
    return std::nullopt;
}

struct Property {
    std::string name;
    PlyType type;
    bool list = false;
    PlyType countType;  // lists only
};

struct Element {
    std::string name;
    uint64_t count = 0;
    std::vector<Property> properties;
    // Gives the first property of that name, or -1. parsePly uses the number to index both the
    // properties and the record's scalars.
    int index(const std::string &n) const {
        for (size_t i = 0; i < properties.size(); ++i)
            if (properties[i].name == n) return static_cast<int>(i);
        return -1;
    }
};

// Runs of blanks count as one separator and blanks at either end add nothing, so a blank line
// gives an empty list.
std::vector<std::string> words(const std::string &line) {
    std::vector<std::string> w;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) w.push_back(line.substr(start, i - start));
    }
    return w;
}

// Reads the body's values one at a time, as doubles: every PLY type fits one exactly.
class BodyReader {
public:
    // The buffer and the name are held by reference and must outlive the reader. `pos` is the
    // first byte after the header and must not lie beyond the end of b.
    BodyReader(const std::vector<uint8_t> &b, size_t pos, Encoding e, const std::string &name)
        : b_(b), pos_(pos), enc_(e), name_(name) {}
    // pos_ moves only after a check against the size, so it stays within the buffer and the
    // subtraction cannot wrap.
    size_t left() const { return b_.size() - pos_; }
    double value(const PlyType &t, const Element &el, uint64_t record) {
        if (enc_ == Encoding::Ascii) return token(el, record);
        if (left() < static_cast<size_t>(t.size)) fail(el, record, "the file ends inside the record");
        // Bytes are placed by shifting, so the result does not depend on the machine's byte order.
        // The bytes 01 02 of a two-byte type give 513 as little-endian and 258 as big-endian.
        uint64_t bits = 0;
        for (int i = 0; i < t.size; ++i) {
            const int shift = enc_ == Encoding::LittleEndian ? 8 * i : 8 * (t.size - 1 - i);
            bits |= static_cast<uint64_t>(b_[pos_ + static_cast<size_t>(i)]) << shift;
        }
        pos_ += static_cast<size_t>(t.size);
        if (t.isFloat) {
            if (t.size == 4) return bitsFloat(static_cast<uint32_t>(bits));
            double d;
            std::memcpy(&d, &bits, 8);
            return d;
        }
        if (!t.isSigned) return static_cast<double>(bits);
        // Two's complement for the types of 1, 2 and 4 bytes: with the top bit set, 2 to the power
        // of the width is subtracted. The int8 byte FE is 254, and 254 - 256 = -2.
        const uint64_t sign = uint64_t{1} << (8 * t.size - 1);
        return (bits & sign) ? static_cast<double>(static_cast<int64_t>(bits) - static_cast<int64_t>(sign << 1))
                             : static_cast<double>(bits);
    }
    [[noreturn]] void fail(const Element &el, uint64_t record, const std::string &what) const {
        throw StageError(name_ + ": element " + el.name + ", record " + std::to_string(record) + " at offset " +
                         std::to_string(pos_) + ": " + what);
    }

private:
    // Line ends are blanks like the others, so an ASCII record may run over several lines or share
    // one.
    double token(const Element &el, uint64_t record) {
        auto space = [](uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
        while (pos_ < b_.size() && space(b_[pos_])) ++pos_;
        size_t start = pos_;
        while (pos_ < b_.size() && !space(b_[pos_])) ++pos_;
        if (start == pos_) fail(el, record, "the file ends inside the record");
        const char *first = reinterpret_cast<const char *>(b_.data() + start);
        const char *last = reinterpret_cast<const char *>(b_.data() + pos_);
        double v = 0;
        auto [end, ec] = std::from_chars(first, last, v);
        // The token must be used up: 12abc parses as 12 but leaves text over and is refused. The
        // message quotes at most 20 characters of it.
        if (ec != std::errc() || end != last)
            fail(el, record,
                 "\"" + std::string(first, std::min<size_t>(static_cast<size_t>(last - first), 20)) +
                     "\" is not a number");
        return v;
    }
    const std::vector<uint8_t> &b_;
    size_t pos_;
    Encoding enc_;
    const std::string &name_;
};

// NaN fails both comparisons and is passed on as NaN.
float toFloat(double v) {
    // Out-of-range values become infinities: a double beyond float's range has no float to round to.
    if (v > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
    if (v < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

// Float channels run from 0 to 1 and are scaled, integer channels are taken as they stand: float
// 0.5 is 127.5 and rounds to 128, uchar 128 stays 128. Values outside the byte's range are held at
// its ends.
uint8_t colorByte(double v, const PlyType &t) {
    if (t.isFloat) v *= 255.0;
    if (!(v > 0)) return 0;  // also NaN
    if (v >= 255) return 255;
    return static_cast<uint8_t>(std::lround(v));
}

// Clamped before rounding so that the cast cannot overflow: 0.78 gives 198.9, stored as 199.
uint8_t unitByte(double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

std::string number(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.9g", v);
    return b;
}

// NaN fails the first comparison. What passes converts to uint32_t without loss, which the list
// counts and vertex indexes rely on.
bool isIndex(double v) { return v >= 0 && v <= 4294967295.0 && v == std::floor(v); }

void putText(std::vector<uint8_t> &o, const std::string &s) { o.insert(o.end(), s.begin(), s.end()); }

}  // namespace

// The line end after the three letters is part of the test, so text that merely begins with them
// is refused.
bool looksLikePly(const std::vector<uint8_t> &b) {
    return b.size() >= 4 && b[0] == 'p' && b[1] == 'l' && b[2] == 'y' && (b[3] == '\n' || b[3] == '\r');
}

std::vector<uint8_t> encodePly(const PlyMesh &m) {
    // The header declares one count type for the whole face list, so the largest face decides it.
    // Up to 255 corners a triangle takes 1 + 12 bytes; a single face of 256 turns each count into
    // a 4-byte int, and the triangle takes 16.
    size_t widest = 0;
    for (const auto &f : m.faces) widest = std::max(widest, f.size());
    // Colours, when there are any, must hold an entry per vertex, as they are indexed with the
    // vertex number below.
    const bool colors = !m.colors.empty();
    std::string h = "ply\nformat binary_little_endian 1.0\n";
    if (!m.comment.empty()) h += "comment " + m.comment + "\n";
    h += "element vertex " + std::to_string(m.vertices.size()) +
        "\nproperty float x\nproperty float y\nproperty float z\n";
    if (colors) h += "property uchar red\nproperty uchar green\nproperty uchar blue\nproperty uchar alpha\n";
    // A mesh with hasFaces set but no faces still declares a face element of count 0, so reading
    // it back restores the flag.
    if (m.hasFaces)
        h += "element face " + std::to_string(m.faces.size()) + "\nproperty list " + (widest <= 255 ? "uchar" : "int") +
            " int vertex_indices\n";
    h += "end_header\n";
    std::vector<uint8_t> o;
    putText(o, h);
    for (size_t i = 0; i < m.vertices.size(); ++i) {
        for (float v : m.vertices[i]) putLe32(o, floatBits(v));
        if (colors) o.insert(o.end(), m.colors[i].begin(), m.colors[i].end());
    }
    if (m.hasFaces)
        for (const auto &f : m.faces) {
            if (widest <= 255)
                o.push_back(static_cast<uint8_t>(f.size()));
            else
                putLe32(o, static_cast<uint32_t>(f.size()));
            for (uint32_t v : f) putLe32(o, v);
        }
    return o;
}

PlyMesh parsePly(const std::vector<uint8_t> &b, const std::string &name) {
    if (!looksLikePly(b)) throw StageError(name + ": not a PLY file (no \"ply\" line at offset 0)");
    std::optional<Encoding> encoding;
    std::vector<Element> elements;
    size_t pos = 0, lineNumber = 0;
    bool ended = false;
    while (!ended) {
        if (pos >= b.size()) throw StageError(name + ": the header has no end_header line");
        size_t end = pos;
        while (end < b.size() && b[end] != '\n') ++end;
        std::string line(b.begin() + static_cast<long>(pos), b.begin() + static_cast<long>(end));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A binary body starts right after the \n of end_header, so pos must step over exactly
        // that one byte. On a last line without \n it stops at the end of the buffer.
        pos = std::min(end + 1, b.size());
        ++lineNumber;
        auto bad = [&](const std::string &what) -> StageError {
            return StageError(name + ": header line " + std::to_string(lineNumber) + ": " + what);
        };
        std::vector<std::string> w = words(line);
        if (lineNumber == 1 || w.empty() || w[0] == "comment" || w[0] == "obj_info") continue;
        if (w[0] == "end_header") {
            ended = true;
        } else if (w[0] == "format") {
            if (w.size() != 3) throw bad("format needs an encoding and a version");
            if (w[2] != "1.0" && w[2] != "1") throw bad("format version " + w[2] + ", only 1.0 is known");
            if (w[1] == "ascii")
                encoding = Encoding::Ascii;
            else if (w[1] == "binary_little_endian")
                encoding = Encoding::LittleEndian;
            else if (w[1] == "binary_big_endian")
                encoding = Encoding::BigEndian;
            else
                throw bad("unknown encoding \"" + w[1] + "\"");
        } else if (w[0] == "element") {
            if (w.size() != 3) throw bad("element needs a name and a count");
            uint64_t count = 0;
            auto [e, ec] = std::from_chars(w[2].data(), w[2].data() + w[2].size(), count);
            // The whole word must be a number. Holding the count to 32 bits leaves the upper half
            // of 64 for the multiplication by the record size below.
            if (ec != std::errc() || e != w[2].data() + w[2].size() || count > 0xFFFFFFFFull)
                throw bad("element count \"" + w[2] + "\" is not a number from 0 to 4294967295");
            elements.push_back({w[1], count, {}});
        } else if (w[0] == "property") {
            // A property belongs to the element declared last before it.
            if (elements.empty()) throw bad("property before any element");
            Property p;
            if (w.size() >= 2 && w[1] == "list") {
                if (w.size() != 5) throw bad("a list property needs a count type, an item type and a name");
                auto c = typeNamed(w[2]), t = typeNamed(w[3]);
                // Signed count types are allowed; a negative count is caught when the record is
                // read.
                if (!c || c->isFloat) throw bad("list count type \"" + w[2] + "\" is not an integer type");
                if (!t) throw bad("unknown type \"" + w[3] + "\"");
                p = {w[4], *t, true, *c};
            } else {
                if (w.size() != 3) throw bad("a property needs a type and a name");
                auto t = typeNamed(w[1]);
                if (!t) throw bad("unknown type \"" + w[1] + "\"");
                p = {w[2], *t, false, {}};
            }
            elements.back().properties.push_back(p);
        } else {
            throw bad("unknown keyword \"" + w[0] + "\"");
        }
    }
    if (!encoding) throw StageError(name + ": the header has no format line");

    const Element *vertexEl = nullptr;
    // The search runs on to the end, so the last of several vertex elements is used. The pointer
    // stays good because the list no longer changes.
    for (const Element &e : elements)
        if (e.name == "vertex") vertexEl = &e;
    if (!vertexEl) throw StageError(name + ": the header declares no vertex element");
    // Fields are found by name, so their order and extra ones in between do not matter.
    const int ix = vertexEl->index("x"), iy = vertexEl->index("y"), iz = vertexEl->index("z");
    if (ix < 0 || iy < 0 || iz < 0)
        throw StageError(name + ": the vertex element lacks one of the properties x, y and z");
    const int channels[4] = {vertexEl->index("red"), vertexEl->index("green"), vertexEl->index("blue"),
                             vertexEl->index("alpha")};
    // Colour needs red, green and blue; alpha may be missing and then stays at 255.
    const bool hasColor = channels[0] >= 0 && channels[1] >= 0 && channels[2] >= 0;
    // A list leaves its place in scalars at 0, which would pass for a coordinate.
    for (int k : {ix, iy, iz})
        if (vertexEl->properties[static_cast<size_t>(k)].list)
            throw StageError(name + ": vertex property " + vertexEl->properties[static_cast<size_t>(k)].name +
                             " is a list");

    PlyMesh m;
    BodyReader in(b, pos, *encoding, name);
    std::vector<double> scalars;
    std::vector<double> listValues;
    // Elements follow one another without an index, so unneeded ones must be decoded too, to find
    // where the next begins.
    for (const Element &el : elements) {
        if (el.properties.empty()) continue;
        // The vertex element is told by address, since another may share its name. Of several face
        // elements the first with properties is taken.
        const bool isVertex = &el == vertexEl, isFace = el.name == "face" && !m.hasFaces;
        int faceList = -1;
        if (isFace) {
            faceList = el.index("vertex_indices");
            if (faceList < 0) faceList = el.index("vertex_index");
            if (faceList < 0 || !el.properties[static_cast<size_t>(faceList)].list)
                throw StageError(name + ": the face element has no vertex_indices list");
            m.hasFaces = true;
        }
        // Every record takes at least this many bytes: counts are checked before anything is kept.
        uint64_t least = 0;
        // A list counts with its count field alone, as it may be empty. Three floats and three
        // uchars make 15 bytes, so 1000 such vertices need at least 15000; in ASCII a value counts
        // as one byte.
        for (const Property &p : el.properties)
            least += *encoding == Encoding::Ascii ? 1 : static_cast<uint64_t>(p.list ? p.countType.size : p.type.size);
        if (el.count * least > in.left())
            throw StageError(name + ": element " + el.name + " holds " + std::to_string(el.count) +
                             " records of at least " + std::to_string(least) + " bytes, only " +
                             std::to_string(in.left()) + " are left");
        if (isVertex) {
            m.vertices.resize(el.count);
            if (hasColor) m.colors.assign(el.count, {0, 0, 0, 255});
        }
        if (isFace) m.faces.resize(el.count);
        scalars.assign(el.properties.size(), 0.0);
        for (uint64_t r = 0; r < el.count; ++r) {
            for (size_t k = 0; k < el.properties.size(); ++k) {
                const Property &p = el.properties[k];
                if (!p.list) {
                    scalars[k] = in.value(p.type, el, r);
                    continue;
                }
                const double n = in.value(p.countType, el, r);
                if (!isIndex(n)) in.fail(el, r, "list " + p.name + " has a count that is not a whole number");
                const uint64_t least1 = *encoding == Encoding::Ascii ? 1 : static_cast<uint64_t>(p.type.size);
                // Checked before the resize, so a huge count in a short file cannot ask for the
                // memory.
                if (static_cast<uint64_t>(n) * least1 > in.left())
                    in.fail(el, r,
                            "list " + p.name + " of " + std::to_string(static_cast<uint64_t>(n)) +
                                " items runs past the end of the file");
                // Values of other lists are still read, since that moves the reader on to the next
                // property.
                const bool keep = isFace && static_cast<int>(k) == faceList;
                if (keep) m.faces[r].resize(static_cast<size_t>(n));
                for (uint64_t j = 0; j < static_cast<uint64_t>(n); ++j) {
                    const double v = in.value(p.type, el, r);
                    if (!keep) continue;
                    // Compared with the count the header declares, not with m.vertices, so faces
                    // may come before the vertices in the file.
                    if (!isIndex(v) || v >= static_cast<double>(vertexEl->count))
                        in.fail(el, r,
                                "face names vertex " + number(v) + ", the file has " + std::to_string(vertexEl->count));
                    m.faces[r][j] = static_cast<uint32_t>(v);
                }
            }
            // Done once the whole record is read, because x, y, z and the colours can stand
            // anywhere in it.
            if (isVertex) {
                m.vertices[r] = {toFloat(scalars[static_cast<size_t>(ix)]), toFloat(scalars[static_cast<size_t>(iy)]),
                                 toFloat(scalars[static_cast<size_t>(iz)])};
                if (hasColor)
                    for (int c = 0; c < 4; ++c)
                        if (channels[c] >= 0 && !el.properties[static_cast<size_t>(channels[c])].list)
                            m.colors[r][static_cast<size_t>(c)] =
                                colorByte(scalars[static_cast<size_t>(channels[c])],
                                          el.properties[static_cast<size_t>(channels[c])].type);
            }
        }
    }
    return m;
}

// Gives one colour per polygon at the same index, as plyFromLwob expects. The fourth number is
// transparency, not opacity.
std::vector<PolygonColor> surfaceColors(const LwobObject &obj) {
    std::vector<PolygonColor> out;
    out.reserve(obj.polygons.size());
    for (const LwobPolygon &p : obj.polygons) {
        const int s = polygonSurface(obj, p);
        const LwobSurface *surf = s >= 0 ? &obj.surfaces[static_cast<size_t>(s)] : nullptr;
        const auto c = surfaceColor(surf);
        out.push_back({c[0], c[1], c[2], surfaceTransparency(surf)});
    }
    return out;
}

// Given positions replace the object's own points; where the list is missing or too short, the
// stored points are used. Colours are matched to polygons by index.
PlyMesh plyFromLwob(const LwobObject &obj, const std::vector<std::array<double, 3>> *positions,
                    const std::vector<PolygonColor> &colors, std::vector<std::string> *notes) {
    PlyMesh m;
    const size_t n = obj.points.size();
    m.vertices.resize(n);
    for (size_t i = 0; i < n; ++i)
        if (positions && i < positions->size())
            for (size_t c = 0; c < 3; ++c) m.vertices[i][c] = toFloat((*positions)[i][c]);
        else
            m.vertices[i] = obj.points[i];
    // Sums and use counts per point: a point shared by two polygons of red 1.0 and 0.5 gets 0.75,
    // stored as 191.
    std::vector<std::array<double, 4>> sum(n, {0, 0, 0, 0});
    std::vector<unsigned> uses(n, 0);
    for (size_t p = 0; p < obj.polygons.size() && p < colors.size(); ++p)
        for (uint16_t v : obj.polygons[p].points) {
            // Points the object lacks are skipped, or sum and uses would be indexed out of range.
            if (v >= n) continue;
            for (size_t c = 0; c < 4; ++c) sum[v][c] += colors[p][c];
            ++uses[v];
        }
    m.colors.resize(n);
    for (size_t i = 0; i < n; ++i) {
        // A point no polygon holds is shown as the host's default surface would show it.
        const std::array<double, 4> c = uses[i]
            ? std::array<double, 4>{sum[i][0] / uses[i], sum[i][1] / uses[i], sum[i][2] / uses[i], sum[i][3] / uses[i]}
            : std::array<double, 4>{0.78, 0.78, 0.78, 0.0};
        // Transparency becomes alpha by counting down from 255: 0.25 is 64, giving alpha 191.
        m.colors[i] = {unitByte(c[0]), unitByte(c[1]), unitByte(c[2]), static_cast<uint8_t>(255 - unitByte(c[3]))};
    }
    // An object whose polygon i is just point i is a point cloud and is written without faces.
    // lwobFromPly builds that very shape from a mesh without faces, so clouds survive the round
    // trip.
    bool cloud = obj.polygons.size() == n;
    for (size_t i = 0; cloud && i < n; ++i)
        cloud = obj.polygons[i].points.size() == 1 && obj.polygons[i].points[0] == i && obj.polygons[i].details.empty();
    if (cloud) return m;
    m.hasFaces = true;
    size_t details = 0;
    // Polygons keep their numbers as faces; the details follow in a second pass so that they do
    // not shift them.
    for (const LwobPolygon &p : obj.polygons) {
        m.faces.emplace_back(p.points.begin(), p.points.end());
        details += p.details.size();
    }
    for (const LwobPolygon &p : obj.polygons)
        for (const LwobPolygon &d : p.details) m.faces.emplace_back(d.points.begin(), d.points.end());
    if (details && notes)
        notes->push_back(std::to_string(details) + " detail polygons written as ordinary faces after the other " +
                         std::to_string(obj.polygons.size()));
    return m;
}

LwobObject lwobFromPly(const PlyMesh &m, const std::string &name, const std::string &surfaceName,
                       std::vector<std::string> *notes) {
    constexpr size_t lastIndex = 65535;
    LwobObject o;
    o.points = m.vertices;
    if (!m.hasFaces) {
        // Indexes start at 0, so 65536 vertices still fit.
        if (m.vertices.size() > lastIndex + 1)
            throw StageError(name + ": " + std::to_string(m.vertices.size()) +
                             " vertices, each to be a one-point polygon; LWOB polygons name points 0 to 65535 only");
        for (size_t i = 0; i < m.vertices.size(); ++i) o.polygons.push_back({{static_cast<uint16_t>(i)}, 1, {}});
    } else {
        for (size_t f = 0; f < m.faces.size(); ++f) {
            const auto &face = m.faces[f];
            if (face.empty()) throw StageError(name + ": face " + std::to_string(f) + " has no vertices");
            if (face.size() > 65535)
                throw StageError(name + ": face " + std::to_string(f) + " has " + std::to_string(face.size()) +
                                 " vertices; an LWOB polygon holds at most 65535");
            LwobPolygon p;
            for (uint32_t v : face) {
                // The index is tested, not the number of vertices: a mesh with faces may hold more
                // than 65536 so long as no face names the later ones.
                if (v > lastIndex)
                    throw StageError(name + ": face " + std::to_string(f) + " names vertex " + std::to_string(v) +
                                     "; LWOB polygons name points 0 to 65535 only");
                p.points.push_back(static_cast<uint16_t>(v));
            }
            o.polygons.push_back(std::move(p));
        }
    }
    o.surfaceNames = {surfaceName};
    LwobSurface s{surfaceName, {}};
    if (!m.colors.empty()) {
        std::array<double, 4> sum{0, 0, 0, 0};
        bool differ = false;
        for (const auto &c : m.colors) {
            for (size_t k = 0; k < 4; ++k) sum[k] += c[k];
            // Comparing with the first colour is enough to tell whether they differ, alpha
            // included.
            differ |= c != m.colors[0];
        }
        const double count = static_cast<double>(m.colors.size());
        auto mean = [&](size_t k) { return static_cast<uint8_t>(std::lround(sum[k] / count)); };
        s.chunks.push_back({"COLR", {mean(0), mean(1), mean(2), 0}});
        // Mean alpha is turned into transparency on a scale where 256 is fully transparent, stored
        // high byte first: alpha 0 gives 256, bytes 1 and 0; alpha 127.5 gives 128, bytes 0 and
        // 128. At 0 no chunk is written.
        const long tran = std::lround((255.0 - sum[3] / count) / 255.0 * 256.0);
        if (tran > 0) s.chunks.push_back({"TRAN", {static_cast<uint8_t>(tran >> 8), static_cast<uint8_t>(tran)}});
        if (differ && notes)
            notes->push_back("the vertex colours differ; surface " + surfaceName + " takes their mean");
    }
    o.surfaces.push_back(std::move(s));
    return o;
}

}  // namespace stage
