// Install and uninstall passes.
#include "install/installer.h"

#include "install/install_paths.h"
#include "install/lwcfg.h"

#include <new>

namespace install {

std::optional<char> findHostDrive(InstallFiles &files, std::string_view candidates) {
    for (char letter : candidates) {
        if (letter == driveEndMark) break;
        if (files.exists(hostPath(letter, hostRoot))) return letter;
    }
    return std::nullopt;
}

CopyPlan makeCopyPlan(char hostDrive, std::string_view sourceDrive, std::string_view sourceFolder) {
    const auto source = [&](std::string_view relative) { return makePath(sourceDrive, sourceFolder, relative); };
    CopyPlan plan;
    plan.modulePath = hostPath(hostDrive, pluginsFolder, moduleName);
    plan.module = {source(moduleName), plan.modulePath};
    plan.sceneFolder = hostPath(hostDrive, sceneFolderPath);
    for (std::string_view name : sampleScenes)
        plan.scenes.push_back(
            {source(makePath({}, sourceSceneFolder, name)), hostPath(hostDrive, sceneFolderPath, name)});
    plan.objectFolder = hostPath(hostDrive, objectFolderPath);
    for (std::string_view name : sampleObjects)
        plan.objects.push_back(
            {source(makePath({}, sourceObjectFolder, name)), hostPath(hostDrive, objectFolderPath, name)});
    return plan;
}

static CopyPlan planFor(const InstallerSetup &setup, char hostDrive) {
    const DriveAndFolder self = splitDriveAndFolder(setup.programPath);
    return makeCopyPlan(hostDrive, self.drive, self.folder);
}

// Writes the new file beside the old one and swaps it in only once it is complete, so a failure
// part way leaves the old file whole.
static bool rewriteConfig(InstallFiles &files, const std::string &configPath, std::string_view folder, char hostDrive,
                          const std::string &bytes) {
    const std::string temp = hostPath(hostDrive, folder, configTempName);
    if (files.writeNew(temp, bytes) && files.replace(temp, configPath)) return true;
    files.removeFile(temp);
    return false;
}

PassResult runInstall(const InstallerSetup &setup) {
    const std::optional<char> drive = findHostDrive(setup.files, setup.candidates);
    if (!drive) {
        setup.show(noHostTree);
        return PassResult::stopped;
    }
    const CopyPlan plan = planFor(setup, *drive);

    std::string_view configFolder = programsFolder;
    std::string configPath = hostPath(*drive, configFolder, configName);
    std::optional<std::string> config = setup.files.readForUpdate(configPath);
    if (!config) {
        setup.show(programsConfigMissing);
        configFolder = hostRoot;
        configPath = hostPath(*drive, configFolder, configName);
        config = setup.files.readForUpdate(configPath);
        if (!config) {
            setup.show(fallbackConfigMissing);
            return PassResult::stopped;
        }
    }

    const InstallEdit edit = editForInstall(*config, plan.modulePath);
    if (edit.appended && !rewriteConfig(setup.files, configPath, configFolder, *drive, edit.bytes)) {
        setup.show(configWriteFailed);
        return PassResult::stopped;
    }

    // Copies and folder creation are not checked: an existing folder or a sample missing from the
    // package is passed over.
    setup.files.copyFile(plan.module.from, plan.module.to);
    setup.files.makeFolder(plan.sceneFolder);
    for (const CopyStep &step : plan.scenes) setup.files.copyFile(step.from, step.to);
    setup.files.makeFolder(plan.objectFolder);
    for (const CopyStep &step : plan.objects) setup.files.copyFile(step.from, step.to);

    setup.show(installedMessage);
    return PassResult::done;
}

PassResult runUninstall(const InstallerSetup &setup) {
    const std::optional<char> drive = findHostDrive(setup.files, setup.candidates);
    if (!drive) {
        setup.show(noHostTree);
        return PassResult::stopped;
    }
    const CopyPlan plan = planFor(setup, *drive);
    const std::string configPath = hostPath(*drive, programsFolder, configName);

    // Running out of memory while the kept lines are gathered stops the pass before anything is
    // written or deleted, so no line is lost.
    UninstallEdit edit;
    try {
        std::optional<std::string> config = setup.files.readForUpdate(configPath);
        if (!config) {
            setup.show(uninstallConfigMissing);
            return PassResult::stopped;
        }
        edit = editForUninstall(*config);
    } catch (const std::bad_alloc &) {
        setup.show(memoryError);
        return PassResult::stopped;
    }

    // The module and samples stay while LW.CFG still names them.
    if (!rewriteConfig(setup.files, configPath, programsFolder, *drive, edit.bytes)) {
        setup.show(configWriteFailed);
        return PassResult::stopped;
    }

    // Deletes fail silently: a file not there, or a folder the user put files into, stays.
    setup.files.removeFile(plan.module.to);
    for (const CopyStep &step : plan.objects) setup.files.removeFile(step.to);
    setup.files.removeFolder(plan.objectFolder);
    for (const CopyStep &step : plan.scenes) setup.files.removeFile(step.to);
    setup.files.removeFolder(plan.sceneFolder);

    setup.show(uninstalledMessage);
    return PassResult::done;
}

}  // namespace install
