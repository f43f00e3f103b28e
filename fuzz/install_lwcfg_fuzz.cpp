// LW.CFG as the installer reads it: any bytes split into pieces that give the bytes back, an
// install that a second install leaves alone, an uninstall that keeps only pieces of the input,
// written back as text.
#include "install/lwcfg.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

// The bytes with every bare LF written as CR LF.
static std::string asText(std::string_view bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) out += '\r';
        out += bytes[i];
    }
    return out;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 1 << 16) return 0;
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);

    std::string joined;
    for (std::string_view piece : install::splitPieces(bytes)) {
        if (piece.empty()) std::abort();
        std::size_t chars = piece.size() - (piece.ends_with("\r\n") ? 1 : 0);
        if (chars > install::pieceLength) std::abort();
        joined += piece;
    }
    if (joined != bytes) std::abort();

    const install::InstallEdit once = install::editForInstall(bytes, "D:\\newtek\\plugins\\zelvar.p");
    if (!once.bytes.starts_with(bytes)) std::abort();
    const install::InstallEdit twice = install::editForInstall(once.bytes, "D:\\newtek\\plugins\\zelvar.p");
    if (twice.appended || twice.bytes != once.bytes) std::abort();

    // The uninstall writes text: every bare LF comes back as CR LF, and nothing else is added.
    const install::UninstallEdit removed = install::editForUninstall(once.bytes);
    for (std::size_t i = 0; i < removed.bytes.size(); ++i)
        if (removed.bytes[i] == '\n' && (i == 0 || removed.bytes[i - 1] != '\r')) std::abort();
    if (removed.bytes.size() > asText(once.bytes).size()) std::abort();
    if (once.appended && !removed.bytes.starts_with(asText(bytes))) std::abort();
    return 0;
}
