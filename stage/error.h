// The one error type of stage: a message that already names the file, the place and the problem.
#pragma once

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace stage {

class StageError : public std::runtime_error {
public:
    explicit StageError(const std::string &message) : std::runtime_error(message) {}
};

// The system's reason for the last failure of a C library call (errno), e.g. "No such file or
// directory": what a message about a file the system refused ends with.
inline std::string systemReason(int error) { return std::strerror(error); }
inline std::string systemReason() { return systemReason(errno); }

}  // namespace stage
