// Scene-mode load and save states, one line a call.
#pragma once

#include "host/lwhost.h"

#include <optional>
#include <string>

namespace zelvar {

// One line of at most `max` characters; none once the server's data are exhausted.
std::optional<std::string> readTextLine(const LWLoadState &state, int32_t max);

// Formats one line with C conventions ("%f" giving six decimals) and stores it.
#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
void writeTextLine(const LWSaveState &state, const char *format, ...);

}  // namespace zelvar
