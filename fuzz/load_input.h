// A fuzz input read through a load state, as the host hands settings to a plug-in.
#pragma once

#include "host/lwhost.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

struct FuzzInput {
    const uint8_t *data;
    std::size_t size, at = 0;
};

// Scene mode: the next line, cut to the reader's maximum as the host cuts it.
inline int32_t fuzzReadLine(void *d, char *buffer, int32_t max) {
    auto &in = *static_cast<FuzzInput *>(d);
    if (in.at >= in.size || max <= 0) return -1;
    std::size_t end = in.at;
    while (end < in.size && in.data[end] != '\n') ++end;
    const std::size_t n = std::min<std::size_t>(end - in.at, static_cast<std::size_t>(max - 1));
    std::memcpy(buffer, in.data + in.at, n);
    buffer[n] = '\0';
    in.at = end + 1;
    return static_cast<int32_t>(n);
}

// Object mode: raw bytes, as many as fit.
inline int32_t fuzzReadBytes(void *d, char *buffer, int32_t max) {
    auto &in = *static_cast<FuzzInput *>(d);
    if (in.at >= in.size) return -1;
    const std::size_t n = std::min<std::size_t>(in.size - in.at, static_cast<std::size_t>(max));
    std::memcpy(buffer, in.data + in.at, n);
    in.at += n;
    return static_cast<int32_t>(n);
}
