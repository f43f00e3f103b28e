// Until collision trees exist nothing can be hit.
#include "emitter/collision/collision_search.h"

namespace zelvar {

std::optional<CollisionHitResult> searchColliders(const Vec3 &, const Vec3 &) { return std::nullopt; }

}  // namespace zelvar
