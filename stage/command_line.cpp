/*
 * Turns the program's arguments into an Options value and builds the help, usage and version
 * texts. Two tables drive both jobs: one describes the commands, the other the options, each with
 * a bit mask of the commands that take it and a function that stores its value. Parsing looks an
 * option up, checks its mask against the command and calls that function, while the help prints
 * the same entries. Every error found in the arguments is thrown as a UsageError, and the texts
 * are returned as strings for the caller to print.
 */
#include "stage/command_line.h"

#include <cctype>
#include <cstdlib>
#include <functional>
#include <limits>

#ifndef STAGE_VERSION
// Used when the build defines no version. A definition has to be a quoted string, because
// versionText joins it to other text.
#define STAGE_VERSION "0"
#endif

namespace stage {

namespace {

// One entry of the command table, read by findCommand and helpText. Parsing itself recognises
// commands through commandBit.
struct Command {
    const char *name;
    const char *arguments;  // after the command's name
    const char *shortArguments;  // in the overview
    // Must not be empty and takes no full stop: a command's own help capitalises the first letter
    // and adds the stop, while the overview prints it as it stands.
    const char *summary;  // one line
    // May be empty, and is then left out of the help. Otherwise it brings its own line ends, the
    // last one included.
    const char *description;
    const char *examples;
};

// The overview lists the commands in this order. A new command that runs also needs a bit below, a
// case in commandBit and a mention in usageText.
const Command commands[] = {
    {"run", "SCENE.lws [options]", "SCENE.lws ...", "play a scene through its plug-ins and write what they did",
     "Loads the scene, its objects and the plug-in modules of the plug-in list, creates every\n"
     "plug-in of the scene as the host does, and plays the frames from FirstFrame to LastFrame\n"
     "by FrameStep. Outputs are written only when asked for. The plug-ins run with the scene's\n"
     "folder (or --content DIR) as the current folder, so relative paths in their settings mean\n"
     "what they mean next to the scene; paths on the command line are the shell's.\n",
     "  stage run bounce.lws --positions points.csv\n"
     "  stage run bounce.lws --frames 60-62 --render frames --size 320x240\n"
     "  stage run fountain.lws --bake fountain.qmf --layout 1\n"
     "  stage run emitter.lws --merge riders.lws --items items.csv\n"},
    {"panel", "SCENE.lws --item N --server NAME [options]", "SCENE.lws ...",
     "open a plug-in's panel and save what was set",
     "Loads the scene as run does, plays the frames of --frames (without writing them), then\n"
     "opens the panel of the plug-in of server NAME on item N (items count from 1 in the scene's\n"
     "order: objects, lights, camera as they stand in the file). Panels exist in the Windows build\n"
     "(wine stage.exe panel ...); the native build has none, and the emitter module answers its\n"
     "scene builder's panels from an answer file there (see stage/README.md). --save and\n"
     "--save-objects then write the scene and objects with what the panel set.\n",
     "  stage panel bounce.lws --item 3 --server ZELVAR --frames 0-30 --save edited.lws\n"
     "  stage panel bounce.lws --item 3 --server ZELVAR --frames 0-30 --answer builder.txt\n"
     "      --answer particles.lws\n"},
    {"servers", "[--config LW.CFG]", "", "list the servers of every module in the plug-in list",
     "Opens every module the plug-in list names, checks its descriptor and prints each server's\n"
     "class, name and module file. A module or server that cannot be had is named on standard\n"
     "error, and the status is 1.\n",
     "  stage servers\n"
     "  stage servers --config /path/to/LW.CFG\n"},
    {"info", "FILE", "FILE", "what an object, a scene, a QMF, PC2, MDD, PLY or OBJ file holds",
     "Tells the kinds apart by their content (MDD and OBJ files by their extension) and prints\n"
     "their counts: points, polygons and surfaces (with their shaders) of an object; frames,\n"
     "items and plug-ins of a scene; particles, frames and layout of a QMF file; points and\n"
     "frames of a point cache.\n",
     "  stage info bounce.lws\n"
     "  stage info objects/lowgnd.lwo\n"},
    {"convert", "IN OUT [--layout 0|1] [--fps N]", "IN OUT", "convert a point cache or an object to another format",
     "The formats are told by the extensions: .qmf, .pc2 and .mdd point caches, .lwo, .ply and\n"
     ".obj objects; a cache converts to a cache, an object to an object. What the output format\n"
     "cannot hold is named on standard error (docs/interop.md).\n",
     "  stage convert fountain.qmf fountain.pc2\n"
     "  stage convert splash.mdd splash.qmf --fps 25 --layout 1\n"
     "  stage convert objects/lowgnd.lwo lowgnd.obj\n"},
    {"help", "[COMMAND]", "[COMMAND]", "this overview, or one command's options and examples", "",
     "  stage help run\n"
     "  stage run --help\n"},
};

// Powers of two, so that one option can name several commands: cRun | cPanel is 3 and matches
// both.
enum : unsigned { cRun = 1, cPanel = 2, cServers = 4, cInfo = 8, cConvert = 16 };

// Gives 0 for "help" as well as for an unknown or empty name. Callers that must tell these apart
// check the name themselves.
unsigned commandBit(const std::string &name) {
    if (name == "run") return cRun;
    if (name == "panel") return cPanel;
    if (name == "servers") return cServers;
    if (name == "info") return cInfo;
    if (name == "convert") return cConvert;
    return 0;
}

// One entry of the option table, used for parsing as well as for the help, so the two cannot list
// different options.
struct Option {
    const char *name;
    const char *value;  // null: a switch
    unsigned commands;
    // Line ends inside the text are allowed; optionLines indents what follows them.
    const char *help;
    // Receives the raw value and may throw UsageError when it is malformed.
    std::function<void(Options &, const std::string &)> set;
};

// Builds the setter for a plain text option by capturing which member to fill. The text is stored
// unchecked, and giving the option again replaces the earlier value.
auto store(std::optional<std::string> Options::*field) {
    return [field](Options &o, const std::string &v) { o.*field = v; };
}

// The list is built on the first call and not changed afterwards, so pointers to its entries stay
// valid while the arguments are parsed.
const std::vector<Option> &options() {
    static const std::vector<Option> list = {
        {"--config", "LW.CFG", cRun | cPanel | cServers,
         "the plug-in list (default: LW.CFG in the current folder,\nelse the one the build wrote beside stage)",
         store(&Options::config)},
        {"--frames", "A-B", cRun | cPanel,
         "frames A to B by the scene's FrameStep (one number: that frame); the\n"
         "scene's frames before A are played first without output, so every\n"
         "frame written is the one a full run writes",
         store(&Options::frames)},
        {"--content", "DIR", cRun | cPanel, "the current folder of the plug-ins (default: the scene's folder)",
         store(&Options::content)},
        {"--render", "DIR", cRun, "one PNG image a frame, DIR/frameNNNN.png (native build)", store(&Options::render)},
        {"--size", "WxH", cRun, "size of the rendered images (default 640x480)", store(&Options::size)},
        {"--positions", "F.csv", cRun, "every point of every object: frame,object,point,x,y,z",
         store(&Options::positions)},
        {"--items", "F.csv", cRun, "every item's world position and rotation: frame,item,x,y,z,h,p,b",
         store(&Options::items)},
        {"--shading", "F.csv", cRun, "every polygon's shaded colour: frame,object,polygon,r,g,b,t",
         store(&Options::shading)},
        {"--bake", "F.qmf", cRun, "one object's points and colours, frame by frame, as a QMF motion file",
         store(&Options::bake)},
        {"--layout", "0|1", cRun | cConvert,
         "QMF layout of --bake (or of a QMF file converted to): 0 every particle\neach frame, 1 those that changed",
         [](Options &o, const std::string &v) {
             // "x" is already refused by parseInt as no whole number; "2" gets through it and
             // fails the test that follows.
             o.layout = parseInt("--layout", v);
             if (o.layout != 0 && o.layout != 1) throw UsageError("stage: --layout must be 0 or 1");
         }},
        {"--bake-object", "N", cRun,
         "the object --bake writes, counted from 1 (default: the first object\nwith a displacement plug-in)",
         [](Options &o, const std::string &v) { o.bakeObject = parseInt("--bake-object", v); }},
        {"--pc2", "F.pc2", cRun, "one object's world points a frame as a PC2 point cache (--cache-object)",
         [](Options &o, const std::string &v) { o.interchange.pc2 = v; }},
        {"--mdd", "F.mdd", cRun, "the same as an MDD point cache",
         [](Options &o, const std::string &v) { o.interchange.mdd = v; }},
        {"--ply", "DIR", cRun, "one PLY file a frame for every object with points (or --cache-object)",
         [](Options &o, const std::string &v) { o.interchange.ply = v; }},
        {"--cache-object", "N", cRun,
         "the object of --pc2, --mdd and --ply (default: the --bake object;\nfor --ply every one)",
         [](Options &o, const std::string &v) { o.interchange.cacheObject = parseInt("--cache-object", v); }},
        {"--fps", "N", cConvert, "frames a second of an MDD file read or written (default 30)", store(&Options::fps)},
        {"--save", "F.lws", cRun | cPanel, "the scene with every plug-in's saved settings, after the frames",
         store(&Options::save)},
        {"--save-objects", "DIR", cRun | cPanel, "every object with its surface shaders' saved data, into DIR",
         store(&Options::saveObjects)},
        {"--merge", "B.lws", cRun | cPanel, "loads the items of a second scene too", store(&Options::merge)},
        {"--answer", "PATH", cRun | cPanel, "answers the plug-ins' file requests, one PATH each, in order (repeat it)",
         [](Options &o, const std::string &v) { o.answers.push_back(v); }},
        {"--item", "N", cPanel, "the item whose plug-in panel opens, counted from 1",
         [](Options &o, const std::string &v) { o.item = parseInt("--item", v); }},
        {"--server", "NAME", cPanel, "the server whose panel opens", store(&Options::server)},
    };
    return list;
}

// The match is exact, case included. The result points into the constant table and is null for an
// unknown name.
const Command *findCommand(const std::string &name) {
    for (const Command &c : commands)
        if (name == c.name) return &c;
    return nullptr;
}

// Formats the options whose mask contains the given bit, in table order, with the help texts
// starting at column 22.
std::string optionLines(unsigned bit) {
    std::string out;
    for (const Option &o : options()) {
        if (!(o.commands & bit)) continue;
        std::string head = std::string("  ") + o.name + (o.value ? std::string(" ") + o.value : "");
        // "  --fps N" has 9 characters and gets 13 blanks. A head of 22 or more would touch its
        // help text, so the text then starts on the next line.
        if (head.size() < 22)
            head += std::string(22 - head.size(), ' ');
        else
            head += "\n" + std::string(22, ' ');
        std::string help = o.help;
        // Continuation lines get the same indent. The search resumes just after the line end
        // found, and the inserted blanks contain no line end, so each one is handled once.
        for (size_t at = help.find('\n'); at != std::string::npos; at = help.find('\n', at + 1))
            help.insert(at + 1, std::string(22, ' '));
        out += head + help + "\n";
    }
    return out;
}

// Shared by the overview and the help of each command that has a bit.
const char statuses[] =
    "exit status:\n"
    "  0  nothing went wrong: every plug-in ran and every output was written\n"
    "  1  something went wrong: each problem is named once in the closing summary (a run is\n"
    "     finished first where that is sound)\n"
    "  2  the command line is wrong: nothing was done\n";

}  // namespace

int parseInt(const std::string &option, const std::string &v) {
    // strtoll leaves end at the first character it cannot use, so "12x" is refused because of the
    // x. An empty text also leaves end at a zero and needs its own test. Signs and leading blanks
    // are accepted.
    char *end = nullptr;
    long long n = std::strtoll(v.c_str(), &end, 10);
    if (v.empty() || *end) throw UsageError("stage: " + option + " \"" + v + "\" is not a whole number");
    // 3000000000 fits a long long but not an int and is refused here. Still longer numbers are cut
    // by strtoll to the limits of long long, so they fail the same test.
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
        throw UsageError("stage: " + option + " \"" + v + "\" is out of range");
    return static_cast<int>(n);
}

// Works in one pass from left to right: the command first, then options with their values and
// positional arguments in any order. How many positional arguments a command needs is not checked
// here, except for help.
Options parseCommandLine(const std::vector<std::string> &args) {
    Options o;
    size_t i = 0;
    // Only the first argument can be the command. When it starts with a dash the command stays
    // empty, which leaves room for a bare "--help" or "--version".
    if (!args.empty() && args[0].rfind("-", 0) != 0) o.command = args[i++];
    // Help has no bit and is therefore let through by name.
    if (!o.command.empty() && o.command != "help" && !commandBit(o.command))
        throw UsageError("stage: unknown command \"" + o.command + "\"");
    for (; i < args.size(); ++i) {
        const std::string &a = args[i];
        // Help and version are handled ahead of the table because they take no value and fit every
        // command, or none. Parsing goes on after them, so a later unknown option is still an
        // error.
        if (a == "-h" || a == "--help") {
            o.help = true;
            continue;
        }
        if (a == "--version") {
            o.version = true;
            continue;
        }
        // An argument with a single dash, such as "-x", counts as positional. After help
        // everything else does too, so "help --frames" is reported as an unknown command.
        if (a.rfind("--", 0) != 0 || o.command == "help") {
            o.positional.push_back(a);
            continue;
        }
        // Name and value are separate arguments: "--frames=60-62" equals no name in the table and
        // is refused as unknown.
        const Option *opt = nullptr;
        for (const Option &c : options())
            if (a == c.name) opt = &c;
        if (!opt) throw UsageError("stage: unknown option \"" + a + "\"");
        // Without a command the bit is 0 and matches no mask, so a known option ends in the
        // message that it belongs after a command.
        const unsigned bit = commandBit(o.command);
        if (!(opt->commands & bit))
            throw UsageError(o.command.empty() ? "stage: " + a + " belongs after a command"
                                               : "stage " + o.command + " takes no " + a);
        // The next argument is taken as the value even if it starts with a dash, which lets
        // "--item -3" reach parseInt. Advancing i keeps the loop from reading it a second time.
        if (i + 1 >= args.size()) throw UsageError("stage: " + a + " needs a value (" + opt->value + ")");
        opt->set(o, args[++i]);
    }
    // Checked after the loop, once all the words after help have been collected.
    if (o.command == "help") {
        if (o.positional.size() > 1) throw UsageError("stage help: give at most one command");
        if (!o.positional.empty() && !findCommand(o.positional[0]))
            throw UsageError("stage help: unknown command \"" + o.positional[0] + "\"");
    }
    return o;
}

// An empty or unknown name gives the overview instead of an error; parseCommandLine has refused
// unknown names before that.
std::string helpText(const std::string &command) {
    if (const Command *c = command.empty() ? nullptr : findCommand(command)) {
        std::string summary = c->summary;
        // The cast matters because toupper is undefined for negative char values.
        summary[0] = char(std::toupper(static_cast<unsigned char>(summary[0])));
        std::string out = std::string("usage: stage ") + c->name + " " + c->arguments + "\n\n" + summary + ".\n";
        if (*c->description) out += std::string("\n") + c->description;
        // Help has no bit, so its own page shows neither options nor exit statuses.
        if (const unsigned bit = commandBit(command)) out += "\noptions:\n" + optionLines(bit);
        out += std::string("\nexamples:\n") + c->examples;
        if (commandBit(command)) out += std::string("\n") + statuses;
        return out;
    }
    std::string out =
        "stage: the host stand-in of the Zelvar particle plug-ins. It loads the plug-in modules of\n"
        "a plug-in list as the host does, plays scenes through them and writes what they did.\n\n"
        "usage: stage COMMAND [ARGUMENTS]\n\ncommands:\n";
    for (const Command &c : commands) {
        // "  run SCENE.lws ..." has 19 characters and gets 5 blanks, which puts the summaries at
        // column 24. A longer head still gets one blank.
        std::string head = std::string("  ") + c.name + (*c.shortArguments ? " " : "") + c.shortArguments;
        head += std::string(head.size() < 24 ? 24 - head.size() : 1, ' ');
        out += head + c.summary + "\n";
    }
    out +=
        "\n  -h, --help            this text, or with a command its own help\n"
        "  --version             stage's version\n\n";
    out += statuses;
    out +=
        "\n\"stage help COMMAND\" shows a command's options and examples. stage/README.md and\n"
        "docs/scenes.md say more: what stage decides where the host's behaviour is not written\n"
        "down, and how to write a scene by hand.\n";
    return out;
}

// The command names are written out here and do not follow the table.
std::string usageText() {
    return "usage: stage COMMAND [ARGUMENTS]   (commands: run, panel, servers, info, convert, help; \"stage --help\" "
           "tells more)\n";
}

std::string versionText() {
    return std::string("stage ") + STAGE_VERSION +
        ", host stand-in of the Zelvar particle plug-ins (module descriptor version 2, handler version 1)\n";
}

}  // namespace stage
