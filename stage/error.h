// The one error type of stage: a message that already names the file, the place and the problem.
#pragma once

#include <stdexcept>
#include <string>

namespace stage {

class StageError : public std::runtime_error {
public:
    explicit StageError(const std::string &message) : std::runtime_error(message) {}
};

}  // namespace stage
