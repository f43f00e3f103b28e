// Reads the points and polygons of a LWOB object file as world-space collision polygons.
#pragma once

#include "emitter/collision/collision_polygon.h"
#include "host/lwhost.h"

#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

namespace zelvar {

// Where the reader's messages and progress go; the module hands in the host's services, tests
// one that records.
class CollisionReadReport {
public:
    virtual ~CollisionReadReport() = default;
    virtual void info(const char *text, const char *second) = 0;
    virtual void error(const char *text, const char *second) = 0;
    virtual void progress(int done, int total) = 0;
};

// The object item's frame at time 0: file point (x, y, z) lands at
// x right + y up + z forward + position.
struct ObjectFrame {
    Vec3 right{1, 0, 0};
    Vec3 up{0, 1, 0};
    Vec3 forward{0, 0, 1};
    Vec3 position;
};

// Parses a whole object file. `polygons` is cleared first and holds every polygon built on
// return, on failure too; `box` is reset and covers every point of the point chunk. Returns
// false on a failure, after reporting it.
bool parseCollisionObject(std::span<const uint8_t> file, const ObjectFrame &frame, CollisionReadReport &report,
                          std::vector<CollisionPolygon> &polygons, CollisionBounds &box);

// The module's reader: the frame comes from LW Item Info, messages go to Info Messages and
// progress to a "Building BSP" window. `file` is open for binary reading at its start; the
// caller closes it. Returns 1 on success, 0 on failure. Throws std::bad_alloc.
int readCollisionObject(std::FILE *file, LWItemID item, std::vector<CollisionPolygon> &polygons, CollisionBounds &box);

}  // namespace zelvar
