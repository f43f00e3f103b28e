// stage's command line: its commands, their options, and the help that describes them.
#pragma once

#include "stage/error.h"
#include "stage/interchange.h"

#include <optional>
#include <string>
#include <vector>

namespace stage {

// A command line stage cannot act on: nothing is done, and the status is 2.
class UsageError : public StageError {
public:
    explicit UsageError(const std::string &message) : StageError(message) {}
};

struct Options {
    std::string command;
    std::vector<std::string> positional;
    std::optional<std::string> config, content, render, positions, items, shading, save, saveObjects, merge, bake,
        frames, size, server, fps;
    std::vector<std::string> answers;
    int layout = 0, bakeObject = 0, item = 0;
    InterchangeOptions interchange;  // --pc2, --mdd, --ply, --cache-object
    bool help = false, version = false;
};

// The arguments after the program name. Throws UsageError for an unknown command or option, an
// option the command does not take, or a missing or malformed value.
Options parseCommandLine(const std::vector<std::string> &args);

// A whole number within an int, or UsageError naming the option.
int parseInt(const std::string &option, const std::string &value);

// The overview (no command) or one command's usage, options and examples.
std::string helpText(const std::string &command = "");
// The short usage printed after a command-line error.
std::string usageText();
std::string versionText();

}  // namespace stage
