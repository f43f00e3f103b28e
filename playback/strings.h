// The module's fixed texts: its string table and the texts handed to the host.
#pragma once

namespace quandra {

enum : int { IDS_NO_READ_ACCESS = 1, IDS_UNDECIPHERABLE = 2, IDS_NO_FRAMES = 3 };

inline constexpr const char *applicationTitle = "QUANDREL.DLL";  // title of every message box

inline constexpr const char *textNoReadAccess = "Can not gain read access to .QMF file.\n";
inline constexpr const char *textUndecipherable = "Unable to decipher .QMF file.";
inline constexpr const char *textNoFrames = "There are no frames in the .QMF file.";

// The string table by id; null for an id it does not hold.
const char *moduleString(int id);

inline constexpr const char *textNoCopy = "Quandrel does not copy instance data.";
inline constexpr const char *textSceneOnly = "Quandrel Displacement Handler will load/save only via scene files.";
inline constexpr const char *textObjectOnly = "Quandrel Shader Handler will load/save only via object files.";

}  // namespace quandra

namespace quandra {
// Handed to the host when a settings load runs out of memory.
inline constexpr const char *textNoMemory = "Quandrel: not enough memory for the motion data.";
}  // namespace quandra
