// Writes small QMF motion files for the panel tests: particle i of frame f sits at (f, i, 0).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace testqmf {

// The highest byte goes first: 6 is written as 00 00 00 06.
inline void put32(std::string &s, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) s += char((v >> shift) & 0xFF);
}

inline void putFloat(std::string &s, float f) {
    uint32_t bits;
    static_assert(sizeof bits == sizeof f);
    std::memcpy(&bits, &f, sizeof f);
    put32(s, bits);
}

// Each particle takes 17 bytes: three floats, one 32-bit word and one byte. The count in HEAD and
// the size of every FRAM must agree with what the loops append.
inline std::string layout0(uint32_t particles, uint32_t frames) {
    std::string body = "QMFD";
    body += "HEAD";
    put32(body, 6);
    put32(body, particles);
    body += '\0';
    body += '\0';
    for (uint32_t f = 0; f < frames; ++f) {
        body += "FRAM";
        put32(body, 17 * particles);
        for (uint32_t i = 0; i < particles; ++i) {
            putFloat(body, float(f));
            putFloat(body, float(i));
            putFloat(body, 0.0f);
            put32(body, 0xFF0000FFu);
            body += char(1);
        }
        // Chunks start at even offsets. Three particles give 51 bytes and one pad byte, which the
        // chunk's own size leaves out but the FORM size includes.
        if ((17 * particles) % 2) body += '\0';
    }
    std::string file = "FORM";
    put32(file, uint32_t(body.size()));
    return file + body;
}

inline bool write(const std::string &path, const std::string &bytes) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first so that the file is closed even after a short write; its failure counts
    // too.
    return std::fclose(f) == 0 && ok;
}

}  // namespace testqmf
