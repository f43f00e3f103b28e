// Where the running stage program lives, for the LW.CFG the build writes beside it.
#pragma once

#include <filesystem>

namespace stage {

std::filesystem::path programDirectory();

}  // namespace stage
