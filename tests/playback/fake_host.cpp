/*
 * Lets playback code run in tests without a real host, by answering its callbacks from plain
 * fields and recording what the code asks for and sends. The service callbacks carry no context
 * argument, so they find their FakeHost through the file-wide currentHost, which its constructor
 * sets and its destructor clears. The loaders and the saver instead put their own address in the
 * state struct and get it back as the data argument.
 */
#include "tests/playback/fake_host.h"

#include "playback/module.h"

#include <cstring>

namespace qmftest {

void *RecordingSeam::openReadingProgress(void *parent, uint32_t total, const char *path) {
    ++opened;
    dialogParent = parent;
    dialogTotal = total;
    dialogPath = path;
    windowAvailableSeen = quandra::windowAvailable;
    return &token_;
}

bool RecordingSeam::stepReadingProgress(void *, uint32_t amount) {
    steps.push_back(amount);
    // The step is already appended, so its index is size minus one: with abortAtStep 2 the third
    // call answers true, and so does each later one. A negative value never aborts.
    return abortAtStep >= 0 && int(steps.size()) - 1 >= abortAtStep;
}

void RecordingSeam::closeReadingProgress(void *) { ++closed; }

void *RecordingSeam::wrapHostWindow(void *hostWindow) {
    ++wrapped;
    return hostWindow;
}

void RecordingSeam::unwrapHostWindow(void *) { ++unwrapped; }

static FakeHost *currentHost = nullptr;

static void *globalCall(const char *name, int32_t) {
    return currentHost != nullptr ? currentHost->service(name) : nullptr;
}

// A camera's id is its address in the vector, so growing cameras can invalidate ids handed out
// earlier; an object's id is its map key.
static FakeItem *itemOf(LWItemID id) {
    if (currentHost == nullptr) return nullptr;
    for (FakeItem &c : currentHost->cameras)
        if (&c == id) return &c;
    auto found = currentHost->objects.find(id);
    return found != currentHost->objects.end() ? &found->second : nullptr;
}

FakeHost::FakeHost() {
    // The newest FakeHost takes over the callbacks, even while an older one is still alive.
    currentHost = this;
    itemInfo_.first = [](int32_t type, LWItemID) -> LWItemID {
        if (type == LWI_CAMERA && !currentHost->cameras.empty()) return &currentHost->cameras.front();
        return nullptr;
    };
    itemInfo_.next = [](LWItemID) -> LWItemID { return nullptr; };
    itemInfo_.name = [](LWItemID) -> const char * { return "item"; };
    itemInfo_.param = [](LWItemID id, int32_t code, double, double out[3]) {
        const FakeItem *item = itemOf(id);
        // An unknown item or code still fills out, with zeros.
        const double zero[3] = {0, 0, 0};
        const double *v = zero;
        if (item != nullptr) {
            switch (code) {
                case LWIP_POSITION:
                case LWIP_W_POSITION: v = item->position; break;
                case LWIP_RIGHT: v = item->right; break;
                case LWIP_UP: v = item->up; break;
                case LWIP_FORWARD: v = item->forward; break;
                default: break;
            }
        }
        std::memcpy(out, v, sizeof(double) * 3);
    };
}

FakeHost::~FakeHost() {
    currentHost = nullptr;
    quandra::hostGlobal = nullptr;
}

GlobalFunc *FakeHost::global() const { return globalCall; }

void *FakeHost::service(const char *name) {
    // Recorded before the lookup, so names answered with null are listed too.
    asked.emplace_back(name);
    if (std::strcmp(name, LWITEMINFO_NAME) == 0 && withItemInfo) return &itemInfo_;
    if (std::strcmp(name, HOSTDISPLAYINFO_NAME) == 0 && withDisplay) {
        // Copied at each request, so a test may change hostWindow after construction.
        display_.window = hostWindow;
        return &display_;
    }
    if (std::strcmp(name, LWSCENEINFO_NAME) == 0) {
        scene_.framesPerSecond = framesPerSecond;
        return &scene_;
    }
    return nullptr;
}

LineLoader::LineLoader(std::vector<std::string> lines, int32_t mode) : lines_(std::move(lines)) {
    state_.ioMode = mode;
    state_.readData = this;
    state_.read = read;
}

int32_t LineLoader::read(void *data, char *buffer, int32_t max) {
    auto *self = static_cast<LineLoader *>(data);
    if (self->next_ >= self->lines_.size()) return -1;
    const std::string &line = self->lines_[self->next_++];
    // One byte is kept for the terminator, so max must be at least 1. With max 5, "Usage 1"
    // arrives as "Usag" and its tail is dropped, because next_ has already moved on.
    const size_t n = std::min<size_t>(line.size(), size_t(max - 1));
    std::memcpy(buffer, line.data(), n);
    buffer[n] = '\0';
    return int32_t(n);
}

ByteLoader::ByteLoader(std::string bytes, int32_t mode) : bytes_(std::move(bytes)) {
    state_.ioMode = mode;
    state_.readData = this;
    state_.read = read;
}

int32_t ByteLoader::read(void *data, char *buffer, int32_t max) {
    auto *self = static_cast<ByteLoader *>(data);
    if (self->pos_ >= self->bytes_.size()) return -1;
    // What does not fit stays for the next read: 10 bytes with max 4 come as 4, 4, 2, then -1.
    const size_t n = std::min<size_t>(self->bytes_.size() - self->pos_, size_t(max));
    std::memcpy(buffer, self->bytes_.data() + self->pos_, n);
    self->pos_ += n;
    return int32_t(n);
}

Saver::Saver(int32_t mode) {
    state_.ioMode = mode;
    state_.writeData = this;
    state_.write = write;
}

void Saver::write(void *data, const char *text, int32_t length) {
    static_cast<Saver *>(data)->writes.emplace_back(text, size_t(length));
}

std::vector<std::string> Saver::lines() const {
    std::vector<std::string> out;
    for (const std::string &w : writes) out.push_back(w.substr(0, w.find('\0')));
    return out;
}

}  // namespace qmftest
