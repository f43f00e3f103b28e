// The host's global services as stage offers them to the modules.
#pragma once

#include "host/lwhost.h"

#include <cstdio>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace stage {

// What the item, object and scene services answer from; the loaded scene implements it.
class HostScene {
public:
    virtual ~HostScene() = default;
    virtual LWItemID firstItem(int32_t type, LWItemID parent) = 0;
    virtual LWItemID nextItem(LWItemID item) = 0;
    virtual const char *itemName(LWItemID item) = 0;
    virtual void itemParam(LWItemID item, int32_t code, double time, double out[3]) = 0;
    virtual const char *objectFilename(LWItemID object) = 0;
    virtual int32_t objectPointCount(LWItemID object) = 0;
    virtual int32_t objectPolygonCount(LWItemID object) = 0;
    virtual LWSceneInfo sceneInfo() = 0;
};

struct HostMessage {
    bool error = false;
    std::string text;
    std::string second;  // empty when the module gave none
};

// The one set of services of a run. While it exists its global function answers from it; there
// is at most one at a time, since the host's global function carries no context.
class HostServices {
public:
    HostServices();
    ~HostServices();
    HostServices(const HostServices &) = delete;
    HostServices &operator=(const HostServices &) = delete;

    GlobalFunc *globalFunction() const;
    void setScene(HostScene *scene);  // nullptr: a host with no scene loaded
    // "File Request" answers, used in order; once they run out the request is cancelled.
    void setFileAnswers(std::vector<std::string> answers);
    void setDisplay(void *instance, void *window);
    void setMessageStream(std::FILE *stream) { messageStream_ = stream; }
    // Every "Info Messages" message, in place of printing it on the message stream.
    void setMessageSink(std::function<void(const HostMessage &)> sink) { messageSink_ = std::move(sink); }

    const std::vector<HostMessage> &messages() const { return messages_; }
    const std::vector<std::string> &requestedServices() const { return requested_; }
    const std::vector<std::string> &fileRequestTitles() const { return fileTitles_; }

    static HostServices *current();

private:
    friend struct ServiceCalls;
    void *service(const char *name);
    HostScene *scene_ = nullptr;
    std::deque<std::string> answers_;
    std::vector<HostMessage> messages_;
    std::vector<std::string> requested_;
    std::vector<std::string> fileTitles_;
    std::FILE *messageStream_ = stderr;
    std::function<void(const HostMessage &)> messageSink_;
    HostDisplayInfo display_{};
    LWSceneInfo sceneInfo_{30.0, 1, 1, 1};
};

}  // namespace stage
