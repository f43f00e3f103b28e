// An item's placement as "LW Item Info" gives it at one time: world position and world axes.
#pragma once

#include "emitter/vecmath.h"
#include "host/lwhost.h"

namespace zelvar {

struct ItemFrame {
    Vec3 position;  // world position
    Vec3 right, up, forward;
};

// One parameter of an item (LWIP_* code) at time t; zero before the services are acquired.
Vec3 itemParam(LWItemID item, int32_t code, double t);
ItemFrame itemFrameAt(LWItemID item, double t);
// Rows (right, 0), (up, 0), (forward, 0), (translation, 1).
inline Mat4 placementMatrix(const ItemFrame &frame, const Vec3 &translation) {
    return placementMatrix(frame.right, frame.up, frame.forward, translation);
}

}  // namespace zelvar
