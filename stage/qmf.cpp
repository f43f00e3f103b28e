#include "stage/qmf.h"

#include "stage/error.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

namespace stage {

namespace {

void put32(std::vector<uint8_t> &o, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) o.push_back(static_cast<uint8_t>(v >> s));
}
void putFloat(std::vector<uint8_t> &o, float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    put32(o, b);
}
uint32_t get32(const std::vector<uint8_t> &b, size_t p) {
    return static_cast<uint32_t>(b[p]) << 24 | static_cast<uint32_t>(b[p + 1]) << 16 | static_cast<uint32_t>(b[p + 2]) << 8 | b[p + 3];
}
float getFloat(const std::vector<uint8_t> &b, size_t p) {
    uint32_t v = get32(b, p);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}
void chunk(std::vector<uint8_t> &o, const char *id, const std::vector<uint8_t> &data) {
    o.insert(o.end(), id, id + 4);
    put32(o, static_cast<uint32_t>(data.size()));
    o.insert(o.end(), data.begin(), data.end());
    if (data.size() % 2) o.push_back(0);
}

}  // namespace

std::vector<uint8_t> encodeQmf(const QmfFile &f) {
    std::vector<uint8_t> body{'Q', 'M', 'F', 'D'};
    std::vector<uint8_t> head;
    put32(head, f.particleCount);
    head.push_back(static_cast<uint8_t>(f.layout));
    head.push_back(0);
    chunk(body, "HEAD", head);
    for (size_t k = 0; k < f.frames.size(); ++k) {
        std::vector<uint8_t> d;
        for (uint32_t i = 0; i < f.particleCount; ++i) {
            const QmfRecord &r = f.frames[k][i];
            if (f.layout == 1) {
                if (k > 0 && r == f.frames[k - 1][i]) continue;
                d.push_back(static_cast<uint8_t>(i >> 8));
                d.push_back(static_cast<uint8_t>(i));
            }
            putFloat(d, r.x);
            putFloat(d, r.y);
            putFloat(d, r.z);
            put32(d, r.color);
            d.push_back(r.flags);
        }
        chunk(body, "FRAM", d);
    }
    std::vector<uint8_t> out{'F', 'O', 'R', 'M'};
    put32(out, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

QmfFile parseQmf(const std::vector<uint8_t> &b, const std::string &name) {
    auto fail = [&](size_t at, const std::string &what) -> QmfFile {
        throw StageError(name + ": offset " + std::to_string(at) + ": " + what);
    };
    if (b.size() < 12 || std::memcmp(b.data(), "FORM", 4) != 0 || std::memcmp(b.data() + 8, "QMFD", 4) != 0)
        throw StageError(name + ": not a QMF file (no FORM of type QMFD at offset 0)");
    uint32_t formSize = get32(b, 4);
    if (formSize < 4 || formSize > b.size() - 8)
        return fail(4, "FORM holds " + std::to_string(formSize) + " bytes, the file has " + std::to_string(b.size() - 8));
    size_t end = 8 + formSize, pos = 12;
    QmfFile f;
    bool head = false;
    while (pos < end) {
        if (end - pos < 8) return fail(pos, "chunk header cut short");
        std::string id(b.begin() + static_cast<long>(pos), b.begin() + static_cast<long>(pos + 4));
        uint32_t size = get32(b, pos + 4);
        size_t data = pos + 8;
        if (size > end - data) return fail(pos, id + " chunk holds " + std::to_string(size) + " bytes, only " + std::to_string(end - data) + " are left");
        if (id == "HEAD") {
            if (size != 6) return fail(pos, "HEAD chunk holds " + std::to_string(size) + " bytes, expected 6");
            f.particleCount = get32(b, data);
            f.layout = b[data + 4];
            if (f.layout > 1) return fail(pos, "layout " + std::to_string(f.layout) + " is neither 0 nor 1");
            head = true;
        } else if (id == "FRAM") {
            if (!head) return fail(pos, "FRAM chunk before HEAD");
            std::vector<QmfRecord> frame = f.frames.empty() ? std::vector<QmfRecord>(f.particleCount) : f.frames.back();
            if (f.layout == 0) {
                if (size != 17ull * f.particleCount)
                    return fail(pos, "FRAM chunk holds " + std::to_string(size) + " bytes, expected " + std::to_string(f.particleCount) +
                                         " x 17 = " + std::to_string(17ull * f.particleCount));
                for (uint32_t i = 0; i < f.particleCount; ++i) {
                    size_t p = data + 17ull * i;
                    frame[i] = {getFloat(b, p), getFloat(b, p + 4), getFloat(b, p + 8), get32(b, p + 12), b[p + 16]};
                }
                f.recordsInFrame.push_back(f.particleCount);
            } else {
                uint32_t n = size / 19;
                for (uint32_t k = 0; k < n; ++k) {
                    size_t p = data + 19ull * k;
                    uint32_t index = static_cast<uint32_t>(b[p] << 8 | b[p + 1]);
                    if (index >= f.particleCount)
                        return fail(p, "record names particle " + std::to_string(index) + ", the file has " + std::to_string(f.particleCount));
                    frame[index] = {getFloat(b, p + 2), getFloat(b, p + 6), getFloat(b, p + 10), get32(b, p + 14), b[p + 18]};
                }
                f.recordsInFrame.push_back(n);
            }
            f.frames.push_back(std::move(frame));
        } else if (size > 0) {
            return fail(pos, "unexpected " + id + " chunk in the form");
        }
        pos = data + size + (size % 2);
    }
    return f;
}

BakeSink::BakeSink(std::filesystem::path file, int objectNumber, int layout) : file_(std::move(file)), object_(objectNumber) {
    qmf_.layout = layout;
}

static Vec3 solve(const std::array<Vec3, 3> &rows, const Vec3 &v) {
    // v = a r0 + b r1 + c r2, by Cramer's rule.
    auto det = [](const Vec3 &x, const Vec3 &y, const Vec3 &z) {
        return x[0] * (y[1] * z[2] - y[2] * z[1]) - x[1] * (y[0] * z[2] - y[2] * z[0]) + x[2] * (y[0] * z[1] - y[1] * z[0]);
    };
    double d = det(rows[0], rows[1], rows[2]);
    if (std::fabs(d) < 1e-300) return v;
    return {det(v, rows[1], rows[2]) / d, det(rows[0], v, rows[2]) / d, det(rows[0], rows[1], v) / d};
}

void BakeSink::frame(SceneRuntime &scene, const FrameResult &r) {
    for (const ObjectFrame &o : r.objects) {
        if (o.item->objectNumber != object_) continue;
        Placement place = scene.worldPlacement(*o.item, r.time);
        if (qmf_.frames.empty()) qmf_.particleCount = static_cast<uint32_t>(o.world.size());
        std::vector<QmfRecord> frame(qmf_.particleCount);
        for (size_t i = 0; i < frame.size() && i < o.world.size(); ++i) {
            Vec3 local = solve(place.axes, {o.world[i][0] - place.position[0], o.world[i][1] - place.position[1],
                                            o.world[i][2] - place.position[2]});
            for (int c = 0; c < 3; ++c) local[static_cast<size_t>(c)] += place.pivot[static_cast<size_t>(c)];
            QmfRecord rec{static_cast<float>(local[0]), static_cast<float>(local[1]), static_cast<float>(local[2]), 0, 1};
            if (i < o.shading.size()) {
                auto byte = [](double v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
                const PolygonShade &s = o.shading[i];
                rec.color = byte(s.color[0]) | byte(s.color[1]) << 8 | byte(s.color[2]) << 16 | byte(s.transparency) << 24;
            }
            frame[i] = rec;
        }
        qmf_.frames.push_back(std::move(frame));
    }
}

void BakeSink::finish() {
    if (qmf_.layout == 1 && qmf_.particleCount > 65536)
        throw StageError(file_.string() + ": layout 1 holds at most 65536 particles, the object has " + std::to_string(qmf_.particleCount));
    std::vector<uint8_t> bytes = encodeQmf(qmf_);
    std::ofstream out(file_, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw StageError(file_.string() + ": cannot write the QMF file");
}

}  // namespace stage
