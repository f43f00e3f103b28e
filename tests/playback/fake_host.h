// A host stand-in for unit tests: global services, settings states and a recording window seam.
#pragma once

#include "host/lwhost.h"
#include "playback/seam.h"

#include <map>
#include <string>
#include <vector>

namespace qmftest {

class RecordingSeam : public quandra::WindowSeam {
public:
    RecordingSeam() { quandra::setWindowSeam(this); }
    ~RecordingSeam() override { quandra::setWindowSeam(nullptr); }

    void showMessage(const char *text) override { messages.emplace_back(text); }
    void *openReadingProgress(void *parent, uint32_t total, const char *path) override;
    bool stepReadingProgress(void *dialog, uint32_t amount) override;
    void closeReadingProgress(void *dialog) override;
    void *wrapHostWindow(void *hostWindow) override;
    void unwrapHostWindow(void *wrapper) override;
    void writeConsole(const char *text, size_t length) override { console.append(text, length); }

    std::vector<std::string> messages;
    std::string console;
    // Dialog record: what it was opened with and every step.
    void *dialogParent = nullptr;
    uint32_t dialogTotal = 0;
    std::string dialogPath;
    std::vector<uint32_t> steps;
    int abortAtStep = -1;  // the step (from 0) that answers "Abort"
    int opened = 0, closed = 0;
    int wrapped = 0, unwrapped = 0;
    // What windowAvailable and progressParent were while a dialog was open.
    int windowAvailableSeen = -1;

private:
    int token_ = 0;
};

// The scene the fake services answer from.
struct FakeItem {
    double position[3] = {0, 0, 0};  // world position
    double right[3] = {1, 0, 0};
    double up[3] = {0, 1, 0};
    double forward[3] = {0, 0, 1};
};

class FakeHost {
public:
    FakeHost();
    ~FakeHost();
    GlobalFunc *global() const;

    bool withItemInfo = true;
    bool withDisplay = false;
    void *hostWindow = reinterpret_cast<void *>(0x1234);
    std::vector<FakeItem> cameras;
    std::map<LWItemID, FakeItem> objects;
    double framesPerSecond = 30.0;
    std::vector<std::string> asked;  // service names in the order asked

    void *service(const char *name);

private:
    LWItemInfo itemInfo_{};
    HostDisplayInfo display_{};
    LWSceneInfo scene_{};
};

// Scene lines, each read cut to the reader's maximum as the host does.
class LineLoader {
public:
    explicit LineLoader(std::vector<std::string> lines, int32_t mode = LWIO_SCENE);
    const LWLoadState *state() const { return &state_; }
    size_t readsLeft() const { return lines_.size() - next_; }

private:
    static int32_t read(void *data, char *buffer, int32_t max);
    std::vector<std::string> lines_;
    size_t next_ = 0;
    LWLoadState state_;
};

// Object-file bytes, handed out up to the reader's maximum per read.
class ByteLoader {
public:
    explicit ByteLoader(std::string bytes, int32_t mode = LWIO_OBJECT);
    const LWLoadState *state() const { return &state_; }

private:
    static int32_t read(void *data, char *buffer, int32_t max);
    std::string bytes_;
    size_t pos_ = 0;
    LWLoadState state_;
};

class Saver {
public:
    explicit Saver(int32_t mode = LWIO_SCENE);
    const LWSaveState *state() const { return &state_; }
    // Each write as it was passed, `length` bytes (a counted zero included).
    std::vector<std::string> writes;
    // Scene lines: each write up to its first zero.
    std::vector<std::string> lines() const;

private:
    static void write(void *data, const char *text, int32_t length);
    LWSaveState state_;
};

}  // namespace qmftest
