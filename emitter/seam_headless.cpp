// The window system of a build without panels: the headless seam.
#include "emitter/seam.h"

namespace zelvar {

WindowSeam &platformSeam() {
    static HeadlessSeam seam;
    return seam;
}

}  // namespace zelvar
