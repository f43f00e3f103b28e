// The six global services. Each record is static data of plain functions that find the current
// HostServices, since modules keep the pointers they were given for the life of the scene.
#include "stage/services.h"

#include "stage/error.h"

#include <cstring>

namespace stage {

// Gives modules their services by name and answers the calls they then make from the one
// registered host object. The constructor registers that object here, global() passes each
// requested name to service(), and the item and object functions forward to the scene last given
// to setScene(). Messages, file request titles and requested names are also recorded in the host
// object. With no host or no scene, the functions return neutral values such as null, zero or an
// empty string.
static HostServices *currentServices = nullptr;

HostServices *HostServices::current() { return currentServices; }

struct ServiceCalls {
    static void *global(const char *serviceName, int32_t) {
        if (!currentServices || !serviceName) return nullptr;
        return currentServices->service(serviceName);
    }
    static HostScene *scene() { return currentServices ? currentServices->scene_ : nullptr; }

    static LWItemID first(int32_t type, LWItemID parent) {
        HostScene *s = scene();
        return s ? s->firstItem(type, parent) : nullptr;
    }
    static LWItemID next(LWItemID item) {
        HostScene *s = scene();
        return s && item ? s->nextItem(item) : nullptr;
    }
    static const char *name(LWItemID item) {
        HostScene *s = scene();
        return s && item ? s->itemName(item) : "";
    }
    static void param(LWItemID item, int32_t code, double time, double out[3]) {
        // Zeroed before any check, so the caller reads zeros when there is no scene or item.
        out[0] = out[1] = out[2] = 0.0;
        HostScene *s = scene();
        if (s && item) s->itemParam(item, code, time, out);
    }
    static const char *filename(LWItemID object) {
        HostScene *s = scene();
        return s && object ? s->objectFilename(object) : nullptr;
    }
    static int32_t numPoints(LWItemID object) {
        HostScene *s = scene();
        return s && object ? s->objectPointCount(object) : 0;
    }
    static int32_t numPolygons(LWItemID object) {
        HostScene *s = scene();
        return s && object ? s->objectPolygonCount(object) : 0;
    }
    // The sink, when set, replaces the stream, but the message is recorded in either case. A null
    // text or second becomes an empty string in the record.
    static void message(bool error, const char *text, const char *second) {
        if (!currentServices) return;
        HostMessage m{error, text ? text : "", second ? second : ""};
        if (currentServices->messageSink_) {
            currentServices->messageSink_(m);
        } else if (std::FILE *f = currentServices->messageStream_) {
            std::fprintf(f, "%s: %s", error ? "error" : "info", m.text.c_str());
            // Tests the raw pointer, so an empty but non-null second still prints the separator.
            if (second) std::fprintf(f, " -- %s", m.second.c_str());
            std::fputc('\n', f);
            std::fflush(f);
        }
        currentServices->messages_.push_back(std::move(m));
    }
    static void info(const char *text, const char *second) { message(false, text, second); }
    static void error(const char *text, const char *second) { message(true, text, second); }

    // Returns 1 with the buffers filled, or 0 for a cancelled request. The title is recorded even
    // then, and an answer that is too long is still used up.
    static int32_t fileRequest(const char *title, char *name, char *path, char *fullName, int32_t length) {
        if (!currentServices) return 0;
        currentServices->fileTitles_.push_back(title ? title : "");
        if (currentServices->answers_.empty() || length <= 0) return 0;
        std::string answer = currentServices->answers_.front();
        currentServices->answers_.pop_front();
        // The whole path and its terminator must fit, so each shorter part fits too: "a/b.txt"
        // needs a length of 8 and splits into "a/" and "b.txt".
        if (static_cast<int64_t>(answer.size()) + 1 > length) {
            message(true, "File Request: the answer does not fit the module's buffer", answer.c_str());
            return 0;
        }
        size_t cut = answer.find_last_of("/\\");
        std::string folder = cut == std::string::npos ? "" : answer.substr(0, cut + 1);
        std::string file = cut == std::string::npos ? answer : answer.substr(cut + 1);
        if (path) std::memcpy(path, folder.c_str(), folder.size() + 1);
        if (name) std::memcpy(name, file.c_str(), file.size() + 1);
        if (fullName) std::memcpy(fullName, answer.c_str(), answer.size() + 1);
        return 1;
    }
};

static LWItemInfo itemInfoRecord = {ServiceCalls::first, ServiceCalls::next, ServiceCalls::name, ServiceCalls::param};
static LWObjectInfo objectInfoRecord = {ServiceCalls::filename, ServiceCalls::numPoints, ServiceCalls::numPolygons};
static LWMessageFuncs messageRecord = {ServiceCalls::info, ServiceCalls::error};

HostServices::HostServices() {
    // Throwing from the constructor means the destructor never runs, so the first object stays
    // registered.
    if (currentServices) throw StageError("stage: a second set of host services was made while one is in use");
    currentServices = this;
}

HostServices::~HostServices() { currentServices = nullptr; }

GlobalFunc *HostServices::globalFunction() const { return ServiceCalls::global; }

// The scene info is copied once, so later changes in the scene show only after another call.
void HostServices::setScene(HostScene *scene) {
    scene_ = scene;
    sceneInfo_ = scene ? scene->sceneInfo() : LWSceneInfo{30.0, 1, 1, 1};
}

void HostServices::setFileAnswers(std::vector<std::string> answers) { answers_.assign(answers.begin(), answers.end()); }

void HostServices::setDisplay(void *instance, void *window) { display_ = {instance, window}; }

// Unknown names are recorded too. The name must not be null, which global() checks.
void *HostServices::service(const char *name) {
    requested_.push_back(name);
    std::string n = name;
    if (n == LWITEMINFO_NAME) return &itemInfoRecord;
    if (n == LWOBJECTINFO_NAME) return &objectInfoRecord;
    if (n == LWMESSAGES_NAME) return &messageRecord;
    // This points into the host object, so it is valid only while that object lives, and
    // setDisplay() changes what its holders see.
    if (n == HOSTDISPLAYINFO_NAME) return &display_;
    if (n == LWFILEREQ_NAME) return reinterpret_cast<void *>(&ServiceCalls::fileRequest);
    if (n == LWSCENEINFO_NAME) return &sceneInfo_;
    return nullptr;
}

}  // namespace stage
