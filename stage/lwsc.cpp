// Reading and writing LWSC version 1 scene text.
#include "stage/lwsc.h"

#include "stage/error.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace stage {

namespace {

// Reads LWSC scene text into a SceneDocument and writes it back with untouched lines exactly as
// they were. The text is split into lines that keep their own line ends, and Parser::run goes
// through them by keyword, filling typed fields while also storing each line in the document's top
// part or in the item it belongs to. Parent and target numbers and the handler plug-in blocks of
// items are stored as special lines, which writeLines fills from the current fields. Other fields,
// such as motion keys or zoom, are read only: changing them does not alter the text written.
// writeScene parses its own output before it opens the target file.
struct RawLine {
    std::string text;
    std::string end;
};

// Joining text and end of all lines gives back the input byte for byte. "a\r\nb" becomes "a" with
// end "\r\n" and "b" with an empty end; a newline at the end of the text adds no empty line after
// it.
std::vector<RawLine> splitLines(const std::string &text) {
    std::vector<RawLine> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        RawLine l;
        if (nl == std::string::npos) {
            l.text = text.substr(pos);
            pos = text.size();
        } else {
            l.text = text.substr(pos, nl - pos);
            l.end = "\n";
            pos = nl + 1;
        }
        if (!l.text.empty() && l.text.back() == '\r') {
            l.text.pop_back();
            l.end = "\r" + l.end;
        }
        out.push_back(std::move(l));
    }
    return out;
}

std::vector<std::string> words(const std::string &s) {
    std::vector<std::string> w;
    std::istringstream in(s);
    std::string t;
    while (in >> t) w.push_back(t);
    return w;
}

// Used for names and paths, which may hold spaces that words() would split at. "LoadObject  My
// Objects/a.lwo " gives "My Objects/a.lwo": inner spaces stay, outer ones go. A keyword on its own
// gives an empty string.
std::string restAfterKeyword(const std::string &s) {
    size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return "";
    size_t b = s.find_first_of(" \t", a);
    if (b == std::string::npos) return "";
    size_t c = s.find_first_not_of(" \t", b);
    if (c == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t");
    return s.substr(c, e - c + 1);
}

bool startsBlockOrItem(const std::string &keyword) {
    for (const char *k : {"Plugin", "LoadObject", "AddNullObject", "AddLight", "ShowCamera"})
        if (keyword == k) return true;
    return false;
}

// The whole word must be used up, so "1.5x" is refused. strtod also accepts "nan" and "inf", which
// is why callers write range tests as a negated condition that NaN fails. It follows the C
// locale's decimal point as well.
std::optional<double> number(const std::string &t) {
    if (t.empty()) return std::nullopt;
    char *end = nullptr;
    double v = std::strtod(t.c_str(), &end);
    if (end == t.c_str() || *end) return std::nullopt;
    return v;
}

struct Parser {
    std::string file;
    std::vector<RawLine> raw;
    // The next line to handle. motion() and plugin() consume several lines and set it themselves;
    // run() advances it for the others.
    size_t i = 0;
    SceneDocument doc;

    // Takes an index into raw, counted from 0, and reports the line number counted from 1.
    [[noreturn]] void fail(size_t lineIndex, const std::string &what) {
        throw StageError(file + ":" + std::to_string(lineIndex + 1) + ": " + what);
    }

    // Lines ahead of the first item belong to the document, later ones to the newest item. An item
    // must therefore be created before its opening line is stored, or that line would land in the
    // item before it.
    std::vector<SceneLine> &sink() { return doc.items.empty() ? doc.top : doc.items.back().lines; }

    void text(const RawLine &l) { sink().push_back({SceneLine::Text, l.text, 0, l.end}); }

    // w[0] is the keyword itself, so k counts the values from 1.
    double numberArg(const std::vector<std::string> &w, size_t k, size_t line) {
        if (w.size() <= k) fail(line, w[0] + " needs " + std::to_string(k) + " value" + (k > 1 ? "s" : ""));
        auto v = number(w[k]);
        if (!v) fail(line, w[0] + ": \"" + w[k] + "\" is not a number");
        return *v;
    }

    // A whole number within what an int holds.
    int intArg(const std::vector<std::string> &w, size_t k, size_t line) {
        double v = numberArg(w, k, line);
        // The range test has to come first: casting a double that is out of range or NaN to an
        // integer is undefined. NaN fails both comparisons and is refused by the negation.
        if (!(v >= -1e9 && v <= 1e9) || v != static_cast<double>(static_cast<long long>(v)))
            fail(line, w[0] + ": \"" + w[k] + "\" is not a whole number");
        return static_cast<int>(v);
    }

    // The reference returned is into doc.items and is valid only until the next item is added.
    SceneItem &newItem(ItemKind kind, size_t line) {
        SceneItem it;
        it.kind = kind;
        it.file = file;
        it.line = static_cast<int>(line + 1);
        doc.items.push_back(std::move(it));
        return doc.items.back();
    }

    SceneItem &current(size_t line, const std::string &what) {
        if (doc.items.empty()) fail(line, what + " comes before any item");
        return doc.items.back();
    }

    // Reads a motion block: the channel count, the key count, then 14 numbers for each key. How
    // the numbers are spread over lines does not matter, as words are gathered until enough have
    // come. The lines are kept as text too, which is what gets written back.
    void motion(size_t start, const std::string &keyword) {
        SceneItem &item = current(start, keyword);
        text(raw[start]);
        std::vector<double> values;
        // Two numbers are needed to learn how many follow. A key count of 1 raises this to 2 + 14
        // = 16; a count of 0 leaves it at 2 and the motion ends up without keys.
        size_t need = 2;
        size_t l = start + 1;
        while (values.size() < need) {
            if (l >= raw.size())
                fail(start,
                     keyword + ": the file ends after " + std::to_string(values.size()) + " of its " +
                         std::to_string(need) + " numbers");
            for (const std::string &w : words(raw[l].text)) {
                auto v = number(w);
                if (!v) fail(l, keyword + ": \"" + w + "\" is not a number");
                values.push_back(*v);
                if (values.size() == 1 && values[0] != static_cast<double>(CHANNELS))
                    fail(l, keyword + ": " + w + " channels, only 9 are known");
                if (values.size() == 2) {
                    // The limits are tested before the cast to long, and the upper one also keeps
                    // the total computed below small.
                    if (values[1] < 0 || values[1] > 1e6 || values[1] != static_cast<long>(values[1]))
                        fail(l, keyword + ": key count " + w + " is not a count");
                    need = 2 + 14 * static_cast<size_t>(values[1]);
                }
            }
            // The last line has to end exactly with the last key. A number beyond it would
            // otherwise be dropped without notice.
            if (values.size() > need) fail(l, keyword + ": more numbers than its keys hold");
            text(raw[l]);
            ++l;
        }
        item.motion.keys.clear();
        for (size_t k = 0; k < static_cast<size_t>(values[1]); ++k) {
            // Nine channel values come first, then frame, linear flag, tension, continuity and
            // bias. Key 1, counted from 0, starts at values[16].
            const double *v = &values[2 + 14 * k];
            MotionKey key;
            for (int c = 0; c < CHANNELS; ++c) key.value[c] = v[c];
            key.frame = v[9];
            key.linear = v[10] != 0;
            key.tension = v[11];
            key.continuity = v[12];
            key.bias = v[13];
            // Keys must not go back in time, though two keys may share a frame.
            if (!item.motion.keys.empty() && key.frame < item.motion.keys.back().frame)
                fail(start,
                     keyword + ": key " + std::to_string(k + 1) + " at frame " + std::to_string(key.frame) +
                         " comes before the key ahead of it");
            item.motion.keys.push_back(key);
        }
        // Goes on with the first line after the keys, so an EndBehavior there is handled by run()
        // and still applies to this item.
        i = l;
    }

    // Reads a block from its Plugin line to its EndPlugin. Handler blocks of an item become a
    // PluginBlock that can be changed; any other block is kept as plain lines.
    void plugin(size_t start, const std::vector<std::string> &w) {
        if (w.size() < 4) fail(start, "a Plugin line needs a class, a number and a server name");
        auto n = number(w[2]);
        if (!n || !(*n >= -1e9 && *n <= 1e9)) fail(start, "Plugin: \"" + w[2] + "\" is not a number");
        PluginBlock b;
        b.className = w[1];
        b.number = static_cast<int>(*n);
        b.server = w[3];
        b.header = raw[start].text;
        b.headerEnd = raw[start].end;
        b.line = static_cast<int>(start + 1);
        size_t l = start + 1;
        for (;; ++l) {
            const std::string block = "Plugin " + b.className + " " + b.server;
            // Reported at the line where the block starts, since the end of the file would not
            // show which block is open.
            if (l >= raw.size()) fail(start, block + " has no EndPlugin: the file ends inside it");
            std::vector<std::string> bw = words(raw[l].text);
            if (!bw.empty() && bw[0] == "EndPlugin") break;
            // Blocks do not nest and hold no items: a block that runs into one lacks its
            // EndPlugin, and reading on would swallow the items after it.
            if (!bw.empty() && startsBlockOrItem(bw[0]))
                fail(start, block + " has no EndPlugin before the " + bw[0] + " of line " + std::to_string(l + 1));
            b.lines.push_back(raw[l].text);
            b.lineEnds.push_back(raw[l].end);
        }
        bool handler = b.className == "DisplacementHandler" || b.className == "ShaderHandler" ||
            b.className == "ItemMotionHandler";
        if (handler && !doc.items.empty()) {
            SceneItem &item = doc.items.back();
            // Moved first, so that the index stored in the line below is that of the block just
            // added. writeLines finds the block by this index, so removing or reordering plugins
            // breaks the link unless the lines are changed with them.
            item.plugins.push_back(std::move(b));
            // The line keeps the EndPlugin line as it was read.
            item.lines.push_back(
                {SceneLine::Plugin, raw[l].text, static_cast<int>(item.plugins.size() - 1), raw[l].end});
        } else {
            for (size_t k = start; k <= l; ++k) text(raw[k]);
        }
        i = l + 1;
    }

    void run(const std::string &content) {
        raw = splitLines(content);
        // The word lists are compared, so blanks around the mark are allowed but a second word on
        // the line is not.
        if (raw.empty() || words(raw[0].text) != std::vector<std::string>{"LWSC"})
            throw StageError(file + ":1: not an LWSC scene file (the first line is not LWSC)");
        if (raw.size() < 2 || words(raw[1].text) != std::vector<std::string>{"1"})
            fail(1, "scene version \"" + (raw.size() < 2 ? std::string() : raw[1].text) + "\" is not 1");
        // Line end for lines that have none of their own, such as those a plug-in adds. It follows
        // the first line, so a file with "\r\n" stays that way.
        doc.newline = raw[0].end.empty() ? "\n" : raw[0].end;
        text(raw[0]);
        text(raw[1]);
        i = 2;
        while (i < raw.size()) {
            size_t l = i;
            std::vector<std::string> w = words(raw[l].text);
            std::string kw = w.empty() ? "" : w[0];
            if (kw == "ObjectMotion" || kw == "LightMotion" || kw == "CameraMotion") {
                // A camera's motion can come without a ShowCamera line ahead of it. The camera is
                // created here, before motion() runs, or the keys would overwrite those of the
                // preceding object or light.
                if (kw == "CameraMotion" && (doc.items.empty() || doc.items.back().kind != ItemKind::Camera)) {
                    newItem(ItemKind::Camera, l).name = "Camera";
                }
                motion(l, kw);
                continue;
            }
            if (kw == "Plugin") {
                plugin(l, w);
                continue;
            }
            // Advanced before the keywords below are handled, so that the continue after
            // ParentObject and TargetObject cannot read the same line again.
            ++i;
            if (kw == "LoadObject") {
                std::string path = restAfterKeyword(raw[l].text);
                if (path.empty()) fail(l, "LoadObject names no file");
                SceneItem &it = newItem(ItemKind::Object, l);
                it.objectPath = path;
                // Either kind of slash separates folders: "Objects\ship.lwo" is named "ship.lwo".
                // objectPath keeps the path as written.
                size_t cut = path.find_last_of("/\\");
                it.name = cut == std::string::npos ? path : path.substr(cut + 1);
            } else if (kw == "AddNullObject") {
                SceneItem &it = newItem(ItemKind::Object, l);
                it.isNull = true;
                it.name = restAfterKeyword(raw[l].text);
                if (it.name.empty()) it.name = "Null";
            } else if (kw == "AddLight") {
                newItem(ItemKind::Light, l).name = "Light";
            } else if (kw == "ShowCamera") {
                newItem(ItemKind::Camera, l).name = "Camera";
            }
            if (kw == "ParentObject" || kw == "TargetObject") {
                SceneItem &it = current(l, kw);
                int n = intArg(w, 1, l);
                // 0 is allowed and stands for no object. The upper limit has to wait for
                // checkHierarchy, as a number may name an object that comes later in the file.
                if (n < 0) fail(l, kw + " " + w[1] + " is not an object number");
                (kw == "ParentObject" ? it.parent : it.target) = n;
                (kw == "ParentObject" ? it.parentRead : it.targetRead) = n;
                it.lines.push_back(
                    {kw == "ParentObject" ? SceneLine::Parent : SceneLine::Target, raw[l].text, n, raw[l].end});
                continue;
            }
            if (kw == "LightName")
                current(l, kw).name = restAfterKeyword(raw[l].text);
            else if (kw == "EndBehavior") {
                double v = numberArg(w, 1, l);
                if (v != 0 && v != 1 && v != 2) fail(l, "EndBehavior " + w[1] + " is none of 0, 1, 2");
                current(l, kw).motion.endBehavior = static_cast<int>(v);
            } else if (kw == "PivotPoint") {
                SceneItem &it = current(l, kw);
                for (int c = 0; c < 3; ++c) it.pivot[c] = numberArg(w, static_cast<size_t>(c + 1), l);
            } else if (kw == "ZoomFactor") {
                double z = numberArg(w, 1, l);
                if (!(z > 0)) fail(l, "ZoomFactor " + w[1] + " is not above 0");
                // Looks back for the nearest camera, since other items may have been added after
                // it. With no camera so far the value is not used, but the line is still kept as
                // text.
                for (auto it = doc.items.rbegin(); it != doc.items.rend(); ++it)
                    if (it->kind == ItemKind::Camera) {
                        it->zoom = z;
                        break;
                    }
            } else if (kw == "Particle/LineSize") {
                current(l, kw).lineSize = intArg(w, 1, l);
            } else if (kw == "FirstFrame")
                doc.firstFrame = intArg(w, 1, l);
            else if (kw == "LastFrame")
                doc.lastFrame = intArg(w, 1, l);
            else if (kw == "FrameStep") {
                doc.frameStep = intArg(w, 1, l);
                if (doc.frameStep < 1) fail(l, "FrameStep " + w[1] + " is below 1");
            } else if (kw == "FramesPerSecond") {
                doc.framesPerSecond = numberArg(w, 1, l);
                if (!(doc.framesPerSecond > 0)) fail(l, "FramesPerSecond " + w[1] + " is not above 0");
            } else if (kw == "BackdropColor") {
                Vec3 c;
                for (int k = 0; k < 3; ++k) c[k] = numberArg(w, static_cast<size_t>(k + 1), l) / 255.0;
                doc.backdrop = c;
            }
            // Reached by lines of unknown keywords too, so what is not understood here still gets
            // written back.
            text(raw[l]);
        }
        checkHierarchy();
    }

    // Runs once all items are known. Only parents are followed for loops; targets are checked for
    // range alone, so two items may target each other.
    void checkHierarchy() {
        std::vector<size_t> objects = doc.objectIndices();
        int count = static_cast<int>(objects.size());
        // Every number first: the loop search below walks through other items' parents.
        for (const SceneItem &it : doc.items)
            for (int v : {it.parent, it.target})
                if (v > count)
                    throw StageError(file + ": item \"" + it.name + "\" (line " + std::to_string(it.line) +
                                     ") names object " + std::to_string(v) + ", the scene has " +
                                     std::to_string(count));
        // Each item's chain of parents is followed until it meets an item known to be free of
        // loops; every item on the way then is too. A chain that meets itself is a loop. So each
        // item is walked over once, however deep the nesting.
        enum : unsigned char { unknown, onChain, free };
        std::vector<unsigned char> state(doc.items.size(), unknown);
        std::vector<size_t> chain;
        for (size_t k = 0; k < doc.items.size(); ++k) {
            chain.clear();
            for (size_t at = k; state[at] != free;) {
                // Met again within the walk that marked it. If object 1 has parent 2 and object 2
                // has parent 1, the walk from object 1 marks both, comes back to the first and
                // throws.
                if (state[at] == onChain) {
                    const SceneItem &it = doc.items[k];
                    throw StageError(file + ": item \"" + it.name + "\" (line " + std::to_string(it.line) +
                                     ") is its own parent through ParentObject");
                }
                state[at] = onChain;
                chain.push_back(at);
                // No parent ends the chain. It also guards the next line, where parent - 1 is used
                // as an index.
                if (doc.items[at].parent <= 0) break;
                at = objects[static_cast<size_t>(doc.items[at].parent - 1)];
            }
            for (size_t at : chain) state[at] = free;
        }
    }
};

}  // namespace

// ParentObject and TargetObject numbers count objects only, from 1. With items light, object,
// camera, object this returns {1, 3}, so object number 2 is items[3].
std::vector<size_t> SceneDocument::objectIndices() const {
    std::vector<size_t> out;
    for (size_t k = 0; k < items.size(); ++k)
        if (items[k].kind == ItemKind::Object) out.push_back(k);
    return out;
}

// Looks at the first word only and parses nothing, so a true result does not mean that parseScene
// will accept the text.
bool looksLikeScene(const std::string &text) {
    std::istringstream in(text);
    std::string w;
    return (in >> w) && w == "LWSC";
}

SceneDocument parseScene(const std::string &text, const std::string &fileName) {
    Parser p;
    p.file = fileName;
    p.run(text);
    p.doc.fileName = fileName;
    return std::move(p.doc);
}

SceneDocument readScene(const std::filesystem::path &file) {
    // Binary mode keeps "\r\n" from being translated on platforms that would do so, as splitLines
    // records the line ends itself.
    std::ifstream in(file, std::ios::binary);
    if (!in) throw StageError(file.string() + ": cannot open the scene file: " + systemReason());
    std::ostringstream s;
    s << in.rdbuf();
    return parseScene(s.str(), file.string());
}

std::string pluginHeader(const PluginBlock &b) {
    return "Plugin " + b.className + " " + std::to_string(b.number) + " " + b.server;
}

// item is null for the lines of doc.top. That holds because the parser puts only Text lines there;
// a Parent, Target or Plugin line in top would dereference it.
static void writeLines(std::string &out, const SceneDocument &doc, const SceneItem *item,
                       const std::vector<SceneLine> &lines) {
    for (const SceneLine &l : lines) {
        switch (l.kind) {
            case SceneLine::Text: out += l.text + l.end; break;
            case SceneLine::Parent:
            case SceneLine::Target: {
                int now = l.kind == SceneLine::Parent ? item->parent : item->target;
                int read = l.kind == SceneLine::Parent ? item->parentRead : item->targetRead;
                // An unchanged number gives back the original line with its spacing. A changed one
                // is written anew as keyword, one space and number, with the old line end.
                out += (now == read
                            ? l.text
                            : (l.kind == SceneLine::Parent ? "ParentObject " : "TargetObject ") + std::to_string(now)) +
                    l.end;
                break;
            }
            case SceneLine::Plugin: {
                const PluginBlock &b = item->plugins[static_cast<size_t>(l.value)];
                // The header is the line as it was read, so changing className, number or server
                // has no effect here unless header is set too, for which pluginHeader gives the
                // text.
                out += b.header + (b.headerEnd.empty() ? doc.newline : b.headerEnd);
                // lines may have been replaced by a longer list than was read. Lines without a
                // recorded end get the document's line end.
                for (size_t k = 0; k < b.lines.size(); ++k)
                    out += b.lines[k] + (k < b.lineEnds.size() ? b.lineEnds[k] : doc.newline);
                out += (l.text.empty() ? std::string("EndPlugin") : l.text) + l.end;
                break;
            }
        }
    }
}

std::string sceneText(const SceneDocument &doc) {
    std::string out;
    writeLines(out, doc, nullptr, doc.top);
    for (const SceneItem &it : doc.items) writeLines(out, doc, &it, it.lines);
    return out;
}

// Counts the blocks held by items. Blocks kept as plain text lines are not included, on either
// side of the comparison in writeScene.
static size_t pluginBlocks(const SceneDocument &doc) {
    size_t n = 0;
    for (const SceneItem &it : doc.items) n += it.plugins.size();
    return n;
}

// The first plug-in block whose lines differ between the two documents of as many items, or none.
static const PluginBlock *changedBlock(const SceneDocument &wrote, const SceneDocument &back) {
    // Indexes back by wrote's item count, so the caller has to make sure first that both counts
    // are equal.
    for (size_t k = 0; k < wrote.items.size(); ++k) {
        const auto &a = wrote.items[k].plugins, &b = back.items[k].plugins;
        for (size_t n = 0; n < a.size(); ++n)
            if (n >= b.size() || a[n].lines != b[n].lines) return &a[n];
    }
    return nullptr;
}

void writeScene(const std::filesystem::path &file, const SceneDocument &doc) {
    std::string text = sceneText(doc);
    // The scene must read back as it stands: a line a plug-in saved that ends its block early
    // or starts an item would lose items, or make some, when the scene is read again.
    std::string why;
    // Done before the file is opened, because opening it for writing empties it; a refused scene
    // leaves the existing file as it was. The counts are compared first, then the lines of each
    // block: a saved line with a newline inside would read back as two.
    try {
        SceneDocument back = parseScene(text, file.string());
        if (back.items.size() != doc.items.size() || pluginBlocks(back) != pluginBlocks(doc))
            why = "it would read back with " + std::to_string(back.items.size()) + " items and " +
                std::to_string(pluginBlocks(back)) + " plug-in blocks, not " + std::to_string(doc.items.size()) +
                " and " + std::to_string(pluginBlocks(doc));
        else if (const PluginBlock *b = changedBlock(doc, back))
            why = "it would read back with other lines in the block " + pluginHeader(*b);
    } catch (const StageError &e) {
        why = std::string("it would not read back (") + e.what() + ")";
    }
    if (!why.empty())
        throw StageError(file.string() + ": the scene is not written: " + why +
                         " (a plug-in saved a line that ends its block, starts an item or breaks in two)");
    std::ofstream out(file, std::ios::binary);
    out << text;
    // Closing flushes the buffer, so the test after it also catches a write that fails only then,
    // as well as a file that could not be opened.
    out.close();
    if (!out) throw StageError(file.string() + ": cannot write the scene file: " + systemReason());
}

}  // namespace stage
