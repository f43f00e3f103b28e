/*
 * Converts objects between LWOB polygons and Wavefront OBJ text with its material library. Writing
 * makes the surface names unique, emits one material for each, and then puts out faces, detail
 * polygons, lines and points from a single vertex list. Reading first joins the material libraries
 * found beside the file, lets tinyobj parse the text, and rebuilds points, surfaces and polygons
 * from its shapes. A separate scan of the raw text supplies what tinyobj does not report and is
 * checked against its counts. Surface numbers count from 1 and point indices from 0, while OBJ
 * counts vertices from 1, so both directions shift by one. Changes that lose or reorder something
 * go to the optional notes, and input that cannot be held throws StageError.
 */
#include "stage/obj.h"

#include "stage/error.h"

#include <tiny_obj_loader.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace stage {

namespace {

// Nine significant digits are enough to bring a float back unchanged.
std::string number(double v) {
    char b[40];
    std::snprintf(b, sizeof b, "%.9g", v);
    return b;
}

// A blank would end the name in a usemtl or newmtl line, so "Red paint" becomes "Red_paint".
// Different names can become equal this way; encodeObj sorts that out.
std::string materialName(std::string s) {
    for (char &c : s)
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') c = '_';
    return s.empty() ? "Default" : s;
}

// What the library is told but does not give back, counted on the text itself: the indices on
// point and line statements, the last material used and the material libraries named.
struct Statements {
    size_t pointIndices = 0, lineIndices = 0;
    std::string lastMaterial;
    std::vector<std::string> libraries;
};

// Index words are counted, not parsed: "l 1/1 2/2 3/3" adds three. Only these totals matter, for
// the comparison in parseObj.
Statements scan(const std::string &text) {
    Statements s;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string keyword, w;
        words >> keyword;
        if (keyword == "p" || keyword == "l") {
            size_t n = 0;
            while (words >> w) ++n;
            (keyword == "p" ? s.pointIndices : s.lineIndices) += n;
        } else if (keyword == "usemtl") {
            // Each usemtl overwrites the one before, so the last in the file remains, whether or
            // not anything follows it.
            words >> s.lastMaterial;
        } else if (keyword == "mtllib") {
            while (words >> w) s.libraries.push_back(w);
        }
    }
    return s;
}

// Clamping comes first so that the result fits a byte: 0.5 gives 128, and 1.7 gives 255.
uint8_t unitByte(double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

}  // namespace

ObjText encodeObj(const LwobObject &o, const std::string &objectName, const std::string &mtlName,
                  std::vector<std::string> *notes) {
    // Surfaces as the polygons name them (SRFS), else the SURF chunks in order.
    std::vector<std::string> surfaces = o.surfaceNames;
    if (surfaces.empty())
        for (const LwobSurface &s : o.surfaces) surfaces.push_back(s.name);
    // Names must differ, because OBJ finds materials by name alone. Surfaces "a b" and "a_b"
    // become "a_b" and "a_b_2". The position in this list stays the surface number less one.
    std::vector<std::string> names;
    for (const std::string &s : surfaces) {
        std::string n = materialName(s), base = n;
        for (int k = 2; std::find(names.begin(), names.end(), n) != names.end(); ++k)
            n = base + "_" + std::to_string(k);
        names.push_back(n);
    }
    // nameOf falls back on names[0], so the list must not be empty.
    if (names.empty()) names.push_back("Default");
    auto nameOf = [&](const LwobPolygon &p) {
        // Surface 0 turns into a huge index through the unsigned cast, so it takes the same
        // fallback as a number past the end.
        const size_t i = static_cast<size_t>(p.surface - 1);
        return i < names.size() ? names[i] : names[0];
    };

    ObjText t;
    t.mtl = "# " + std::to_string(names.size()) + " materials\n";
    for (size_t i = 0; i < names.size(); ++i) {
        const LwobSurface *surf = nullptr;
        // A polygon without points stands in for surface i + 1, so that the material is looked up
        // by the same rule as for real polygons. A negative answer leaves `surf` null.
        LwobPolygon probe;
        probe.surface = static_cast<int>(i + 1);
        const int k = polygonSurface(o, probe);
        if (k >= 0) surf = &o.surfaces[static_cast<size_t>(k)];
        const auto c = surfaceColor(surf);
        // OBJ stores opacity, so a transparency of 0.25 is written as d 0.75.
        t.mtl += "newmtl " + names[i] + "\nKd " + number(c[0]) + " " + number(c[1]) + " " + number(c[2]) + "\nd " +
            number(1.0 - surfaceTransparency(surf)) + "\n";
    }

    std::string &s = t.obj;
    s = "# " + std::to_string(o.points.size()) + " points, " + std::to_string(o.polygons.size()) +
        " polygons\nmtllib " + mtlName + "\no " + materialName(objectName) + "\n";
    // Every point is written, used or not, and in order, so that point i is vertex i + 1 and the
    // indices need no table.
    for (const auto &p : o.points) s += "v " + number(p[0]) + " " + number(p[1]) + " " + number(p[2]) + "\n";
    std::string current;
    // usemtl holds until the next one, so it is written only when the name changes.
    auto use = [&](const std::string &n) {
        if (n != current) s += "usemtl " + n + "\n";
        current = n;
    };
    auto indices = [&](const char *keyword, const std::vector<uint16_t> &pts) {
        s += keyword;
        // The sum is an int, so index 65535 becomes 65536 without wrapping to 0.
        for (uint16_t i : pts) s += " " + std::to_string(i + 1);
        s += "\n";
    };
    // Kinds in the order a reader gives them back: 0 faces, 1 lines, 2 points.
    auto kind = [](const LwobPolygon &p) { return p.points.size() >= 3 ? 0 : p.points.size() == 2 ? 1 : 2; };
    size_t details = 0;
    for (const LwobPolygon &p : o.polygons)
        if (kind(p) == 0) {
            use(nameOf(p));
            indices("f", p.points);
        }
    // Detail polygons follow all the ordinary faces and carry no link to the polygon they lay on.
    // Those under three points are skipped here and counted for the notes below.
    for (const LwobPolygon &p : o.polygons)
        for (const LwobPolygon &d : p.details) {
            if (d.points.size() < 3) continue;
            use(nameOf(d));
            indices("f", d.points);
            ++details;
        }
    // Lines and points come last under one material: the OBJ library repeats those that stand
    // before a change of material.
    std::string lineMaterial;
    bool mixed = false;
    for (const LwobPolygon &p : o.polygons)
        if (kind(p) != 0 && !p.points.empty()) {
            // The first line or point polygon that has points decides the material for all of
            // them. A second usemtl among them would make parseObj refuse the text, since the
            // index counts would no longer agree.
            if (lineMaterial.empty()) lineMaterial = nameOf(p);
            mixed |= nameOf(p) != lineMaterial;
        }
    if (!lineMaterial.empty()) use(lineMaterial);
    // Polygons without points also count as kind 2, hence the test for empty.
    for (int k : {1, 2})
        for (const LwobPolygon &p : o.polygons)
            if (kind(p) == k && !p.points.empty()) indices(k == 1 ? "l" : "p", p.points);
    if (notes) {
        bool reordered = false;
        // Comparing neighbours is enough: if no kind is lower than the one before it, the three
        // passes kept the order. Kinds 0, 1, 0 are reported, 0, 0, 1 are not.
        for (size_t i = 1; i < o.polygons.size(); ++i) reordered |= kind(o.polygons[i]) < kind(o.polygons[i - 1]);
        if (reordered) notes->push_back("polygons written faces first, then lines, then points");
        if (details) notes->push_back(std::to_string(details) + " detail polygons written as ordinary faces");
        if (mixed) notes->push_back("lines and points of several surfaces all written on material " + lineMaterial);
        size_t empty = 0, smallDetails = 0;
        for (const LwobPolygon &p : o.polygons) {
            empty += p.points.empty();
            for (const LwobPolygon &d : p.details) smallDetails += d.points.size() < 3;
        }
        if (empty) notes->push_back(std::to_string(empty) + " polygons without points left out");
        if (smallDetails)
            notes->push_back(std::to_string(smallDetails) + " detail polygons of fewer than three points left out");
    }
    return t;
}

LwobObject parseObj(const std::string &objText, const std::string &mtlText, const std::string &name,
                    std::vector<std::string> *notes) {
    tinyobj::ObjReaderConfig config;
    // Polygons keep all their corners, as LWOB can hold them; splitting them into triangles would
    // change the object.
    config.triangulate = false;
    config.vertex_color = false;
    tinyobj::ObjReader reader;
    if (!reader.ParseFromString(objText, mtlText, config))
        throw StageError(name + ": the OBJ reader failed: " + reader.Error());
    const Statements st = scan(objText);
    const tinyobj::attrib_t &attrib = reader.GetAttrib();
    const std::vector<tinyobj::shape_t> &shapes = reader.GetShapes();
    // The totals over all shapes must equal the words counted in the text. Repeated elements would
    // otherwise enter the object as extra polygons without any sign.
    size_t pointIndices = 0, lineIndices = 0;
    for (const auto &sh : shapes) {
        pointIndices += sh.points.indices.size();
        lineIndices += sh.lines.indices.size();
    }
    if (pointIndices != st.pointIndices || lineIndices != st.lineIndices)
        throw StageError(name + ": the OBJ reader gives " + std::to_string(pointIndices) + " point and " +
                         std::to_string(lineIndices) + " line indices for the file's " +
                         std::to_string(st.pointIndices) + " and " + std::to_string(st.lineIndices) +
                         " (it repeats points and lines that stand before a change of material); "
                         "move them after the last usemtl line");
    if (notes && !reader.Warning().empty()) {
        std::istringstream w(reader.Warning());
        for (std::string line; std::getline(w, line);)
            if (!line.empty() && line != ".") notes->push_back("the OBJ reader says: " + line);
    }

    LwobObject o;
    const size_t count = attrib.vertices.size() / 3;
    o.points.resize(count);
    // The library keeps coordinates in one flat list, three per vertex.
    for (size_t i = 0; i < count; ++i)
        o.points[i] = {attrib.vertices[3 * i], attrib.vertices[3 * i + 1], attrib.vertices[3 * i + 2]};

    const std::vector<tinyobj::material_t> &materials = reader.GetMaterials();
    for (const auto &m : materials) {
        o.surfaceNames.push_back(m.name);
        // Names and surfaces are added in step with the materials, so material m is surface m + 1,
        // as surfaceFor assumes. COLR holds red, green and blue and a fourth byte of 0.
        LwobSurface s{m.name, {{"COLR", {unitByte(m.diffuse[0]), unitByte(m.diffuse[1]), unitByte(m.diffuse[2]), 0}}}};
        // TRAN is a 16-bit number, high byte first, on which 256 is fully transparent. A dissolve
        // of 0.25 gives 192, bytes 0 and 192; a dissolve of 0 gives bytes 1 and 0. Opaque
        // materials get no chunk.
        const long tran = std::lround(std::clamp(1.0 - static_cast<double>(m.dissolve), 0.0, 1.0) * 256.0);
        if (tran > 0) s.chunks.push_back({"TRAN", {static_cast<uint8_t>(tran >> 8), static_cast<uint8_t>(tran)}});
        o.surfaces.push_back(std::move(s));
    }
    int defaultSurface = 0;  // from 1, made when a polygon needs it
    // Material -1 or one out of range goes to a surface "Default", made at most once. It is
    // appended after the materials, so their numbers do not move.
    auto surfaceFor = [&](int material) {
        if (material >= 0 && static_cast<size_t>(material) < materials.size()) return material + 1;
        if (!defaultSurface) {
            o.surfaceNames.push_back("Default");
            o.surfaces.push_back({"Default", {}});
            defaultSurface = static_cast<int>(o.surfaceNames.size());
        }
        return defaultSurface;
    };
    // tinyobj gives no material for lines and points, so they get the file's last one, looked up
    // by name. If the library lacks that name the index stays -1 and surfaceFor gives "Default".
    int lastMaterial = -1;
    for (size_t m = 0; m < materials.size(); ++m)
        if (materials[m].name == st.lastMaterial) lastMaterial = static_cast<int>(m);

    // `v` counts from 0, and the messages add one to match the file. Vertex 65536 is index 65535
    // and still fits 16 bits; vertex 65537 is refused, but only when a polygon uses it.
    auto point = [&](int v, const char *what, size_t number) -> uint16_t {
        if (v < 0 || static_cast<size_t>(v) >= count)
            throw StageError(name + ": " + what + " " + std::to_string(number) + " names vertex " +
                             std::to_string(v + 1) + ", the file has " + std::to_string(count));
        if (v > 65535)
            throw StageError(name + ": " + what + " " + std::to_string(number) + " names vertex " +
                             std::to_string(v + 1) + "; LWOB polygons name points 1 to 65536 only");
        return static_cast<uint16_t>(v);
    };
    size_t faceNumber = 0;
    for (const auto &sh : shapes) {
        // `at` is the start of the current face in the shape's flat index list and begins again
        // with each shape, whereas faceNumber runs on through the file.
        size_t at = 0;
        for (size_t f = 0; f < sh.mesh.num_face_vertices.size(); ++f, ++faceNumber) {
            const size_t n = sh.mesh.num_face_vertices[f];
            if (n > 65535)
                throw StageError(name + ": face " + std::to_string(faceNumber) + " has " + std::to_string(n) +
                                 " vertices; an LWOB polygon holds at most 65535");
            // Tested before the loop reads, so the index list is never read past its end.
            if (at + n > sh.mesh.indices.size())
                throw StageError(name + ": the OBJ reader lists fewer face indices than its face sizes");
            LwobPolygon p;
            for (size_t k = 0; k < n; ++k)
                p.points.push_back(point(sh.mesh.indices[at + k].vertex_index, "face", faceNumber));
            at += n;
            // A face without a material entry is treated like one with material -1.
            p.surface = surfaceFor(f < sh.mesh.material_ids.size() ? sh.mesh.material_ids[f] : -1);
            o.polygons.push_back(std::move(p));
        }
    }
    size_t lineNumber = 0;
    for (const auto &sh : shapes) {
        size_t at = 0;
        for (int n : sh.lines.num_line_vertices) {
            const size_t len = static_cast<size_t>(std::max(n, 0));
            if (at + len > sh.lines.indices.size())
                throw StageError(name + ": the OBJ reader lists fewer line indices than its line sizes");
            // A line through four vertices gives three segments that share their inner points. A
            // line of a single vertex has no segment and becomes one one-point polygon; an empty
            // one gives nothing.
            for (size_t k = 0; k + 1 < len || (len == 1 && k == 0); ++k) {
                LwobPolygon p;
                p.points.push_back(point(sh.lines.indices[at + k].vertex_index, "line", lineNumber));
                if (len > 1) p.points.push_back(point(sh.lines.indices[at + k + 1].vertex_index, "line", lineNumber));
                p.surface = surfaceFor(lastMaterial);
                o.polygons.push_back(std::move(p));
            }
            // The step is the number of vertices, not of segments, since the next line has its own
            // start.
            at += len;
            ++lineNumber;
        }
    }
    size_t pointNumber = 0;
    for (const auto &sh : shapes)
        for (const auto &i : sh.points.indices) {
            // Each index is a polygon of its own, so "p 1 2 3" gives three.
            o.polygons.push_back({{point(i.vertex_index, "point", pointNumber)}, surfaceFor(lastMaterial), {}});
            ++pointNumber;
        }
    // A file with neither materials nor polygons still gets one surface, so the result always has
    // a surface name.
    if (o.surfaceNames.empty()) {
        o.surfaceNames.push_back("Default");
        o.surfaces.push_back({"Default", {}});
    }
    return o;
}

// The text is scanned here for its library names and again in parseObj for the counts. A missing
// library is only noted, as the shape can be read without it.
LwobObject readObj(const std::filesystem::path &file, std::vector<std::string> *notes) {
    const std::vector<uint8_t> bytes = readBytes(file);
    const std::string text(bytes.begin(), bytes.end());
    std::string mtl;
    for (const std::string &lib : scan(text).libraries) {
        const std::filesystem::path p = file.parent_path() / lib;
        std::error_code ec;
        if (!std::filesystem::is_regular_file(p, ec)) {
            if (notes) notes->push_back("material library " + p.string() + " is not there; its materials are grey");
            continue;
        }
        const std::vector<uint8_t> m = readBytes(p);
        mtl.append(m.begin(), m.end());
        // A library may end without a line break, and its last line would then run into the first
        // line of the next one.
        mtl += "\n";
    }
    return parseObj(text, mtl, file.string(), notes);
}

}  // namespace stage
