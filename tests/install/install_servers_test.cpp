// The lines the installer writes name exactly the servers the built module carries: every
// handler and interface in the module's own order, and nothing for its Global server.
#include "install/install_paths.h"
#include "stage/module_loader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace install {
namespace {

using Server = std::pair<std::string, std::string>;  // class, name

TEST(ServerLines, MatchTheServerTableOfTheBuiltModule) {
    const char *bin = std::getenv("ZELVAR_BIN");
    ASSERT_NE(nullptr, bin);
    stage::LoadedModule module(std::string(bin) + "/zelvar.p");

    std::vector<Server> carried;
    std::vector<Server> globals;
    for (const ServerRecord *s = module.descriptor().serverDefs; s && s->className; ++s)
        (std::string(s->className) == "Global" ? globals : carried).emplace_back(s->className, s->name);
    EXPECT_EQ(1u, globals.size());

    std::vector<Server> written;
    for (const std::string &line : serverLines("C:\\newtek\\plugins\\zelvar.p")) {
        std::istringstream words(line);
        std::string plugin, cls, name;
        words >> plugin >> cls >> name;
        written.emplace_back(cls, name);
    }
    EXPECT_EQ(carried, written);
}

}  // namespace
}  // namespace install
