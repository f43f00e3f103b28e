// LW.CFG as the installer reads it: any bytes split into whole lines that give the bytes back,
// an install that a second install leaves alone, an uninstall that keeps every line without
// the marker byte for byte and gives back a file it installed into.
#include "install/lwcfg.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 1 << 16) return 0;
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);

    std::string joined, kept;
    for (std::string_view line : install::splitLines(bytes)) {
        if (line.empty()) std::abort();
        const std::size_t lf = line.find('\n');
        if (lf != std::string_view::npos && lf + 1 != line.size()) std::abort();
        joined += line;
        if (!install::holdsMarker(line)) kept += line;
    }
    if (joined != bytes) std::abort();
    if (install::editForUninstall(bytes).bytes != kept) std::abort();

    const install::InstallEdit once = install::editForInstall(bytes, "D:\\newtek\\plugins\\zelvar.p");
    if (!once.bytes.starts_with(bytes)) std::abort();
    if (once.appended == install::holdsMarker(bytes)) std::abort();
    const install::InstallEdit twice = install::editForInstall(once.bytes, "D:\\newtek\\plugins\\zelvar.p");
    if (twice.appended || twice.bytes != once.bytes) std::abort();

    // What an install added goes again, and only its first line end stays.
    const install::UninstallEdit removed = install::editForUninstall(once.bytes);
    if (removed.bytes.find("ZELVAR") != std::string::npos) std::abort();
    if (once.appended && removed.bytes != std::string(bytes) + "\r\n") std::abort();
    return 0;
}
