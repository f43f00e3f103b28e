// A module whose descriptor starts with a wrong sync word; the host must refuse it.
#include "host/lwhost.h"

#include <stddef.h>

static void *startup(void) { return (void *)1; }
static void shutdown(void *) {}
static const ServerRecord servers[] = {{NULL, NULL, NULL}};

extern "C" {
MOD_EXPORT ModuleDescriptor _mod_descrip = {0x19940412u, MOD_DESCRIPTOR_VERSION, MOD_MACHINE_CODE, startup, shutdown,
                                            servers};
}
