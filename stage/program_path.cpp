/*
 * Asks the system for the running program's path and returns its directory, or "." on failure.
 */
#include "stage/program_path.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace stage {

std::filesystem::path programDirectory() {
#ifdef _WIN32
    char buffer[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    // A full buffer means a truncated path.
    if (n == 0 || n >= MAX_PATH) return ".";
    return std::filesystem::path(std::string(buffer, n)).parent_path();
#else
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    // readlink writes no terminator, so the length bounds the string.
    if (n <= 0) return ".";
    return std::filesystem::path(std::string(buffer, static_cast<size_t>(n))).parent_path();
#endif
}

}  // namespace stage
