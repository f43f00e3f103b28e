// The window seam of a build without panels: the headless seam, and option panels that refuse.
#include "playback/seam.h"

#include <cstdio>

namespace quandra {

WindowSeam &platformSeam() {
    static HeadlessSeam seam;
    return seam;
}

static int32_t noPanel(const char *className) {
    std::fprintf(stderr, "QUANDREL.DLL: %s \"Quandrel\": this build has no option panels\n", className);
    return AFUNC_BADLOCAL;
}

int32_t displacementInterfaceActivate(int32_t, GlobalFunc *, void *, void *) {
    return noPanel("DisplacementInterface");
}

int32_t shaderInterfaceActivate(int32_t, GlobalFunc *, void *, void *) { return noPanel("ShaderInterface"); }

int32_t itemMotionInterfaceActivate(int32_t, GlobalFunc *, void *, void *) { return noPanel("ItemMotionInterface"); }

}  // namespace quandra
