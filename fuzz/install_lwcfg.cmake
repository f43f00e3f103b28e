# The installer's LW.CFG line handling, with a few configuration files as seeds.
zelvar_fuzz(install_lwcfg_fuzz ${CMAKE_SOURCE_DIR}/fuzz/install_lwcfg_fuzz.cpp
  ${CMAKE_SOURCE_DIR}/install/lwcfg.cpp ${CMAKE_SOURCE_DIR}/install/install_paths.cpp)
set(INSTALL_LWCFG_SEEDS ${CMAKE_BINARY_DIR}/seeds/install_lwcfg_fuzz)
string(REPEAT "x" 600 long_line)
file(WRITE ${INSTALL_LWCFG_SEEDS}/plain.cfg "; plug-ins\r\nPlugin ImageLoader TGA d:\\newtek\\plugins\\tga.p TGA\r\n")
file(WRITE ${INSTALL_LWCFG_SEEDS}/installed.cfg
  "Plugin A B c:\\b.p B\r\n\r\nPlugin DisplacementHandler ZELVAR D:\\newtek\\plugins\\zelvar.p ZELVAR\r\n")
file(WRITE ${INSTALL_LWCFG_SEEDS}/long.cfg "${long_line}ZELVAR${long_line}\r\nlast")
file(WRITE ${INSTALL_LWCFG_SEEDS}/bare.cfg "a\nb\rc\r\n")
add_custom_target(install_lwcfg_seed_corpus ALL
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${INSTALL_LWCFG_SEEDS} ${CMAKE_BINARY_DIR}/corpus/install_lwcfg_fuzz)
add_dependencies(install_lwcfg_fuzz install_lwcfg_seed_corpus)
