// The emitter module's fixed texts: what its handler slots hand to the host, what its message
// boxes and host messages say, and its progress captions. Each is spelt here once.
#pragma once

namespace zelvar {

inline constexpr const char *boxTitle = "Kelmarin";  // title of every message box

// Returned by handler slots; the host shows them.
inline constexpr const char *textOutOfMemory = "Byte my ass!";  // memory ran out, or no object file
inline constexpr const char *textBadPolygon = "Bad polygon!";  // the collision object failed to read

// Message boxes. The dialog failure comes after a beep (reportDialogFailure, seam.h).
inline constexpr const char *textDialogFailure = "dialog box failure";
inline constexpr const char *textCreateParticleInstance = "Create a particle instance first";
inline constexpr const char *textMustCreateParticleInstance = "You must create a particle instance first";

// Through the host's Info Messages.
inline constexpr const char *textParticleMemory = "Failed to get memory!";
inline constexpr const char *textCannotOpenFile = "Failed to open file";
inline constexpr const char *textNotAnObjectFile = "Try a LightWave Object File";
inline constexpr const char *textSelectSceneObjects = "Select objects for scene first.";
inline constexpr const char *textParticlesNotBuilt = "The particles are not built yet.";
inline constexpr const char *textPlayAFrameFirst = "Play a frame with the emitter first.";

// Progress window captions.
inline constexpr const char *captionPaths = "Calculating paths";
inline constexpr const char *captionTree = "Building BSP";
inline constexpr const char *captionScene = "Building scene";

}  // namespace zelvar
