// IFF-85 chunk parser over a byte source: a stack of open chunks with their consumed counts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace quandra {

// Where the reader's bytes come from: a file or a block in memory.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to n bytes; returns how many arrived (fewer only at the end of the data).
    virtual size_t read(void *buffer, size_t n) = 0;
    // Moves forward n bytes; false when the data end first.
    virtual bool skip(uint64_t n) = 0;
    virtual uint64_t position() const = 0;
    // Bytes from position() to the end, when known.
    virtual std::optional<uint64_t> remaining() const = 0;
};

class MemorySource : public ByteSource {
public:
    MemorySource(const void *data, size_t size);
    size_t read(void *buffer, size_t n) override;
    bool skip(uint64_t n) override;
    uint64_t position() const override { return pos_; }
    std::optional<uint64_t> remaining() const override { return size_ - pos_; }

private:
    const unsigned char *data_;
    size_t size_;
    size_t pos_ = 0;
};

struct ChunkId {
    char c[4];
    bool is(const char *tag) const;
};

struct OpenChunk {
    ChunkId id;
    ChunkId type;  // a group's own form type; for a leaf, the type of its enclosing group
    uint32_t size;
    uint64_t consumed;  // data bytes read so far, headers and pads of children included; wide so
        // that a read past a huge size cannot wrap back below it
};

enum : int { chunkEntered = 0, chunkEnded = -2, chunkDamaged = -8, chunkSyntax = -9 };

class ChunkReader {
public:
    void open(ByteSource &source);
    // chunkEntered, chunkEnded, chunkDamaged or chunkSyntax.
    int step();
    const OpenChunk *current() const { return stack_.empty() ? nullptr : &stack_.back(); }
    // Each read counts its bytes into every open chunk; a short read sets truncated().
    void readBytes(void *buffer, uint32_t n);
    void readLongs(uint32_t *out, uint32_t n);
    void readRecords(void *buffer, uint32_t count, uint32_t recordSize);
    void close();
    // True once the data ended before a read or skip was satisfied.
    bool truncated() const { return truncated_; }
    ByteSource *source() const { return source_; }

private:
    void count(uint32_t n);
    void endChunk();
    ByteSource *source_ = nullptr;
    std::vector<OpenChunk> stack_;
    bool truncated_ = false;
};

}  // namespace quandra
