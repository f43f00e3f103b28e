/*
 * Reads an item's position and axes from the host, one query per vector at the same time; without
 * the item service each vector is zero.
 */
#include "emitter/item_frame.h"

#include "emitter/module.h"

namespace zelvar {

Vec3 itemParam(LWItemID item, int32_t code, double t) {
    double out[3] = {0, 0, 0};
    if (moduleState && moduleState->itemInfo && moduleState->itemInfo->param)
        moduleState->itemInfo->param(item, code, t, out);
    return toVec3(out);
}

ItemFrame itemFrameAt(LWItemID item, double t) {
    return {itemParam(item, LWIP_W_POSITION, t), itemParam(item, LWIP_RIGHT, t), itemParam(item, LWIP_UP, t),
            itemParam(item, LWIP_FORWARD, t)};
}

}  // namespace zelvar
