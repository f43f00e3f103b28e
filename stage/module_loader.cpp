// Module files through dlopen natively and LoadLibrary in the win32 build.
#include "stage/module_loader.h"

#include "stage/error.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace stage {

// Eight digits with leading zeros, so 0x1F prints as 0x0000001F; with the terminator that takes 11
// of the 16 bytes.
static std::string hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%08X", static_cast<unsigned>(v));
    return b;
}

#ifdef _WIN32
static void *openLibrary(const std::string &path, std::string &why) {
    // The error mode belongs to the whole process, so the previous mode is put back as soon as the
    // load attempt is over. While it is changed, a missing dependency fails the call instead of
    // opening a dialog box.
    UINT old = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE h = LoadLibraryA(path.c_str());
    SetErrorMode(old);
    if (!h) {
        const DWORD error = GetLastError();
        char text[256] = "";
        // Inserts are ignored because no arguments are passed for placeholders such as %1. If no
        // text is found, `text` stays empty and the reason below is the error number alone.
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text, sizeof text,
                       nullptr);
        std::string reason = text;
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' '))
            reason.pop_back();
        why = "LoadLibrary failed with error " + std::to_string(error) + (reason.empty() ? "" : ": " + reason);
    }
    return reinterpret_cast<void *>(h);
}
static void *librarySymbol(void *lib, const char *name) {
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(lib), name));
}
static void closeLibrary(void *lib) { FreeLibrary(static_cast<HMODULE>(lib)); }
#else
static void *openLibrary(const std::string &path, std::string &why) {
    // dlopen searches the library path for a name without a slash; a host opens files.
    std::string p = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW makes unresolved symbols fail here, where `why` can report them, and not at a later
    // call. RTLD_LOCAL keeps one module's exports out of the symbol lookup of the next; each of
    // them exports the same _mod_descrip.
    void *h = dlopen(p.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char *e = dlerror();
        why = e ? e : "dlopen failed";
    }
    return h;
}
static void *librarySymbol(void *lib, const char *name) { return dlsym(lib, name); }
static void closeLibrary(void *lib) { dlclose(lib); }
#endif

LoadedModule::LoadedModule(const std::string &path) : path_(path) {
    // With an error code the file queries do not throw filesystem errors, so a path that cannot be
    // examined also ends in a StageError.
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) throw StageError(path + ": module file not found");
    if (!std::filesystem::is_regular_file(path, ec))
        throw StageError(path + ": not a module file (not a regular file)");
    std::string why;
    library_ = openLibrary(path, why);
    if (!library_) throw StageError(path + ": not a loadable module: " + why);
    // The descriptor lies in the library's own memory, so it and all it points to are valid only
    // until closeLibrary. The checks below stop at the first mismatch, and the sync word comes
    // first because the other fields mean nothing without it.
    descriptor_ = static_cast<const ModuleDescriptor *>(librarySymbol(library_, "_mod_descrip"));
    std::string problem;
    if (!descriptor_)
        problem = "exports no _mod_descrip";
    else if (descriptor_->sync != MOD_SYNC_WORD)
        problem = "descriptor sync word is " + hex(descriptor_->sync) + ", expected " + hex(MOD_SYNC_WORD);
    else if (descriptor_->version != MOD_DESCRIPTOR_VERSION)
        problem = "descriptor version is " + std::to_string(descriptor_->version) + ", expected " +
            std::to_string(MOD_DESCRIPTOR_VERSION);
    else if (descriptor_->machine != MOD_MACHINE_CODE)
        problem = "descriptor machine code is " + hex(descriptor_->machine) + ", expected " + hex(MOD_MACHINE_CODE);
    else if (!descriptor_->serverDefs)
        problem = "descriptor has no server table";
    // Startup runs only after the descriptor has passed every check. A module without a startup
    // function is accepted and keeps null server data.
    if (problem.empty() && descriptor_->startup) {
        serverData_ = descriptor_->startup();
        if (!serverData_) problem = "startup failed (returned no server data)";
    }
    // A constructor that throws never reaches its destructor, so the library is closed by hand
    // here. Shutdown is not called, since no startup has succeeded.
    if (!problem.empty()) {
        closeLibrary(library_);
        throw StageError(path + ": " + problem);
    }
}

// Shutdown is code inside the library, so it has to run before the library is closed.
LoadedModule::~LoadedModule() {
    if (descriptor_ && descriptor_->shutdown) descriptor_->shutdown(serverData_);
    closeLibrary(library_);
}

// The table ends at the record with a null className; records with a null name are passed over,
// and the first match wins.
ActivateFunc *LoadedModule::findServer(std::string_view className, std::string_view name) const {
    for (const ServerRecord *s = descriptor_->serverDefs; s->className; ++s)
        if (className == s->className && s->name && name == s->name) return s->activate;
    return nullptr;
}

void *LoadedModule::symbol(const char *name) const { return librarySymbol(library_, name); }

PluginRegistry::PluginRegistry(std::vector<PluginEntry> entries) : entries_(std::move(entries)) {}

PluginRegistry::~PluginRegistry() { closeAll(); }

// Popping one by one fixes the order, last opened first closed, which destroying the vector would
// not promise. Every ServerRef handed out earlier dangles afterwards. A second call finds nothing
// left to do.
void PluginRegistry::closeAll() {
    while (!order_.empty()) order_.pop_back();
    byPath_.clear();
}

// Different spellings of one file, such as "a/../m.p" and "m.p", give the same key, so the module
// is not started twice. If the path cannot be resolved, its spelling is the key.
static std::string moduleKey(const std::string &path) {
    std::error_code ec;
    auto canon = std::filesystem::weakly_canonical(path, ec);
    return ec ? path : canon.string();
}

// If the constructor throws, neither container has changed, and a later call tries the file again.
// The raw pointers in byPath_ survive growth of order_, because only the unique_ptrs move.
LoadedModule &PluginRegistry::open(const std::string &path) {
    std::string key = moduleKey(path);
    auto it = byPath_.find(key);
    if (it != byPath_.end()) return *it->second;
    order_.push_back(std::make_unique<LoadedModule>(path));
    byPath_[key] = order_.back().get();
    return *order_.back();
}

// The reference keeps the address of `entry`, so the entry must outlive it. When the server is
// missing, the module stays open all the same.
ServerRef PluginRegistry::resolve(const PluginEntry &entry) {
    LoadedModule &m = open(entry.resolvedPath);
    ActivateFunc *a = m.findServer(entry.className, entry.server);
    if (!a)
        throw StageError(entry.resolvedPath + ": module has no server " + entry.className + " \"" + entry.server +
                         "\" (named in the plug-in list, line " + std::to_string(entry.line) + ")");
    return {&entry, &m, a};
}

ServerRef PluginRegistry::find(std::string_view className, std::string_view name) {
    for (const PluginEntry &e : entries_)
        if (e.className == className && e.server == name) return resolve(e);
    return {};
}

void PluginRegistry::loadAll() {
    for (const PluginEntry &e : entries_) resolve(e);
}

// The modules come in the order they were opened; the pointers are valid until closeAll.
std::vector<LoadedModule *> PluginRegistry::modules() const {
    std::vector<LoadedModule *> out;
    for (auto &m : order_) out.push_back(m.get());
    return out;
}

}  // namespace stage
