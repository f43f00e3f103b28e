/*
 * Walks a nested IFF file one event at a time. step() opens the next chunk or closes a finished
 * one, and the caller reads a leaf's data between steps. Bytes read or skipped are added to all
 * open chunks, so step() can tell from the top of the stack what comes next. open() has to come
 * first, and a leaf must be read to its exact size before the next step.
 */
#include "playback/chunk_reader.h"

#include <cstring>

namespace quandra {

MemorySource::MemorySource(const void *data, size_t size)
    : data_(static_cast<const unsigned char *>(data)), size_(size) {}

size_t MemorySource::read(void *buffer, size_t n) {
    const size_t got = n < size_ - pos_ ? n : size_ - pos_;
    if (got > 0) std::memcpy(buffer, data_ + pos_, got);
    pos_ += got;
    return got;
}

bool MemorySource::skip(uint64_t n) {
    // Compared with what is left, since pos_ + n could wrap for a huge n.
    if (n > size_ - pos_) {
        pos_ = size_;
        return false;
    }
    pos_ += static_cast<size_t>(n);
    return true;
}

bool ChunkId::is(const char *tag) const { return std::memcmp(c, tag, 4) == 0; }

static bool isGroup(const ChunkId &id) { return id.is("FORM") || id.is("CAT ") || id.is("PROP"); }

static uint32_t bigEndian32(const unsigned char *b) {
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
}

void ChunkReader::open(ByteSource &source) {
    source_ = &source;
    stack_.clear();
    truncated_ = false;
}

void ChunkReader::count(uint32_t n) {
    for (OpenChunk &chunk : stack_) chunk.consumed += n;
}

void ChunkReader::readBytes(void *buffer, uint32_t n) {
    const size_t got = source_->read(buffer, n);
    if (got < n) {
        // Whatever the file did not deliver reads as zeros; the caller sees truncated().
        std::memset(static_cast<unsigned char *>(buffer) + got, 0, n - got);
        truncated_ = true;
    }
    count(n);
}

void ChunkReader::readLongs(uint32_t *out, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        unsigned char b[4];
        readBytes(b, 4);
        out[i] = bigEndian32(b);
    }
}

void ChunkReader::readRecords(void *buffer, uint32_t count, uint32_t recordSize) {
    readBytes(buffer, count * recordSize);
}

void ChunkReader::endChunk() {
    const OpenChunk &chunk = stack_.back();
    uint64_t skip = chunk.consumed < chunk.size ? chunk.size - chunk.consumed : 0;
    // Data of odd length are followed by a pad byte that the size leaves out: a leaf of size 5
    // read in full skips 1 more, and its parent is charged 6.
    if (chunk.size & 1) skip += 1;
    if (skip > 0) {
        // Skipped bytes are never used, so a file that ends inside them is not cut short.
        source_->skip(skip);
        for (OpenChunk &open : stack_) open.consumed += skip;
    }
    stack_.pop_back();
}

int ChunkReader::step() {
    if (!stack_.empty()) {
        const OpenChunk &top = stack_.back();
        if (top.consumed > top.size) return chunkSyntax;
        if (top.consumed == top.size) {
            endChunk();
            return chunkEnded;
        }
        if (!isGroup(top.id)) return chunkSyntax;
    }
    unsigned char header[8];
    readBytes(header, 8);
    // The flag stays set until open(), so a short read in an earlier leaf also stops the walk
    // here, as does the plain end of the data.
    if (truncated_) return chunkDamaged;
    OpenChunk chunk{};
    std::memcpy(chunk.id.c, header, 4);
    chunk.size = bigEndian32(header + 4);
    if (!stack_.empty()) {
        // A child that claims more than its parent holds is a syntax fault before it is read.
        const OpenChunk &parent = stack_.back();
        // The child's 8 header bytes are already counted: in a parent of size 20 with only its
        // type read before, consumed is 12 and the child may claim up to 8.
        if (parent.consumed > parent.size || chunk.size > parent.size - parent.consumed) return chunkSyntax;
    }
    if (isGroup(chunk.id)) {
        readBytes(chunk.type.c, 4);
        if (truncated_) return chunkDamaged;
        // The type was read before this chunk was on the stack, so count() reached only its
        // parents.
        chunk.consumed = 4;
        stack_.push_back(chunk);
        return chunkEntered;
    }
    if (stack_.empty()) return chunkDamaged;
    chunk.type = stack_.back().type;
    chunk.consumed = 0;
    stack_.push_back(chunk);
    return chunkEntered;
}

void ChunkReader::close() {
    while (!stack_.empty()) endChunk();
    source_ = nullptr;
}

}  // namespace quandra
