// Install and uninstall passes.
#include "install/installer.h"

#include "install/install_paths.h"
#include "install/lwcfg.h"

#include <new>

namespace install {

std::optional<char> findHostDrive(InstallFiles& files, std::string_view candidates) {
  for (char letter : candidates) {
    if (letter == kDriveEndMark) break;
    if (files.exists(hostPath(letter, kHostRoot))) return letter;
  }
  return std::nullopt;
}

CopyPlan makeCopyPlan(char hostDrive, std::string_view sourceDrive, std::string_view sourceFolder) {
  const auto source = [&](std::string_view relative) {
    return makePath(sourceDrive, sourceFolder, relative);
  };
  CopyPlan plan;
  plan.modulePath = hostPath(hostDrive, kPluginsFolder, kModuleName);
  plan.module = {source(kModuleName), plan.modulePath};
  plan.sceneFolder = hostPath(hostDrive, kSceneFolder);
  for (std::string_view name : kSampleScenes)
    plan.scenes.push_back({source(makePath({}, kSourceSceneFolder, name)),
                           hostPath(hostDrive, kSceneFolder, name)});
  plan.objectFolder = hostPath(hostDrive, kObjectFolder);
  for (std::string_view name : kSampleObjects)
    plan.objects.push_back({source(makePath({}, kSourceObjectFolder, name)),
                            hostPath(hostDrive, kObjectFolder, name)});
  return plan;
}

static CopyPlan planFor(const InstallerSetup& setup, char hostDrive) {
  const DriveAndFolder self = splitDriveAndFolder(setup.programPath);
  return makeCopyPlan(hostDrive, self.drive, self.folder);
}

// Writes the new file beside the old one and swaps it in only once it is complete, so a failure
// part way leaves the old file whole.
static bool rewriteConfig(InstallFiles& files, const std::string& configPath,
                          std::string_view folder, char hostDrive, const std::string& bytes) {
  const std::string temp = hostPath(hostDrive, folder, kConfigTempName);
  if (files.writeNew(temp, bytes) && files.replace(temp, configPath)) return true;
  files.removeFile(temp);
  return false;
}

PassResult runInstall(const InstallerSetup& setup) {
  const std::optional<char> drive = findHostDrive(setup.files, setup.candidates);
  if (!drive) {
    setup.show(kNoHostTree);
    return PassResult::stopped;
  }
  const CopyPlan plan = planFor(setup, *drive);

  std::string_view configFolder = kProgramsFolder;
  std::string configPath = hostPath(*drive, configFolder, kConfigName);
  std::optional<std::string> config = setup.files.readForUpdate(configPath);
  if (!config) {
    setup.show(kProgramsConfigMissing);
    configFolder = kHostRoot;
    configPath = hostPath(*drive, configFolder, kConfigName);
    config = setup.files.readForUpdate(configPath);
    if (!config) {
      setup.show(kFallbackConfigMissing);
      return PassResult::stopped;
    }
  }

  const InstallEdit edit = editForInstall(*config, plan.modulePath);
  if (edit.appended &&
      !rewriteConfig(setup.files, configPath, configFolder, *drive, edit.bytes)) {
    setup.show(kConfigWriteFailed);
    return PassResult::stopped;
  }

  // Copies and folder creation are not checked: an existing folder or a sample missing from the
  // package is passed over.
  setup.files.copyFile(plan.module.from, plan.module.to);
  setup.files.makeFolder(plan.sceneFolder);
  for (const CopyStep& step : plan.scenes) setup.files.copyFile(step.from, step.to);
  setup.files.makeFolder(plan.objectFolder);
  for (const CopyStep& step : plan.objects) setup.files.copyFile(step.from, step.to);

  setup.show(kInstalled);
  return PassResult::done;
}

PassResult runUninstall(const InstallerSetup& setup) {
  const std::optional<char> drive = findHostDrive(setup.files, setup.candidates);
  if (!drive) {
    setup.show(kNoHostTree);
    return PassResult::stopped;
  }
  const CopyPlan plan = planFor(setup, *drive);
  const std::string configPath = hostPath(*drive, kProgramsFolder, kConfigName);

  // Running out of memory while the kept lines are gathered stops the pass before anything is
  // written or deleted, so no line is lost.
  UninstallEdit edit;
  try {
    std::optional<std::string> config = setup.files.readForUpdate(configPath);
    if (!config) {
      setup.show(kUninstallConfigMissing);
      return PassResult::stopped;
    }
    edit = editForUninstall(*config);
  } catch (const std::bad_alloc&) {
    setup.show(kMemoryError);
    return PassResult::stopped;
  }

  // The module and samples stay while LW.CFG still names them.
  if (!rewriteConfig(setup.files, configPath, kProgramsFolder, *drive, edit.bytes)) {
    setup.show(kConfigWriteFailed);
    return PassResult::stopped;
  }

  // Deletes fail silently: a file not there, or a folder the user put files into, stays.
  setup.files.removeFile(plan.module.to);
  for (const CopyStep& step : plan.objects) setup.files.removeFile(step.to);
  setup.files.removeFolder(plan.objectFolder);
  for (const CopyStep& step : plan.scenes) setup.files.removeFile(step.to);
  setup.files.removeFolder(plan.sceneFolder);

  setup.show(kUninstalled);
  return PassResult::done;
}

}  // namespace install
