/*
 * Loads the particle frames of a chunked, big-endian file into a MotionData while reporting
 * progress. readMotionFile opens the file and picks a progress reporter, readMotionStream checks
 * the form and its HEAD, and FrameLoop then turns each FRAM chunk into one MotionFrame. The chunk
 * reader, the byte source and the progress object are shared by these stages, so the chunk steps
 * must stay in file order. A failure ends the read with a status code, but frames already added
 * stay in the data.
 */
#include "playback/qmf_reader.h"

#include "playback/module.h"
#include "playback/seam.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#if defined(_WIN32) || defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quandra {

namespace {

// Keeps its own byte count in pos_ instead of asking the C library, so positions beyond a 32-bit
// long still work. It borrows the FILE, which must stay open while the source is in use.
class FileSource : public ByteSource {
public:
    FileSource(std::FILE *file, std::optional<uint64_t> size) : file_(file), size_(size) {}
    size_t read(void *buffer, size_t n) override {
        const size_t got = std::fread(buffer, 1, n, file_);
        pos_ += got;
        return got;
    }
    bool skip(uint64_t n) override {
        // fseek can succeed beyond the end of a file, so a known size is checked first. With size
        // 100 and position 90, a skip of 20 exceeds the 10 bytes left: the position becomes 100
        // and the result is false. The min keeps the subtraction from wrapping if pos_ has passed
        // the recorded size.
        if (size_ && n > *size_ - std::min(pos_, *size_)) {
            pos_ = *size_;
            return false;
        }
        // Forward in steps a 32-bit long can hold.
        uint64_t left = n;
        while (left > 0) {
            // A skip of 0xC0000000 bytes is made in three seeks of 0x40000000.
            const long piece = left > 0x40000000u ? 0x40000000L : static_cast<long>(left);
            if (std::fseek(file_, piece, SEEK_CUR) != 0) return false;
            left -= static_cast<uint64_t>(piece);
        }
        pos_ += n;
        return true;
    }
    uint64_t position() const override { return pos_; }
    // An empty result means the size is unknown, which differs from 0 left: FrameLoop then omits
    // its size check and relies on the reader noticing the truncation.
    std::optional<uint64_t> remaining() const override {
        if (!size_) return std::nullopt;
        return *size_ > pos_ ? *size_ - pos_ : 0;
    }

private:
    std::FILE *file_;
    std::optional<uint64_t> size_;
    uint64_t pos_ = 0;
};

struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};

// Asks the C run-time to hand unused heap memory back to the system; where neither branch applies
// it does nothing.
void releaseFreeHeap() {
#if defined(_WIN32)
    _heapmin();
#elif defined(__GLIBC__)
    malloc_trim(0);
#endif
}

std::optional<uint64_t> fileSize(const char *path) {
#if defined(_WIN32)
    struct _stati64 st;
    if (_stati64(path, &st) != 0) return std::nullopt;
#else
    struct stat st;
    if (stat(path, &st) != 0) return std::nullopt;
#endif
    return static_cast<uint64_t>(st.st_size);
}

uint32_t bigEndian32(const unsigned char *b) {
    // Each byte is widened to unsigned first, since shifting a promoted int left by 24 could reach
    // its sign bit. The bytes 3F 80 00 00 give 0x3F800000, which bigEndianFloat turns into 1.0.
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
}

float bigEndianFloat(const unsigned char *b) {
    const uint32_t bits = bigEndian32(b);
    float f;
    // Copying the bits avoids reading an integer through a float pointer, which the aliasing rules
    // forbid.
    std::memcpy(&f, &bits, 4);
    return f;
}

// One file record (x, y, z, colour word, flags; 17 bytes big-endian) into host order.
void decodeRecord(const unsigned char *b, ParticleRecord &r) {
    r.x = bigEndianFloat(b);
    r.y = bigEndianFloat(b + 4);
    r.z = bigEndianFloat(b + 8);
    r.colour = bigEndian32(b + 12);
    r.flags = b[16];
}

constexpr uint32_t fullRecordSize = 17;
// A 2-byte particle index followed by the 17 bytes of a full record.
constexpr uint32_t indexedRecordSize = 19;
// Layout 1 addresses particles through a 16-bit index.
constexpr uint32_t indexedParticleLimit = 65536;

class FrameLoop {
public:
    FrameLoop(MotionData &data, ChunkReader &reader, ByteSource &source, ReadProgress &progress)
        : data_(data), reader_(reader), source_(source), progress_(progress) {}

    // Runs the frame chunks of one layout; returns the loop's status.
    int run(uint8_t layout, int status, bool &aborted) {
        std::unique_ptr<unsigned char[]> buffer;
        size_t bufferSize = 0;
        while (!aborted && status == qmfOk) {
            // Progress is polled before each chunk, so a stop takes effect between frames, not
            // inside one. Stopping leaves status at qmfOk: the caller gets the frames read so far
            // as a successful result.
            aborted = progress_.update(source_.position());
            if (aborted) break;
            status = reader_.step();
            // Outside a frame, an end reported by step closes the enclosing form, which is the
            // normal way out of the loop.
            if (status == chunkEnded) break;
            if (status != chunkEntered || !reader_.current()->id.is("FRAM")) continue;
            const uint32_t size = reader_.current()->size;
            // Checked before anything is allocated, so a damaged size field cannot ask for more
            // memory than the file could fill.
            if (const auto left = source_.remaining(); left && size > *left)
                return qmfDamaged;  // the file ends inside this frame
            status = layout == 0 ? fullFrame(size) : indexedFrame(size, buffer, bufferSize);
            if (status != qmfOk) return status;
            if (reader_.truncated()) return qmfDamaged;
            // The frame must be used up by now; any result other than its end means the chunk
            // structure does not match the records.
            if (reader_.step() != chunkEnded) return qmfDamaged;
        }
        return status;
    }

private:
    // A full frame's slots are written by the caller; an indexed frame keeps its record indices
    // and gets its slot table when it is first sampled (MotionData::slotTable).
    enum class Slots { Written, Indexed };

    // The arrays start uninitialised, so the caller has to fill them. The frame joins the data
    // before its records are read and therefore remains there if that read fails. Callers use the
    // returned reference only until the next frame is added.
    MotionFrame &newFrame(uint32_t recordCount, Slots kind) {
        MotionFrame frame;
        frame.recordCount = recordCount;
        frame.records = std::make_unique_for_overwrite<ParticleRecord[]>(recordCount);
        if (kind == Slots::Written)
            frame.slots = std::make_unique_for_overwrite<ParticleRecord *[]>(data_.particleCount);
        else
            frame.indices = std::make_unique_for_overwrite<uint16_t[]>(recordCount);
        data_.frames.push_back(std::move(frame));
        return data_.frames.back();
    }

    int fullFrame(uint32_t size) {
        const uint32_t count = data_.particleCount;
        // Multiplied in 64 bits: 300,000,000 particles need 5,100,000,000 bytes, which would wrap
        // to 805,032,704 in 32 bits and could match a wrong size.
        if (uint64_t(count) * fullRecordSize != size) return qmfDamaged;
        MotionFrame &frame = newFrame(count, Slots::Written);
        ParticleRecord *records = frame.records.get();
        // Straight into the frame, then each record converted where it lies.
        reader_.readRecords(records, count, fullRecordSize);
        unsigned char *bytes = reinterpret_cast<unsigned char *>(records);
        for (uint32_t i = 0; i < count; ++i) {
            // The file bytes and the decoded records share the same memory, so each record's bytes
            // are copied out before records[i] is written.
            unsigned char raw[fullRecordSize];
            std::memcpy(raw, bytes + size_t(i) * fullRecordSize, fullRecordSize);
            decodeRecord(raw, records[i]);
            frame.slots[i] = &records[i];
        }
        return qmfOk;
    }

    // Takes the record count from the chunk size, so a frame may list only some of the particles:
    // 38 bytes hold 2 records. Bytes left over after the last whole record are read but not
    // decoded.
    int indexedFrame(uint32_t size, std::unique_ptr<unsigned char[]> &buffer, size_t &bufferSize) {
        const uint32_t count = data_.particleCount;
        const uint32_t n = size / indexedRecordSize;
        // One buffer for the file; a frame larger than every particle once grows it.
        if (size > bufferSize || !buffer) {
            // Sized for all particles at the first frame, so later ones seldom reallocate: 1000
            // particles reserve 19,000 bytes. When both sizes are 0, one byte is still allocated
            // to give a usable pointer.
            const size_t want = std::max<size_t>(size, size_t(count) * indexedRecordSize);
            buffer = std::make_unique_for_overwrite<unsigned char[]>(want > 0 ? want : 1);
            bufferSize = want;
        }
        MotionFrame &frame = newFrame(n, Slots::Indexed);
        reader_.readBytes(buffer.get(), size);
        for (uint32_t i = 0; i < n; ++i) {
            const unsigned char *b = buffer.get() + size_t(i) * indexedRecordSize;
            // The index is big-endian too: bytes 01 2C give 300.
            frame.indices[i] = uint16_t((uint32_t(b[0]) << 8) | b[1]);
            decodeRecord(b + 2, frame.records[i]);
        }
        return qmfOk;
    }

    MotionData &data_;
    ChunkReader &reader_;
    ByteSource &source_;
    ReadProgress &progress_;
};

}  // namespace

ConsoleProgress::ConsoleProgress(std::function<void(const std::string &)> write) : write_(std::move(write)) {}

void ConsoleProgress::start(const char *path, uint64_t fileSize) {
    fileSize_ = fileSize;
    write_(std::string("Quandrel: Reading '") + path + "' ");
}

bool ConsoleProgress::update(uint64_t pos) {
    // An unknown size shows 0 rather than dividing by it.
    const double percent = fileSize_ > 0 ? double(pos) / double(fileSize_) * 100.0 + 0.5 : 0.0;
    // The 0.5 added above makes this cut round to nearest: 336 of 1000 gives 34.1 and prints 34.
    // The text is four characters wide up to 999, and the four backspaces return the cursor so
    // that the next update overwrites it.
    const unsigned value = static_cast<uint16_t>(static_cast<uint64_t>(percent));
    char text[16];
    std::snprintf(text, sizeof text, "%3u%%\b\b\b\b", value);
    write_(text);
    return false;
}

void ConsoleProgress::finish() { write_("\n"); }

// Closes the dialog if an exception skipped the normal finish; after a normal one dialog_ is
// already null and nothing happens.
DialogProgress::~DialogProgress() { finish(); }

void DialogProgress::start(const char *path, uint64_t fileSize) {
    if (parent_ != nullptr) {
        // The dialog counts in 32 bits, so larger sizes are capped instead of wrapping to a small
        // total.
        const uint32_t total = fileSize > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(fileSize);
        dialog_ = windowSeam().openReadingProgress(parent_, total, path);
    }
    lastPos_ = 0;
}

bool DialogProgress::update(uint64_t pos) {
    if (dialog_ == nullptr) return false;
    // The dialog expects increments: positions 1000 and then 1500 send 500. Positions must not go
    // backwards, or the unsigned difference wraps.
    const uint64_t amount = pos - lastPos_;
    lastPos_ = pos;
    return windowSeam().stepReadingProgress(dialog_, static_cast<uint32_t>(amount));
}

void DialogProgress::finish() {
    if (dialog_ != nullptr) windowSeam().closeReadingProgress(dialog_);
    dialog_ = nullptr;
}

int readMotionStream(MotionData &data, ByteSource &source, uint64_t size, const char *name, ReadProgress &progress) {
    data.clear();
    ChunkReader reader;
    reader.open(source);
    progress.start(name, size);

    int status = reader.step();
    const OpenChunk *form = reader.current();
    // The status is tested first, because current() is only relied on once a chunk has been
    // entered. A stream of another kind skips the whole block and leaves the data without frames.
    if (status == chunkEntered && form->id.is("FORM") && form->type.is("QMFD")) {
        uint8_t layout = 0;
        status = reader.step();
        if (status == chunkEntered && reader.current()->id.is("HEAD")) {
            uint32_t count = 0;
            unsigned char bytes[2];
            reader.readLongs(&count, 1);
            reader.readBytes(bytes, 2);
            data.particleCount = count;
            // Only the first of the two bytes is used. A layout other than 0 or 1 reads no frames.
            layout = bytes[0];
        }
        // Ends "HEAD" in a sound file; once the form itself has ended there is nothing to step.
        if (status != chunkEnded) reader.step();
        if (reader.truncated()) status = qmfDamaged;
        if (layout == 1 && data.particleCount > indexedParticleLimit)
            status = qmfDamaged;  // slots nothing in the file can ever address
        bool aborted = progress.update(source.position());
        // After a sound HEAD, status still holds chunkEntered, so the frame loop depends on that
        // constant having the same value as qmfOk.
        if (status == qmfOk && (layout == 0 || layout == 1)) {
            FrameLoop loop(data, reader, source, progress);
            status = loop.run(layout, status, aborted);
        }
        progress.update(source.position());
        // Unlisted particles are carried over when a frame's slot table is built, so that even
        // the frames of a read that failed half way have every slot set.
        if (status == chunkEnded) status = qmfOk;
    }
    progress.finish();
    reader.close();
    data.fileName = name;
    return status;
}

int readMotionFile(MotionData &data, const char *path, ReadProgress &progress) {
    // Returns before clear, so a missing path leaves the earlier data untouched.
    if (path == nullptr || path[0] == '\0') return qmfNoPath;
    data.clear();
    releaseFreeHeap();
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "rb"));
    // A file that cannot be opened also returns qmfOk; the data has been cleared by then and
    // fileName is not set here.
    if (!file) return qmfOk;
    const std::optional<uint64_t> size = fileSize(path);
    FileSource source(file.get(), size);
    const int status = readMotionStream(data, source, size.value_or(0), path, progress);
    // Closed before the heap is trimmed, so that the stream's own buffer can be released too. The
    // source must not be used after this.
    file.reset();
    releaseFreeHeap();
    return status;
}

int readMotionFile(MotionData &data, const char *path) {
    // Without windows the percentage goes to the console. With them, a null progressParent still
    // reads the file, but shows no dialog.
    if (windowAvailable == 0) {
        ConsoleProgress console([](const std::string &text) { windowSeam().writeConsole(text.data(), text.size()); });
        return readMotionFile(data, path, console);
    }
    DialogProgress dialog(progressParent);
    return readMotionFile(data, path, dialog);
}

std::string shortenPath(const std::string &path, int n) {
    // Testing n > 6 first keeps a negative n from becoming a huge size_t. For n = 13,
    // "C:\scenes\motion\run.qmf" becomes "C:\...run.qmf", exactly 13 characters.
    if (n > 6 && static_cast<size_t>(n) < path.size())
        return path.substr(0, 3) + "..." + path.substr(path.size() - static_cast<size_t>(n - 6));
    return path;
}

}  // namespace quandra
