// stage: the host stand-in's command line.
#include "stage/error.h"
#include "stage/module_loader.h"
#include "stage/plugin_config.h"
#include "stage/program_path.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char usage[] =
    "usage: stage servers [--config LW.CFG]\n";

std::filesystem::path configFrom(const std::vector<std::string> &args) {
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "--config") return args[i + 1];
    return stage::defaultConfigPath(stage::programDirectory());
}

int listServers(const std::vector<std::string> &args) {
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--config" && i + 1 < args.size()) {
            ++i;
            continue;
        }
        throw stage::StageError("stage servers: unknown argument \"" + args[i] + "\"");
    }
    stage::PluginRegistry registry(stage::readPluginConfig(configFrom(args)));
    registry.loadAll();
    for (const stage::PluginEntry &e : registry.entries())
        std::printf("%-22s %-20s %s\n", e.className.c_str(), e.server.c_str(), e.resolvedPath.c_str());
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::fputs(usage, stderr);
        return 2;
    }
    std::string command = args.front();
    args.erase(args.begin());
    try {
        if (command == "servers") return listServers(args);
        std::fprintf(stderr, "stage: unknown command \"%s\"\n%s", command.c_str(), usage);
        return 2;
    } catch (const stage::StageError &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "stage: %s\n", e.what());
        return 1;
    }
}
