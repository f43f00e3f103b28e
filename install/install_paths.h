// Names and paths of the installer: the host tree, the package beside the program, the sample
// lists, the server lines, and the drive candidates.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace install {

// Path buffers of the Win32 ANSI calls hold this many characters, the terminator included.
inline constexpr std::size_t maxPath = 260;

// Drives tried for "\newtek", in order. N is left out; Z ends the list and is never tried.
inline constexpr std::string_view driveCandidates = "CDEFGHIJKLMOPQRSTUVWXYZ";
inline constexpr char driveEndMark = 'Z';

inline constexpr std::string_view hostRoot = "\\newtek";
inline constexpr std::string_view programsFolder = "\\newtek\\programs";
inline constexpr std::string_view pluginsFolder = "\\newtek\\plugins";
inline constexpr std::string_view sceneFolderPath = "\\newtek\\zelvar";
inline constexpr std::string_view objectFolderPath = "\\newtek\\zelvar\\objects";
inline constexpr std::string_view configName = "LW.CFG";
inline constexpr std::string_view moduleName = "zelvar.p";
inline constexpr std::string_view sourceSceneFolder = "zelvar";
inline constexpr std::string_view sourceObjectFolder = "zelvar\\objects";

// Any LW.CFG line holding this (case-sensitively) is one of the module's lines.
inline constexpr std::string_view markerWord = "ZELVAR";

inline constexpr std::array<std::string_view, 9> sampleScenes = {"collide.lws", "fire.lws",  "fountain.lws",
                                                                 "plogo.lws",   "smoke.lws", "snow.lws",
                                                                 "star.lws",    "trail.lws", "wfall.lws"};

inline constexpr std::array<std::string_view, 14> sampleObjects = {
    "5star.lwo", "cig.lwo",  "cigsmoke.lwo", "falls.lwo", "lowgnd.lwo", "match.lwo", "mfire.lwo",
    "p-100.lwo", "p-1k.lwo", "plogo.lwo",    "slogo.tif", "zelvar.lwo", "steps.lwo", "wfall.lwo"};

// Server lines in the order they are written; %s is the installed module's path.
inline constexpr std::array<const char *, 8> serverLineTemplates = {
    "Plugin DisplacementHandler ZELVAR %s ZELVAR\n",
    "Plugin DisplacementInterface ZELVAR %s ZELVAR\n",
    "Plugin DisplacementHandler ZELVAR_Collide %s ZELVAR_Collide\n",
    "Plugin DisplacementInterface ZELVAR_Collide %s ZELVAR_Collide\n",
    "Plugin ShaderHandler ZELVAR_AgeShader %s ZELVAR_AgeShader\n",
    "Plugin ShaderInterface ZELVAR_AgeShader %s ZELVAR_AgeShader\n",
    "Plugin ItemMotionHandler ZELVAR_Motion %s ZELVAR_Motion\n",
    "Plugin ItemMotionInterface ZELVAR_Motion %s ZELVAR_Motion\n"};

// Joins like the C run time's path maker: "X:" for a drive, a backslash after a folder that
// ends in neither separator, a full stop before an extension given without one.
std::string makePath(std::string_view drive, std::string_view folder, std::string_view name,
                     std::string_view extension = {});

// Drive ("X:" or empty) and folder (up to and including the last separator) of a full path.
struct DriveAndFolder {
    std::string drive;
    std::string folder;
};
DriveAndFolder splitDriveAndFolder(std::string_view fullPath);

// A file of the host tree on the given drive letter, or the folder itself when name is empty.
std::string hostPath(char drive, std::string_view folder, std::string_view name = {});

// The eight server lines for a module installed at modulePath, each with its "\n".
std::array<std::string, 8> serverLines(std::string_view modulePath);

}  // namespace install
