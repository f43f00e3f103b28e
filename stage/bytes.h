// Byte order for the interchange formats: values built and taken apart byte by byte, so both
// builds write the same files whatever the machine's own order.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace stage {

inline void putLe32(std::vector<uint8_t> &o, uint32_t v) {
    for (int s = 0; s < 32; s += 8) o.push_back(static_cast<uint8_t>(v >> s));
}
inline void putBe32(std::vector<uint8_t> &o, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) o.push_back(static_cast<uint8_t>(v >> s));
}
inline uint32_t floatBits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}
inline float bitsFloat(uint32_t b) {
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}
// p must have four bytes after it.
inline uint32_t getLe32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
        static_cast<uint32_t>(p[3]) << 24;
}
inline uint32_t getBe32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
        static_cast<uint32_t>(p[3]);
}

}  // namespace stage
