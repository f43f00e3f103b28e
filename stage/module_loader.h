// Opening plug-in module files, checking their descriptor and finding servers in them.
#pragma once

#include "host/lwhost.h"
#include "stage/plugin_config.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace stage {

// One opened module file. Startup runs when it is opened, shutdown when it is closed.
class LoadedModule {
public:
    // Throws StageError naming the file and why it is not a usable module.
    explicit LoadedModule(const std::string &path);
    ~LoadedModule();
    LoadedModule(const LoadedModule &) = delete;
    LoadedModule &operator=(const LoadedModule &) = delete;

    const std::string &path() const { return path_; }
    const ModuleDescriptor &descriptor() const { return *descriptor_; }
    void *serverData() const { return serverData_; }
    // The activation of the server of that class and name; nullptr when the module has none.
    ActivateFunc *findServer(std::string_view className, std::string_view name) const;
    // Any other exported symbol (FilterDllMsg, ProcessDllIdle); nullptr when absent.
    void *symbol(const char *name) const;

private:
    std::string path_;
    void *library_ = nullptr;
    const ModuleDescriptor *descriptor_ = nullptr;
    void *serverData_ = nullptr;
};

struct ServerRef {
    const PluginEntry *entry = nullptr;
    LoadedModule *module = nullptr;
    ActivateFunc *activate = nullptr;
};

// The servers of LW.CFG. Each module file is opened once, the first time one of its servers is
// asked for, and closed (after shutdown) in reverse order when the registry goes.
class PluginRegistry {
public:
    explicit PluginRegistry(std::vector<PluginEntry> entries);
    ~PluginRegistry();

    const std::vector<PluginEntry> &entries() const { return entries_; }
    // Opens the module of the entry; throws StageError when the file is not a usable module
    // or does not carry the server the line names.
    ServerRef resolve(const PluginEntry &entry);
    // The configured server of that class and name, or an empty reference when LW.CFG has none.
    ServerRef find(std::string_view className, std::string_view name);
    // Opens every module named; throws on the first that fails.
    void loadAll();
    std::vector<LoadedModule *> modules() const;
    // Shuts every module down and closes it (also done by the destructor).
    void closeAll();

private:
    LoadedModule &open(const std::string &path);
    std::vector<PluginEntry> entries_;
    std::map<std::string, LoadedModule *> byPath_;
    std::vector<std::unique_ptr<LoadedModule>> order_;
};

}  // namespace stage
