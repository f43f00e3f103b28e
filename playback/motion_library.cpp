#include "playback/motion_library.h"

#include "playback/qmf_reader.h"
#include "playback/seam.h"
#include "playback/strings.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quandra {

bool samePath(const std::string &a, const char *b) {
#if defined(_WIN32)
    // Windows paths: two spellings that differ in ASCII letter case are one file.
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return i == a.size() && b[i] == '\0';
#else
    // Here two spellings are two files, so the key is the path as written.
    return a == b;
#endif
}

bool fileModificationTime(const char *path, uint32_t &time) {
    struct stat st;
    if (stat(path, &st) != 0) return false;
    time = static_cast<uint32_t>(st.st_mtime);
    return true;
}

bool canRead(const char *path) {
    std::FILE *f = std::fopen(path, "rb");
    if (f == nullptr) return false;
    std::fclose(f);
    return true;
}

template <typename T>
static auto findEntry(std::vector<std::pair<std::string, std::unique_ptr<T>>> &list, const char *path) {
    return std::find_if(list.begin(), list.end(), [path](const auto &e) { return samePath(e.first, path); });
}

MotionLibrary::~MotionLibrary() {
    playbackStates.clear();
    motionFiles.clear();
}

MotionData *MotionLibrary::openMotion(const char *path) {
    if (path == nullptr) return nullptr;
    auto found = findEntry(motionFiles, path);
    if (found != motionFiles.end()) {
        MotionData *data = found->second.get();
        ++data->refCount;
        uint32_t time = 0;
        if (fileModificationTime(path, time) && time > data->fileTime) {
            if (readMotionFile(*data, path) != qmfOk)
                showFileMessage(textUndecipherable, path);
            else
                data->fileTime = time;
        }
        return data;
    }
    auto data = std::make_unique<MotionData>();
    const int status = readMotionFile(*data, path);
    if (status == qmfOk && data->frameCount() > 0) {
        MotionData *kept = data.get();
        motionFiles.emplace_back(path, std::move(data));
        ++kept->refCount;
        uint32_t time = 0;
        if (fileModificationTime(path, time)) kept->fileTime = time;
        return kept;
    }
    showFileMessage(status == qmfOk ? textNoFrames : textUndecipherable, path);
    return nullptr;
}

void MotionLibrary::releaseMotion(const char *path) {
    if (path == nullptr) return;
    auto found = findEntry(motionFiles, path);
    if (found == motionFiles.end()) return;
    if (--found->second->refCount == 0) motionFiles.erase(found);
}

SharedPlayback *MotionLibrary::acquirePlayback(const char *path) {
    if (path == nullptr) return nullptr;
    auto found = findEntry(playbackStates, path);
    if (found == playbackStates.end()) {
        playbackStates.emplace_back(path, std::make_unique<SharedPlayback>());
        found = playbackStates.end() - 1;
    }
    ++found->second->refCount;
    return found->second.get();
}

void MotionLibrary::releasePlayback(const char *path) {
    if (path == nullptr) return;
    auto found = findEntry(playbackStates, path);
    if (found == playbackStates.end()) return;
    if (--found->second->refCount == 0) playbackStates.erase(found);
}

void PlaybackCursor::attach(MotionData *data) {
    motion = data;
    particleCount = data != nullptr ? data->particleCount : 0;
    const int32_t last = data != nullptr ? static_cast<int32_t>(data->frameCount()) - 1 : -1;
    firstFrame = 0;
    lastFrame = last;
    usageStart = 0;
    usageEnd = last;
    usageRepeat = 0;
}

const MotionFrame *PlaybackCursor::frameAt(int32_t i) const {
    if (motion == nullptr || i < firstFrame || (lastFrame > 0 && i > lastFrame)) return nullptr;
    const int64_t frames = motion->frameCount();
    if (frames == 0) return nullptr;
    // Wide arithmetic: a window read from a file may span the whole 32-bit range.
    int64_t length = int64_t(usageEnd) - int64_t(usageStart) + 1;
    if (length == 0) length = 1;  // an end one below the start: the start frame alone
    const int64_t d = int64_t(i) - int64_t(firstFrame);
    const int64_t q = d / length;
    int64_t k = q <= int64_t(usageRepeat) ? int64_t(usageStart) + d % length : int64_t(usageStart) + length - 1;
    if (k < 0)
        k = 0;
    else if (k > frames - 1)
        k = frames - 1;
    return &motion->frames[static_cast<size_t>(k)];
}

// The x87 unit keeps intermediates wider than their type; sampling is defined in single and
// double precision, so there every step is rounded to its type through memory.
#if defined(__i386__) && !defined(__SSE_MATH__)
static float single(float v) {
    volatile float r = v;
    return r;
}
static double wide(double v) {
    volatile double r = v;
    return r;
}
#else
static float single(float v) { return v; }
static double wide(double v) { return v; }
#endif

static float mix(float w, float a, float frac, float b) { return single(single(w * a) + single(frac * b)); }

static uint8_t blendByte(uint32_t a, uint32_t b, int shift, float w, float frac) {
    const float av = float((a >> shift) & 0xFF), bv = float((b >> shift) & 0xFF);
    return static_cast<uint8_t>(static_cast<int>(mix(w, av, frac, bv)));
}

namespace {

// The weighted colour bytes of one blend, so that a whole frame pays for the 2 x 256
// products once; each entry is the same single-precision product the blend defines.
struct ByteWeights {
    float first[256];  // (1 - frac) x byte
    float second[256];  // frac x byte
    ByteWeights(float w, float frac) {
        for (int v = 0; v < 256; ++v) {
            first[v] = single(w * float(v));
            second[v] = single(frac * float(v));
        }
    }
};

ParticleRecord blend(const ParticleRecord &a, const ParticleRecord &b, float w, float frac, const ByteWeights &bytes) {
    if (!(b.flags & particleAlive)) return b;
    if (!(a.flags & particleAlive)) return a;
    ParticleRecord r;
    r.x = mix(w, a.x, frac, b.x);
    r.y = mix(w, a.y, frac, b.y);
    r.z = mix(w, a.z, frac, b.z);
    uint32_t colour = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float sum = single(bytes.first[(a.colour >> shift) & 0xFF] + bytes.second[(b.colour >> shift) & 0xFF]);
        colour |= uint32_t(static_cast<uint8_t>(static_cast<int>(sum))) << shift;
    }
    r.colour = colour;
    r.flags = a.flags & b.flags;
    return r;
}

}  // namespace

ParticleRecord blendRecords(const ParticleRecord &a, const ParticleRecord &b, float frac) {
    if (!(b.flags & particleAlive)) return b;
    if (!(a.flags & particleAlive)) return a;
    const float w = single(1.0f - frac);
    ParticleRecord r;
    r.x = mix(w, a.x, frac, b.x);
    r.y = mix(w, a.y, frac, b.y);
    r.z = mix(w, a.z, frac, b.z);
    r.colour = uint32_t(blendByte(a.colour, b.colour, 0, w, frac)) |
        uint32_t(blendByte(a.colour, b.colour, 8, w, frac)) << 8 |
        uint32_t(blendByte(a.colour, b.colour, 16, w, frac)) << 16 |
        uint32_t(blendByte(a.colour, b.colour, 24, w, frac)) << 24;
    r.flags = a.flags & b.flags;
    return r;
}

namespace {

// The frames a time falls between: A alone (frac 0), A and B blended, or B alone.
struct SamplePoint {
    const MotionFrame *a = nullptr;
    const MotionFrame *b = nullptr;
    float frac = 0.0f;
    bool ok = false;
};

SamplePoint locate(const PlaybackCursor &cursor, double time, double framesPerSecond) {
    SamplePoint s;
    const double f = wide(time * framesPerSecond);
    // Times beyond any scene frame play nothing.
    if (!(std::fabs(f) < 2147483647.0)) return s;
    const int32_t i = static_cast<int32_t>(f);
    s.a = cursor.frameAt(i);
    s.frac = single(static_cast<float>(wide(f - i)));
    // The fraction is kept in single precision, whose steps just below 1 are 2^-24: a time
    // within half a step below a whole frame rounds up to that frame, and one within half a
    // step above it (31 / 30 s x 30 = 31.000000000000004) is that frame too, so the last frame
    // of a window plays although no frame follows it.
    if (s.frac <= 0x1p-25f) s.frac = 0.0f;
    if (s.frac <= 0.0f) {
        s.ok = s.a != nullptr;
        s.b = nullptr;
        return s;
    }
    s.b = cursor.frameAt(i + 1);
    if (s.frac < 1.0f) {
        s.ok = s.a != nullptr && s.b != nullptr;
    } else {
        s.ok = s.b != nullptr;
        s.a = nullptr;
    }
    return s;
}

// The slot tables of a sample's frames; false when one cannot be built (memory ran out).
bool slotTables(const SamplePoint &s, MotionData &motion, ParticleRecord *const *&a, ParticleRecord *const *&b) {
    a = s.a != nullptr ? motion.slotTable(*s.a) : nullptr;
    b = s.b != nullptr ? motion.slotTable(*s.b) : nullptr;
    return (s.a == nullptr || a != nullptr) && (s.b == nullptr || b != nullptr);
}

}  // namespace

void SharedPlayback::attach(MotionData *data) {
    PlaybackCursor::attach(data);
    frameBuffer.reset();
    // Zeroed: the shader reads the buffer even when no sampling has filled it yet.
    frameBuffer = std::make_unique<ParticleRecord[]>(particleCount);
}

void SharedPlayback::newTime(int32_t, double time) {
    nextPoint = 0;
    sample(time);
    sampledTime = time;
}

const char *SharedPlayback::takeMemoryFailure() {
    if (!outOfMemory || memoryFailureReported) return nullptr;
    memoryFailureReported = true;
    return textNoMemory;
}

void SharedPlayback::sample(double time) {
    if (time != 0.0 && time == sampledTime) return;
    valid = 0;
    if (motion == nullptr || !frameBuffer) return;
    const SamplePoint s = locate(*this, time, framesPerSecond);
    if (!s.ok) return;
    ParticleRecord *const *sa, *const *sb;
    outOfMemory = !slotTables(s, *motion, sa, sb);
    if (outOfMemory) return;
    memoryFailureReported = false;
    const uint32_t count = std::min(particleCount, motion->particleCount);
    ParticleRecord *out = frameBuffer.get();
    if (sa != nullptr && sb != nullptr) {
        const float w = single(1.0f - s.frac);
        const ByteWeights bytes(w, s.frac);
        for (uint32_t j = 0; j < count; ++j) out[j] = blend(*sa[j], *sb[j], w, s.frac, bytes);
    } else {
        ParticleRecord *const *slots = sa != nullptr ? sa : sb;
        for (uint32_t j = 0; j < count; ++j) out[j] = *slots[j];
    }
    for (uint32_t j = count; j < particleCount; ++j) out[j] = motion->deadRecord;
    valid = 1;
}

int ParticleCursor::sample(double time, ParticleRecord &out) {
    valid = 0;
    if (motion == nullptr || motionIndex < 0 || uint32_t(motionIndex) >= particleCount) return valid;
    const SamplePoint s = locate(*this, time, framesPerSecond);
    if (!s.ok) return valid;
    ParticleRecord *const *sa, *const *sb;
    if (!slotTables(s, *motion, sa, sb)) return valid;
    // Past the file's own count (after a re-read with fewer particles) the particle is dead.
    const uint32_t j = uint32_t(motionIndex);
    if (j >= motion->particleCount)
        out = motion->deadRecord;
    else if (sa != nullptr && sb != nullptr)
        out = blendRecords(*sa[j], *sb[j], s.frac);
    else
        out = *(sa != nullptr ? sa : sb)[j];
    valid = 1;
    return valid;
}

}  // namespace quandra
