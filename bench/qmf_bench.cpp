// QMF playback speed: reading a layout-0 and a sparse layout-1 file beside a plain read of the
// same bytes, and one blended frame of 1M particles beside a copy of the two frames' records.
#include "playback/chunk_reader.h"
#include "playback/motion_library.h"
#include "playback/qmf_reader.h"
#include "tests/playback/qmf_writer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

using namespace qmftest;

namespace {

// The bench files live in a temporary folder made at the first use and removed at exit.
struct BenchFiles {
    // Built before the constructor body runs, since both paths come from it.
    TempDir dir;
    std::string full;  // layout 0, about 200 MB
    std::string sparse;  // layout 1, 65536 particles, 1% listed per frame
    uint64_t fullSize = 0, sparseSize = 0;

    BenchFiles() {
        full = dir.path("full.qmf");
        sparse = dir.path("sparse.qmf");
        writeFull();
        writeSparse();
        // Taken only after both writers have closed their files, so buffered bytes are on disk and
        // counted. The read benchmarks use these sizes as buffer lengths and for their byte rates.
        fullSize = std::filesystem::file_size(full);
        sparseSize = std::filesystem::file_size(sparse);
    }

    static void writeChunkHeader(std::FILE *f, const char *id, uint32_t size) {
        Bytes b;
        putId(b, id);
        put32(b, size);
        std::fwrite(b.data(), 1, b.size(), f);
    }

    void writeFull() {
        constexpr uint32_t particles = 100000, frames = 117;  // 17 x 100000 x 117 = 199 MB
        std::FILE *f = std::fopen(full.c_str(), "wb");
        const uint32_t frameSize = 17 * particles;
        // The size leaves out this chunk's own 8-byte header: 4 for the id below, 14 for the bytes
        // of head(), then 117 frames of 8 + 1,700,000 bytes, which gives 198,900,954 and fits in
        // 32 bits.
        writeChunkHeader(f, "FORM", 4 + 14 + frames * (8 + frameSize));
        std::fwrite("QMFD", 1, 4, f);
        const Bytes h = head(particles, 0);
        std::fwrite(h.data(), 1, h.size(), f);
        Bytes records;
        for (uint32_t frame = 0; frame < frames; ++frame) {
            // Clearing keeps the capacity, so frames after the first fill the same memory.
            records.clear();
            for (uint32_t j = 0; j < particles; ++j) {
                // Each record must come to 17 bytes to match frameSize: three 4-byte floats, a
                // 4-byte word and one byte.
                putFloat(records, float(j));
                putFloat(records, float(frame));
                putFloat(records, 0.5f);
                put32(records, 0x80FF8040u);
                records.push_back(1);
            }
            writeChunkHeader(f, "FRAM", frameSize);
            std::fwrite(records.data(), 1, records.size(), f);
        }
        std::fclose(f);
    }

    void writeSparse() {
        // 65536 is the most particles a 16-bit index can name (0 to 65535). The integer division
        // makes `changed` 655.
        constexpr uint32_t particles = 65536, frames = 300, changed = particles / 100;
        std::vector<std::vector<Indexed>> all(frames);
        // Frame 0 lists every particle, so each one has a record before the sparse frames begin.
        for (uint32_t j = 0; j < particles; ++j) all[0].push_back({uint16_t(j), Particle{float(j), 0, 0, 0xFF, 1}});
        for (uint32_t frame = 1; frame < frames; ++frame)
            for (uint32_t k = 0; k < changed; ++k) {
                // No index repeats within a frame: k * 97 reaches at most 654 * 97 = 63438, below
                // 65536. The modulo can wrap the list once: frame 1 starts at 7919, climbs, and
                // ends at 71357 - 65536 = 5821.
                const uint16_t j = uint16_t((frame * 7919u + k * 97u) % particles);
                all[frame].push_back({j, Particle{float(j), float(frame), 0, 0xFF, 1}});
            }
        const Bytes file = layout1File(particles, all);
        std::FILE *f = std::fopen(sparse.c_str(), "wb");
        std::fwrite(file.data(), 1, file.size(), f);
        std::fclose(f);
    }
};

// Both files are written on the first call and shared by all later ones, so a run that selects
// none of the file benchmarks writes nothing.
BenchFiles &files() {
    static BenchFiles f;
    return f;
}

// Allocation, open, read, close and release all fall inside the timed loop, as their counterparts
// do in qmfRead.
void plainRead(benchmark::State &state, const std::string &path, uint64_t size) {
    for (auto _ : state) {
        std::unique_ptr<char[]> buffer(new char[size]);  // fresh memory, as the reader's frames are
        std::FILE *f = std::fopen(path.c_str(), "rb");
        const size_t got = std::fread(buffer.get(), 1, size, f);
        std::fclose(f);
        benchmark::DoNotOptimize(buffer.get());
        if (got != size) state.SkipWithError("short read");
    }
    state.SetBytesProcessed(int64_t(state.iterations() * size));
}

#if defined(__GLIBC__)
// The plain read again, but into memory taken after free heap memory was handed back to the
// system, as the reader must do before each read: every page it touches is new to the process.
void plainReadAfterTrim(benchmark::State &state, const std::string &path, uint64_t size) {
    for (auto _ : state) {
        // The trim runs in every iteration and is timed with the read. Once would not do, because
        // the buffer released by one iteration could serve the next.
        malloc_trim(0);
        std::unique_ptr<char[]> buffer(new char[size]);
        std::FILE *f = std::fopen(path.c_str(), "rb");
        const size_t got = std::fread(buffer.get(), 1, size, f);
        std::fclose(f);
        benchmark::DoNotOptimize(buffer.get());
        if (got != size) state.SkipWithError("short read");
    }
    state.SetBytesProcessed(int64_t(state.iterations() * size));
}
#endif

// `size` plays no part in the reading; it only sets the byte rate, in file bytes, so that the
// figure compares directly with plainRead on the same file.
void qmfRead(benchmark::State &state, const std::string &path, uint64_t size) {
    quandra::NoProgress quiet;
    for (auto _ : state) {
        // A new object each time, so every read starts from empty and the release of the frames is
        // timed too.
        quandra::MotionData data;
        if (quandra::readMotionFile(data, path.c_str(), quiet) != 0 || data.frameCount() == 0)
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(data.frames.data());
        state.counters["frames"] = data.frameCount();
        // Adds up what the frames hold: 17 bytes a record, 2 more for its index if the frame has
        // indices, and one pointer per particle if it has a slot table. A sparse frame of 655
        // records takes 11135 + 1310 = 12445 bytes; with 8-byte pointers a slot table would add
        // 524288.
        uint64_t bytes = 0;
        for (const auto &frame : data.frames)
            bytes += 17ull * frame.recordCount + (frame.indices ? 2ull * frame.recordCount : 0) +
                (frame.slots ? sizeof(void *) * data.particleCount : 0);
        state.counters["memory_per_frame_bytes"] = double(bytes) / data.frameCount();
    }
    state.SetBytesProcessed(int64_t(state.iterations() * size));
}

void BM_PlainReadLayout0(benchmark::State &state) { plainRead(state, files().full, files().fullSize); }
void BM_QmfReadLayout0(benchmark::State &state) { qmfRead(state, files().full, files().fullSize); }
void BM_PlainReadLayout1Sparse(benchmark::State &state) { plainRead(state, files().sparse, files().sparseSize); }
void BM_QmfReadLayout1Sparse(benchmark::State &state) { qmfRead(state, files().sparse, files().sparseSize); }

// Reading the sparse file and then playing every frame once, in order: what a render pays in
// all, slot tables included.
void BM_QmfReadAndPlayLayout1Sparse(benchmark::State &state) {
    quandra::NoProgress quiet;
    for (auto _ : state) {
        quandra::MotionData data;
        if (quandra::readMotionFile(data, files().sparse.c_str(), quiet) != 0) state.SkipWithError("read failed");
        quandra::SharedPlayback playback;
        // The playback is given the address of `data`, which is declared first and so outlives it.
        playback.attach(&data);
        for (uint32_t frame = 0; frame < data.frameCount(); ++frame) {
            // The frame number and the time must agree at 30 frames a second: frame 45 goes with
            // 1.5 seconds.
            playback.newTime(int32_t(frame), frame / 30.0);
            benchmark::DoNotOptimize(playback.frameBuffer.get());
        }
        if (!playback.valid) state.SkipWithError("nothing sampled");
    }
}

// The large file gets at least two seconds of timing, so that its slow reads are repeated more
// often.
BENCHMARK(BM_PlainReadLayout0)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_QmfReadLayout0)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PlainReadLayout1Sparse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QmfReadLayout1Sparse)->Unit(benchmark::kMillisecond);
#if defined(__GLIBC__)
void BM_PlainReadAfterTrimLayout1Sparse(benchmark::State &state) {
    plainReadAfterTrim(state, files().sparse, files().sparseSize);
}
BENCHMARK(BM_PlainReadAfterTrimLayout1Sparse)->Unit(benchmark::kMillisecond);
#endif
BENCHMARK(BM_QmfReadAndPlayLayout1Sparse)->Unit(benchmark::kMillisecond);

// Two frames of 1M particles, every one alive, read from memory.
struct TwoFrames {
    quandra::MotionData data;
    TwoFrames() {
        constexpr uint32_t particles = 1000000;
        std::vector<std::vector<Particle>> frames(2, std::vector<Particle>(particles));
        for (uint32_t j = 0; j < particles; ++j) {
            frames[0][j] = {float(j), 1, 2, 0x80402010u, 1};
            frames[1][j] = {float(j) + 1, 3, 4, 0x10204080u, 1};
        }
        // `file` must live until the read below is done, as the source is given a pointer to its
        // bytes. Only `data` remains after the constructor.
        const Bytes file = layout0File(frames);
        quandra::MemorySource source(file.data(), file.size());
        quandra::NoProgress quiet;
        quandra::readMotionStream(data, source, file.size(), "memory", quiet);
    }
};

TwoFrames &twoFrames() {
    static TwoFrames t;
    return t;
}

void BM_BlendFrame1M(benchmark::State &state) {
    quandra::SharedPlayback playback;
    // The first use of twoFrames() builds the data here, before the loop, so that work is not
    // timed.
    playback.attach(&twoFrames().data);
    // Half a frame at 30 frames a second, so the time falls between frames 0 and 1 and both are
    // needed.
    double t = 0.5 / 30.0;
    for (auto _ : state) {
        playback.newTime(0, t);
        // The exact comparison works because `t` only ever holds the value of one of these two
        // expressions.
        t = t == 0.5 / 30.0 ? 0.25 / 30.0 : 0.5 / 30.0;  // a new time every call: no cache
        benchmark::DoNotOptimize(playback.frameBuffer.get());
        if (!playback.valid) state.SkipWithError("nothing sampled");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * playback.particleCount);
}

void BM_CopyTwoFrames1M(benchmark::State &state) {
    const quandra::MotionData &data = twoFrames().data;
    // Counts one 17-byte record for every particle, which holds because both frames list all of
    // them: 17,000,000 bytes a frame.
    const size_t bytes = 17ull * data.particleCount;
    std::unique_ptr<char[]> out(new char[2 * bytes]);
    // Writing to the buffer first brings its pages in before timing starts, so the loop measures
    // copying alone.
    std::memset(out.get(), 0, 2 * bytes);
    for (auto _ : state) {
        std::memcpy(out.get(), data.frames[0].records.get(), bytes);
        std::memcpy(out.get() + bytes, data.frames[1].records.get(), bytes);
        benchmark::DoNotOptimize(out.get());
        // Makes the compiler treat the copied bytes as read, so it cannot drop copies that repeat
        // the same result.
        benchmark::ClobberMemory();
    }
    // One item is one particle, although two records are copied for it, which keeps the rate
    // comparable with BM_BlendFrame1M.
    state.SetItemsProcessed(int64_t(state.iterations()) * data.particleCount);
}

BENCHMARK(BM_BlendFrame1M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyTwoFrames1M)->Unit(benchmark::kMillisecond);

}  // namespace

// Stands outside the unnamed namespace because it defines main, which must be global.
BENCHMARK_MAIN();
