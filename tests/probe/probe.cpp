// The probe module: records every call the host makes, one line each, in the file named by
// STAGE_PROBE_LOG, so that tests can check the host's behaviour without the real modules.
//
// Its settings come from its load state and steer what it does:
//   scene lines  "flags N"            displacement flags result
//                "offset dx dy dz"    added to every evaluated point
//                "error SLOT TEXT"    the slot (newTime, load, save, copy) returns TEXT
//                "write TEXT"         save writes TEXT as one more line after those it read
//                "set x y z"          item motion: sets the item's position
//                "turn h p b"         item motion: sets its rotation (radians)
//                "get CODE"           item motion: logs get(CODE) at the current time
//                "slow MS"            each displacement evaluate takes MS milliseconds more
//                "post"               win32: each new time posts a message to the host window, and
//                                     the exported FilterDllMsg and ProcessDllIdle log their calls
//   object data  the same words as text; "color r g b" and "transparency t" for the shader.
// Every line it read (after the header in scene mode) is written back by save.
#include "host/lwhost.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// One plug-in instance of any of the three kinds. The host holds it as the opaque handle it passes
// back to each callback, so the fields for displacement, shading and item motion sit side by side
// and a kind just ignores those it has no use for. The instance belongs to the host from create
// until destroy deletes it.
struct ProbeInstance {
    int id = 0;
    const char *kind = "";
    int32_t flags = 0;
    double offset[3] = {0, 0, 0};
    bool setPos = false, setRot = false;
    double pos[3] = {0, 0, 0}, rot[3] = {0, 0, 0};
    std::vector<int> getCodes;
    // A negative value means not set. Black, "color 0 0 0", therefore still counts as a colour,
    // because the tests below use >= 0.
    double color[3] = {-1, -1, -1};
    double transparency = -1;
    std::vector<std::string> errorSlots, errorTexts;
    std::vector<std::string> lines;  // settings as read, written back by save
    std::vector<std::string> extraLines;  // "write" lines: saved after them
    int evaluations = 0;
    std::string savedError;
};

// Shared by instances of all kinds and never reused, so a number in the log names one instance for
// the whole life of the module.
int nextId = 0;
// Null until the first handler activation passes its version check; replaced by each later one.
GlobalFunc *hostGlobal = nullptr;
// This and slowMs belong to the module, not to an instance: once any instance reads "post" or
// "slow", the setting holds for all of them.
bool postMessages = false;
int slowMs = 0;

// Opens, appends and closes for each line, so what was logged is on disk even if the host dies in
// the next call. Earlier content is kept, and without the variable or a writable file the line is
// dropped silently.
void logLine(const std::string &text) {
    const char *path = std::getenv("STAGE_PROBE_LOG");
    if (!path || !*path) return;
    if (std::FILE *f = std::fopen(path, "ab")) {
        std::fputs(text.c_str(), f);
        std::fputc('\n', f);
        std::fclose(f);
    }
}

// Nine significant digits keep the log short and stable: 0.1 prints as "0.1" and a third as
// "0.333333333".
std::string num(double v) {
    char b[40];
    std::snprintf(b, sizeof b, "%.9g", v);
    return b;
}

std::string triple(const double v[3]) { return num(v[0]) + "," + num(v[1]) + "," + num(v[2]); }

std::string itemName(LWItemID item) {
    if (!item) return "(none)";
    auto *info = hostGlobal ? static_cast<LWItemInfo *>(hostGlobal(LWITEMINFO_NAME, 0)) : nullptr;
    return info ? info->name(item) : "?";
}

std::string tag(ProbeInstance *p, const char *slot) {
    return std::string(p->kind) + "." + slot + " #" + std::to_string(p->id);
}

// Gives the text set for this slot, or null for success. The first match wins when a slot is
// listed twice. The pointer leads into the instance's own savedError, so it holds only until the
// next matching call, a copy into the instance or destroy.
const char *errorFor(ProbeInstance *p, const char *slot) {
    for (size_t i = 0; i < p->errorSlots.size(); ++i)
        if (p->errorSlots[i] == slot) {
            p->savedError = p->errorTexts[i];
            return p->savedError.c_str();
        }
    return nullptr;
}

// Applies one settings line. An unknown word changes nothing, yet load has already stored the
// line, so save still returns it.
void applySetting(ProbeInstance *p, const std::string &line) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    if (word == "flags")
        in >> p->flags;
    else if (word == "offset")
        in >> p->offset[0] >> p->offset[1] >> p->offset[2];
    else if (word == "set") {
        in >> p->pos[0] >> p->pos[1] >> p->pos[2];
        p->setPos = true;
    } else if (word == "turn") {
        in >> p->rot[0] >> p->rot[1] >> p->rot[2];
        p->setRot = true;
    } else if (word == "get") {
        int c = 0;
        in >> c;
        // Codes pile up: two "get" lines make each motion evaluate log two values, in the order
        // read.
        p->getCodes.push_back(c);
    } else if (word == "post")
        postMessages = true;
    else if (word == "slow")
        in >> slowMs;
    else if (word == "color")
        in >> p->color[0] >> p->color[1] >> p->color[2];
    else if (word == "transparency")
        in >> p->transparency;
    else if (word == "write") {
        std::string text;
        // Skips the blanks before the text and takes the rest of the line, inner spaces included.
        std::getline(in >> std::ws, text);
        p->extraLines.push_back(text);
    } else if (word == "error") {
        std::string slot, text;
        in >> slot;
        // "error newTime Out of range" gives slot "newTime" and text "Out of range".
        std::getline(in >> std::ws, text);
        p->errorSlots.push_back(slot);
        p->errorTexts.push_back(text);
    }
}

LWInstance create(const char *kind) {
    auto *p = new ProbeInstance;
    p->id = ++nextId;
    p->kind = kind;
    logLine(tag(p, "create"));
    return p;
}
LWInstance createDisp() { return create("disp"); }
LWInstance createShader() { return create("shader"); }
LWInstance createMotion() { return create("motion"); }

void destroy(LWInstance inst) {
    auto *p = static_cast<ProbeInstance *>(inst);
    logLine(tag(p, "destroy") + " evaluations=" + std::to_string(p->evaluations));
    delete p;
}

LWError copy(LWInstance from, LWInstance to) {
    auto *a = static_cast<ProbeInstance *>(from);
    auto *b = static_cast<ProbeInstance *>(to);
    logLine(tag(b, "copy") + " from=" + std::to_string(a->id));
    // The assignment below overwrites the whole struct, so the target's id and kind are put aside
    // and restored; otherwise two instances would log under one number. Everything else comes
    // over, the evaluation count included.
    int id = b->id;
    const char *kind = b->kind;
    *b = *a;
    b->id = id;
    b->kind = kind;
    return nullptr;
}

LWError load(LWInstance inst, const LWLoadState *state) {
    auto *p = static_cast<ProbeInstance *>(inst);
    logLine(tag(p, "load") + " mode=" + std::to_string(state->ioMode));
    char buffer[64];
    bool first = true;
    std::string objectText;
    for (;;) {
        int32_t n = state->read(state->readData, buffer, static_cast<int32_t>(sizeof buffer));
        // A negative count ends the settings in either mode. In scene mode a count of 0 is just an
        // empty line and is kept; in object mode it ends the data.
        if (n < 0) {
            logLine("  read -1");
            break;
        }
        if (state->ioMode == LWIO_SCENE) {
            std::string line(buffer);
            logLine("  read " + std::to_string(n) + " [" + line + "]");
            if (first) {
                first = false;  // the host's header line, not ours
                continue;
            }
            p->lines.push_back(line);
            applySetting(p, line);
        } else {
            logLine("  read " + std::to_string(n));
            objectText.append(buffer, static_cast<size_t>(n));
            if (n == 0) break;
        }
    }
    // Lines are split only after all the data is in, because a 64-byte read can stop in the middle
    // of one. A last line without a newline still counts.
    if (state->ioMode == LWIO_OBJECT) {
        std::istringstream in(objectText);
        std::string line;
        while (std::getline(in, line)) {
            p->lines.push_back(line);
            applySetting(p, line);
        }
    }
    return errorFor(p, "load");
}

LWError save(LWInstance inst, const LWSaveState *state) {
    auto *p = static_cast<ProbeInstance *>(inst);
    logLine(tag(p, "save") + " mode=" + std::to_string(state->ioMode));
    if (state->ioMode == LWIO_SCENE) {
        // Scene mode makes one write call per line. extraLines stay apart from lines, so saving
        // twice gives the same output both times.
        for (const std::string &l : p->lines) state->write(state->writeData, l.c_str(), static_cast<int32_t>(l.size()));
        for (const std::string &l : p->extraLines)
            state->write(state->writeData, l.c_str(), static_cast<int32_t>(l.size()));
    } else {
        // Object data goes out as a single block with a newline after each line, which load splits
        // into the same lines again. "write" lines are not added here.
        std::string all;
        for (const std::string &l : p->lines) all += l + "\n";
        state->write(state->writeData, all.c_str(), static_cast<int32_t>(all.size()));
    }
    // Asked for last, so the settings have been written even when the slot reports an error.
    return errorFor(p, "save");
}

LWError dispNewTime(LWInstance inst, LWItemID object, int32_t frame, double time) {
    auto *p = static_cast<ProbeInstance *>(inst);
    logLine(tag(p, "newTime") + " item=" + itemName(object) + " frame=" + std::to_string(frame) + " time=" + num(time));
#ifdef _WIN32
    // Posting only queues the message and returns. The frame travels in wParam, where FilterDllMsg
    // reads it if the host shows it the message.
    if (postMessages && hostGlobal) {
        auto *display = static_cast<HostDisplayInfo *>(hostGlobal(HOSTDISPLAYINFO_NAME, 0));
        if (display && display->window) PostMessageA(static_cast<HWND>(display->window), WM_USER + 7, frame, 0);
    }
#endif
    return errorFor(p, "newTime");
}

void dispEvaluate(LWInstance inst, LWDisplacementAccess *a) {
    auto *p = static_cast<ProbeInstance *>(inst);
    ++p->evaluations;
    logLine(tag(p, "evaluate") + " object=" + triple(a->objectPos) + " pos=" + triple(a->pos));
    // Done after logging, so the log shows the position as the host passed it in. The offset adds
    // to pos and leaves objectPos alone.
    for (int i = 0; i < 3; ++i) a->pos[i] += p->offset[i];
    if (slowMs > 0) {
#ifdef _WIN32
        Sleep(static_cast<DWORD>(slowMs));
#else
        std::this_thread::sleep_for(std::chrono::milliseconds(slowMs));
#endif
    }
}

int32_t dispFlags(LWInstance inst) {
    auto *p = static_cast<ProbeInstance *>(inst);
    logLine(tag(p, "flags"));
    return p->flags;
}

LWError shaderInit(LWInstance inst) {
    logLine(tag(static_cast<ProbeInstance *>(inst), "init"));
    return nullptr;
}
void shaderCleanup(LWInstance inst) { logLine(tag(static_cast<ProbeInstance *>(inst), "cleanup")); }
LWError shaderNewTime(LWInstance inst, int32_t frame, double time) {
    auto *p = static_cast<ProbeInstance *>(inst);
    logLine(tag(p, "newTime") + " frame=" + std::to_string(frame) + " time=" + num(time));
    return errorFor(p, "newTime");
}
void shaderEvaluate(LWInstance inst, LWShaderAccess *a) {
    auto *p = static_cast<ProbeInstance *>(inst);
    ++p->evaluations;
    logLine(tag(p, "evaluate") + " item=" + itemName(a->objectItem) + " polygon=" + std::to_string(a->polygon) +
            " spot=" + triple(a->spot) + " color=" + triple(a->color) + " t=" + num(a->transparency));
    // The first channel alone decides whether a colour was set. shaderFlags makes the same test,
    // so the flags announced match what is changed here.
    if (p->color[0] >= 0)
        for (int i = 0; i < 3; ++i) a->color[i] = p->color[i];
    if (p->transparency >= 0) a->transparency = p->transparency;
}
int32_t shaderFlags(LWInstance inst) {
    auto *p = static_cast<ProbeInstance *>(inst);
    logLine(tag(p, "flags"));
    return (p->color[0] >= 0 ? LWSHF_COLOR : 0) | (p->transparency >= 0 ? LWSHF_TRANSPARENCY : 0);
}

void motionEvaluate(LWInstance inst, const LWItemMotionAccess *a) {
    auto *p = static_cast<ProbeInstance *>(inst);
    ++p->evaluations;
    logLine(tag(p, "evaluate") + " item=" + itemName(a->item) + " frame=" + std::to_string(a->frame) +
            " time=" + num(a->time));
    // Logged before the set calls below, so the values are those found before this evaluation
    // changes anything.
    for (int code : p->getCodes) {
        double v[3];
        a->get(code, a->time, v);
        logLine("  get " + std::to_string(code) + " " + triple(v));
    }
    if (p->setPos) a->set(LWIP_POSITION, p->pos);
    if (p->setRot) a->set(LWIP_ROTATION, p->rot);
}

// Checks shared by the three handler activations; their order decides which code the host sees. A
// wrong version is refused before global is used, then the first missing service, then a null
// local.
int32_t activateHandler(const char *cls, int32_t version, GlobalFunc *global, void *local) {
    logLine(std::string("activate ") + cls + " version=" + std::to_string(version));
    if (version != HANDLER_VERSION) return AFUNC_BADVERSION;
    hostGlobal = global;
    const char *services[] = {LWMESSAGES_NAME, LWOBJECTINFO_NAME, HOSTDISPLAYINFO_NAME,
                              LWITEMINFO_NAME, LWFILEREQ_NAME,    LWSCENEINFO_NAME};
    for (const char *s : services)
        if (!global(s, 0)) {
            logLine(std::string("  missing ") + s);
            return AFUNC_BADGLOBAL;
        }
    if (!local) return AFUNC_BADLOCAL;
    return AFUNC_OK;
}

int32_t activateDisp(int32_t version, GlobalFunc *global, void *local, void *) {
    int32_t r = activateHandler("DisplacementHandler", version, global, local);
    if (r != AFUNC_OK) return r;
    // For a handler class, local is the host's empty callback table, filled here in slot order.
    auto *h = static_cast<DisplacementHandler *>(local);
    *h = {createDisp, destroy, copy, load, save, dispNewTime, dispEvaluate, dispFlags};
    return AFUNC_OK;
}
int32_t activateShader(int32_t version, GlobalFunc *global, void *local, void *) {
    int32_t r = activateHandler("ShaderHandler", version, global, local);
    if (r != AFUNC_OK) return r;
    auto *h = static_cast<ShaderHandler *>(local);
    *h = {createShader, destroy,       copy,          load,           save,
          shaderInit,   shaderCleanup, shaderNewTime, shaderEvaluate, shaderFlags};
    return AFUNC_OK;
}
int32_t activateMotion(int32_t version, GlobalFunc *global, void *local, void *) {
    int32_t r = activateHandler("ItemMotionHandler", version, global, local);
    if (r != AFUNC_OK) return r;
    auto *h = static_cast<ItemMotionHandler *>(local);
    *h = {createMotion, destroy, copy, load, save, motionEvaluate};
    return AFUNC_OK;
}

// The interface adds "edited" to the instance's settings, so a saved scene shows it ran.
int32_t activateInterface(int32_t version, GlobalFunc *global, void *local, void *) {
    logLine("activate Interface version=" + std::to_string(version));
    if (version != HANDLER_VERSION || !global) return AFUNC_BADVERSION;
    auto *display = static_cast<HostDisplayInfo *>(global(HOSTDISPLAYINFO_NAME, 0));
    logLine(std::string("  window=") + (display && display->window ? "yes" : "no"));
    if (!local) return AFUNC_BADLOCAL;
    // For an interface class, local is the instance being edited, not a callback table. One
    // function can serve all three kinds because they share ProbeInstance.
    auto *p = static_cast<ProbeInstance *>(local);
    logLine(tag(p, "panel"));
    // Added to lines without going through applySetting, so it only shows in the next save. Each
    // run of the panel adds another one.
    p->lines.push_back("edited");
    return AFUNC_OK;
}

int32_t activateGlobal(int32_t, GlobalFunc *, void *local, void *serverData) {
    auto *request = static_cast<GlobalRequest *>(local);
    logLine(std::string("activate Global name=") + (request && request->name ? request->name : "(null)"));
    // Answers to one name only; a null request, a null name or any other name is refused and data
    // is left untouched.
    if (!request || !request->name || std::strcmp(request->name, "Probe_Server") != 0) return AFUNC_BADLOCAL;
    // This is the parameter, which hides the module's variable of the same name: the host gets
    // back the pointer it passed in.
    request->data = serverData;
    return AFUNC_OK;
}

// Only the address matters. startup returns it and shutdown compares it, which shows whether the
// host kept the module's pointer and handed the same one back.
int serverData = 0;
void *startup() {
    logLine("startup");
    return &serverData;
}
void shutdown(void *data) { logLine(std::string("shutdown ") + (data == &serverData ? "ok" : "wrong data")); }

// Class, server name and activation function. A handler and its interface share the name "Probe",
// and the null record ends the table, since the descriptor carries no count.
const ServerRecord servers[] = {
    {"DisplacementHandler", "Probe", activateDisp}, {"DisplacementInterface", "Probe", activateInterface},
    {"ShaderHandler", "Probe", activateShader},     {"ShaderInterface", "Probe", activateInterface},
    {"ItemMotionHandler", "Probe", activateMotion}, {"ItemMotionInterface", "Probe", activateInterface},
    {"Global", "Probe_Server", activateGlobal},     {nullptr, nullptr, nullptr},
};

}  // namespace

#ifdef _WIN32
// What a host with its own message loop calls: every message before dispatching it, and the
// idle step when the queue is empty.
extern "C" MOD_EXPORT BOOL WINAPI FilterDllMsg(MSG *msg) {
    // Logs only the message that dispNewTime posts, told by its number, and only once "post" was
    // read. FALSE is returned for every message, its own included.
    if (postMessages && msg && msg->message == WM_USER + 7) logLine("filter frame=" + std::to_string(msg->wParam));
    return FALSE;
}
extern "C" MOD_EXPORT void WINAPI ProcessDllIdle(void) {
    if (postMessages) logLine("idle");
}
#endif

extern "C" {
// C linkage keeps the exported name unmangled, so the host can look it up by that name.
MOD_EXPORT ModuleDescriptor _mod_descrip = {MOD_SYNC_WORD, MOD_DESCRIPTOR_VERSION, MOD_MACHINE_CODE, startup, shutdown,
                                            servers};
}
