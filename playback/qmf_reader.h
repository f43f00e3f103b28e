// Reads a QMF motion file into a MotionData, reporting progress on the console or in a dialog.
#pragma once

#include "playback/chunk_reader.h"
#include "playback/motion_data.h"

#include <cstdint>
#include <functional>
#include <string>

namespace quandra {

enum : int {
    qmfOk = 0,
    qmfNoPath = -5,
    qmfDamaged = -8,  // a frame that does not match its records, a leaf outside a group, data cut short
    qmfSyntax = -9  // a chunk read beyond its size, or one left unread inside the form
};

class ReadProgress {
public:
    virtual ~ReadProgress() = default;
    virtual void start(const char *path, uint64_t fileSize) = 0;
    // pos: the stream position in bytes. Returns true once the user asked to stop.
    virtual bool update(uint64_t pos) = 0;
    virtual void finish() = 0;
};

// "Quandrel: Reading '<path>' ", one "%3u%%\b\b\b\b" per update, a newline at the end.
class ConsoleProgress : public ReadProgress {
public:
    explicit ConsoleProgress(std::function<void(const std::string &)> write);
    void start(const char *path, uint64_t fileSize) override;
    bool update(uint64_t pos) override;
    void finish() override;

private:
    std::function<void(const std::string &)> write_;
    uint64_t fileSize_ = 0;
};

// The reading-progress dialog of the window seam, stepped by the bytes read since the last update.
class DialogProgress : public ReadProgress {
public:
    explicit DialogProgress(void *parent) : parent_(parent) {}
    ~DialogProgress() override;
    void start(const char *path, uint64_t fileSize) override;
    bool update(uint64_t pos) override;
    void finish() override;

private:
    void *parent_;
    void *dialog_ = nullptr;
    uint64_t lastPos_ = 0;
};

class NoProgress : public ReadProgress {
public:
    void start(const char *, uint64_t) override {}
    bool update(uint64_t) override { return false; }
    void finish() override {}
};

// The reader as the module runs it: progress chosen by windowAvailable and progressParent.
int readMotionFile(MotionData &data, const char *path);
int readMotionFile(MotionData &data, const char *path, ReadProgress &progress);
// The chunk loop over any byte source, for data already opened; `name` becomes fileName.
int readMotionStream(MotionData &data, ByteSource &source, uint64_t size, const char *name, ReadProgress &progress);

// The label form of a path: its first 3 characters, "..." and its last n - 6 when 6 < n < length.
std::string shortenPath(const std::string &path, int n);

}  // namespace quandra
