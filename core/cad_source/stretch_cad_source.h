// STRETCH of the points kept in a CAD source payload.
#pragma once

#include <functional>
#include <memory>

#include "core/geometry/vec2.h"

namespace kv {

struct CadEntitySource;

// A new source whose payload points that lie in the stretch window (tested in drawing space)
// are moved by the displacement; z values and other points stay. Null for a null source.
// Throws std::runtime_error "STRETCH source transform is singular", "STRETCH cannot partially
// rewrite this original CAD payload" (rays, ACIS regions, OLE objects), the coordinate read
// errors for a payload too short for its kind, or the decoder's errors. The given source is
// never changed.
std::shared_ptr<CadEntitySource> stretchCadSource(const CadEntitySource* source,
                                                  const std::function<bool(Vec2)>& inside,
                                                  Vec2 displacement);

}  // namespace kv
