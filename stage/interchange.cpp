/*
 * Converts point caches and objects between file formats, writes a run's points as caches or PLY
 * frames, and prints short summaries of such files. Conversion meets in one in-memory form per
 * family, PointCache for caches and LwobObject for objects, so reader and writer are picked
 * separately by extension; QMF to QMF alone bypasses it. Both append what the target cannot hold
 * to one list of notes, printed once the output is written. For a run, InterchangeOutputs settles
 * the object numbers first, addTo then registers factories for the sinks, and the sinks take each
 * frame: a cache gathers them until finish, PLY frames are written at once.
 */
#include "stage/interchange.h"

#include "stage/bake.h"
#include "stage/error.h"
#include "stage/lwob.h"
#include "stage/mdd.h"
#include "stage/obj.h"
#include "stage/outputs.h"
#include "stage/pc2.h"
#include "stage/ply.h"
#include "stage/qmf.h"

#include <algorithm>
#include <cctype>

namespace stage {

namespace {

// The result keeps its dot and is lower case, so "Wave.PC2" gives ".pc2"; a name without an
// extension gives an empty string, which isCache and isObject both refuse. The cast to unsigned
// char is needed because tolower is undefined for negative char values.
std::string extension(const std::filesystem::path &p) {
    std::string e = p.extension().string();
    std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return e;
}

bool isCache(const std::string &e) { return e == ".qmf" || e == ".pc2" || e == ".mdd"; }
bool isObject(const std::string &e) { return e == ".lwo" || e == ".ply" || e == ".obj"; }

// Whatever is neither .pc2 nor .mdd is parsed as QMF, so the caller must have passed the extension
// through isCache first.
PointCache readCache(const std::filesystem::path &file, const ConvertOptions &o, std::vector<std::string> &notes) {
    const std::vector<uint8_t> bytes = readBytes(file);
    const std::string e = extension(file), name = file.string();
    if (e == ".pc2") return parsePc2(bytes, name);
    if (e == ".mdd") return parseMdd(bytes, o.fps, name);
    const QmfFile q = parseQmf(bytes, name);
    size_t dead = 0;
    // Bit 0 of a record's flags marks it alive: flags of 2 count as dead, flags of 3 do not. Dead
    // records are only counted, never dropped, so the number of points stays the same.
    for (const auto &f : q.frames)
        for (const QmfRecord &r : f) dead += !(r.flags & 1);
    if (dead) notes.push_back(std::to_string(dead) + " dead particle records kept at their stored positions");
    notes.push_back("colours and life states stay behind: a point cache holds positions only");
    return cacheFromQmf(q);
}

// QMF is the fallthrough here too. The frame rate matters only to MDD and the layout only to QMF.
void writeCache(const std::filesystem::path &file, const PointCache &c, const ConvertOptions &o,
                std::vector<std::string> &notes) {
    const std::string e = extension(file), name = file.string();
    if (e == ".pc2") return writeBytes(file, encodePc2(c, name), "PC2 file");
    if (e == ".mdd") return writeBytes(file, encodeMdd(c, o.fps, name), "MDD file");
    notes.push_back("every particle written white, opaque and alive: a point cache holds positions only");
    writeBytes(file, encodeQmf(qmfFromCache(c, o.layout, name)), "QMF file");
}

std::string stem(const std::filesystem::path &p) {
    std::string s = p.stem().string();
    return s.empty() ? "Default" : s;
}

// Falls through to LWOB, so the extension must already have passed isObject. The LWOB branch adds
// no notes.
LwobObject readObject(const std::filesystem::path &file, std::vector<std::string> &notes) {
    const std::string e = extension(file);
    if (e == ".obj") return readObj(file, &notes);
    if (e == ".ply") return lwobFromPly(parsePly(readBytes(file), file.string()), file.string(), stem(file), &notes);
    return readLwob(file);
}

void writeObject(const std::filesystem::path &file, const LwobObject &obj, std::vector<std::string> &notes) {
    const std::string e = extension(file);
    if (e == ".lwo") return writeLwob(file, obj);
    size_t shaders = 0;
    for (const LwobSurface &s : obj.surfaces) shaders += surfaceShaders(s).size();
    if (shaders) notes.push_back(std::to_string(shaders) + " surface shaders and their data stay behind");
    // Gathers the distinct surface numbers the polygons use, not the surfaces the object declares:
    // polygons on surfaces 1, 1 and 2 leave two entries and a note, while a declared surface that
    // no polygon uses adds nothing.
    if (e == ".ply") {
        std::vector<uint16_t> used;
        for (const LwobPolygon &p : obj.polygons)
            if (std::find(used.begin(), used.end(), p.surface) == used.end())
                used.push_back(static_cast<uint16_t>(p.surface));
        if (used.size() > 1)
            notes.push_back(std::to_string(used.size()) +
                            " surfaces meet in one: a PLY file keeps only each vertex's colour");
        PlyMesh m = plyFromLwob(obj, nullptr, surfaceColors(obj), &notes);
        m.comment = "made by stage from an object of " + std::to_string(obj.points.size()) + " points";
        return writeBytes(file, encodePly(m), "PLY file");
    }
    // The material library goes beside the object under the same stem, chair.obj with chair.mtl.
    // The OBJ text is given the bare file name, not the path, so the pair can be moved together.
    std::filesystem::path mtl = file;
    mtl.replace_extension(".mtl");
    const ObjText t = encodeObj(obj, stem(file), mtl.filename().string(), &notes);
    writeBytes(file, std::vector<uint8_t>(t.obj.begin(), t.obj.end()), "OBJ file");
    writeBytes(mtl, std::vector<uint8_t>(t.mtl.begin(), t.mtl.end()), "material library");
}

}  // namespace

PointCacheSink::PointCacheSink(std::filesystem::path file, Format format, int objectNumber, double fps)
    : file_(std::move(file)), format_(format), object_(objectNumber), fps_(fps) {}

void PointCacheSink::frame(SceneRuntime &, const FrameResult &r) {
    for (const ObjectFrame &o : r.objects) {
        if (o.item->objectNumber != object_) continue;
        // The first frame fixes the point count, so this test has to come before the frame is
        // pushed. Later frames are cut or filled with origin points to that count, which keeps
        // points at frames times pointCount: after a first frame of 4 points, one of 3 gets a
        // fourth at 0, 0, 0.
        if (cache_.frames.empty()) cache_.pointCount = static_cast<uint32_t>(o.world.size());
        cache_.frames.push_back(r.frame);
        for (size_t i = 0; i < cache_.pointCount; ++i) {
            const Vec3 p = i < o.world.size() ? o.world[i] : Vec3{0, 0, 0};
            cache_.points.push_back({static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])});
        }
    }
}

void PointCacheSink::finish() {
    const std::string name = file_.string();
    if (format_ == Pc2)
        writeBytes(file_, encodePc2(cache_, name), "PC2 file");
    else
        writeBytes(file_, encodeMdd(cache_, fps_, name), "MDD file");
}

PlySink::PlySink(std::filesystem::path folder, int objectNumber) : folder_(std::move(folder)), object_(objectNumber) {
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    // The folder itself is tested, not the return value of create_directories, which is false for
    // a folder that already exists. Without an error code, the message blames a file of that name.
    if (!std::filesystem::is_directory(folder_))
        throw StageError(folder_.string() + ": cannot create the folder for PLY frames: " +
                         (ec ? ec.message() : "a file of that name is in the way"));
}

void PlySink::frame(SceneRuntime &, const FrameResult &r) {
    for (const ObjectFrame &o : r.objects) {
        if (!o.item->geometry || o.world.empty() || (object_ && o.item->objectNumber != object_)) continue;
        std::vector<PolygonColor> colors;
        colors.reserve(o.shading.size());
        for (const PolygonShade &s : o.shading) colors.push_back({s.color[0], s.color[1], s.color[2], s.transparency});
        PlyMesh m = plyFromLwob(*o.item->geometry, &o.world, colors, nullptr);
        const std::string file = std::filesystem::path(o.item->objectFile).stem().string();
        m.comment = "stage frame " + std::to_string(r.frame) + " of object " + std::to_string(o.item->objectNumber) +
            " (" + file + ")";
        // Four digits are a minimum: frame 7 gives 0007 and frame 12345 keeps all five. The
        // longest int takes 11 characters, so 16 bytes hold it with its terminator.
        char frame[16];
        std::snprintf(frame, sizeof frame, "%04d", r.frame);
        const std::filesystem::path out =
            folder_ / (std::to_string(o.item->objectNumber) + "_" + file + "_" + frame + ".ply");
        writeBytes(out, encodePly(m), "PLY file");
    }
}

InterchangeOutputs::InterchangeOutputs(const InterchangeOptions &o, SceneRuntime &scene, PluginHost &plugins,
                                       const std::string &sceneFile)
    : options_(o), fps_(scene.document().framesPerSecond) {
    // Hands the number back once it is known to name an object with points, so a bad number stops
    // the run before any frame is played.
    auto checked = [&](int n) {
        const ItemState *obj = scene.object(n);
        if (!obj || !obj->geometry || obj->geometry->points.empty())
            throw StageError(sceneFile + ": --cache-object " + std::to_string(n) + " is not an object with points");
        return n;
    };
    if (o.pc2 || o.mdd) {
        cacheObject_ = o.cacheObject ? o.cacheObject : displacedObject(plugins);
        if (cacheObject_ == 0)
            throw StageError(sceneFile +
                             ": no object has a displacement plug-in to cache; name one with --cache-object");
        checked(cacheObject_);
    }
    // Without a given object, 0 stays and PlySink takes every object, unlike the caches, which
    // need exactly one.
    if (o.ply) plyObject_ = o.cacheObject ? checked(o.cacheObject) : 0;
}

void InterchangeOutputs::addTo(OutputSet &outputs, std::string (*shown)(const std::string &)) const {
    // Each factory copies its path but reaches the options, object number and frame rate through
    // `this`, so this object must outlive every call of the factories.
    for (auto [file, format] : {std::pair{options_.pc2, PointCacheSink::Pc2}, {options_.mdd, PointCacheSink::Mdd}})
        if (file)
            outputs.add(shown(*file), [this, file, format] {
                return std::make_unique<PointCacheSink>(*file, format, cacheObject_, fps_);
            });
    if (options_.ply)
        outputs.add(shown(*options_.ply), [this] { return std::make_unique<PlySink>(*options_.ply, plyObject_); });
}

void convertFile(const std::filesystem::path &in, const std::filesystem::path &out, const ConvertOptions &o,
                 std::FILE *notesOut) {
    const std::string a = extension(in), b = extension(out);
    auto known = [](const std::string &e) { return isCache(e) || isObject(e); };
    for (const auto *p : {&in, &out})
        if (!known(extension(*p)))
            throw StageError(p->string() +
                             ": stage converts .qmf, .pc2 and .mdd point caches and .lwo, .ply and .obj objects; "
                             "the extension tells which");
    // Comparing isCache alone is enough because the loop above has refused unknown extensions:
    // what is not a cache must be an object.
    if (isCache(a) != isCache(b))
        throw StageError("stage convert: " + in.string() + " and " + out.string() +
                         " are not both point caches (.qmf, .pc2, .mdd) or both objects (.lwo, .ply, .obj)");
    std::vector<std::string> notes;
    if (a == ".qmf" && b == ".qmf") {
        // A QMF file keeps its colours and life states; only its layout changes.
        QmfFile q = parseQmf(readBytes(in), in.string());
        q.layout = o.layout;
        checkQmfLimits(q, out.string());
        writeBytes(out, encodeQmf(q), "QMF file");
    } else if (isCache(a)) {
        // The reader returns before the writer starts, so input that fails to parse leaves the
        // output untouched.
        writeCache(out, readCache(in, o, notes), o, notes);
    } else {
        writeObject(out, readObject(in, notes), notes);
    }
    if (notesOut)
        for (const std::string &n : notes) std::fprintf(notesOut, "%s: %s\n", out.string().c_str(), n.c_str());
}

bool describeInterchangeFile(const std::filesystem::path &file, const std::vector<uint8_t> &bytes, std::FILE *out) {
    const std::string e = extension(file), name = file.string();
    // PC2 and PLY are told by their bytes, MDD and OBJ by extension. PC2 bytes win over an .mdd
    // name.
    if (looksLikePc2(bytes) || e == ".mdd") {
        const bool pc2 = looksLikePc2(bytes);
        const PointCache c = pc2 ? parsePc2(bytes, name) : parseMdd(bytes, 30.0, name);
        std::fprintf(out, "%s: %s point cache\npoints %u\nframes %zu\n", name.c_str(), pc2 ? "PC2" : "MDD",
                     c.pointCount, c.frames.size());
        if (pc2)
            std::fprintf(out, "first frame %.9g, every %.9g frames\n", c.frames[0],
                         c.frames.size() > 1 ? c.frames[1] - c.frames[0] : 1.0);
        else
            std::fprintf(out, "times %.9g to %.9g seconds\n", c.frames.front() / 30.0, c.frames.back() / 30.0);
        return true;
    }
    if (looksLikePly(bytes)) {
        const PlyMesh m = parsePly(bytes, name);
        std::fprintf(out, "%s: PLY object\nvertices %zu\nfaces %s\nvertex colours %s\n", name.c_str(),
                     m.vertices.size(), m.hasFaces ? std::to_string(m.faces.size()).c_str() : "none (a point cloud)",
                     m.colors.empty() ? "no" : "yes");
        return true;
    }
    if (e == ".obj") {
        std::vector<std::string> notes;
        const LwobObject o = readObj(file, &notes);
        std::fprintf(out, "%s: OBJ object\npoints %zu\npolygons %zu\nsurfaces %zu\n", name.c_str(), o.points.size(),
                     o.polygons.size(), o.surfaceNames.size());
        for (const std::string &n : notes) std::fprintf(out, "note: %s\n", n.c_str());
        return true;
    }
    return false;
}

}  // namespace stage
