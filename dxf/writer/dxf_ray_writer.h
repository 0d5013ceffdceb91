// RAY and XLINE records: a ray source as the RAY it is, and the two halves of an XLINE as the
// one XLINE they were read from while they still form it.
#pragma once

#include <cstdint>
#include <ostream>

namespace kv {

class GeometryStore;
struct CadEntitySource;
struct DxfEntityHeadCache;
struct EntityStyle;

// The XLINE half next to id (id + 1 for the half along the direction, id - 1 for the other)
// when the two still make one XLINE: opposite roles, one base point, opposite directions and one
// style; 0 otherwise.
std::uint64_t dxfXlinePartner(const GeometryStore& store, std::uint64_t id,
                              const CadEntitySource& source);

// The ray entity id with its ray source: a RAY, an XLINE for the half along an intact pair,
// nothing for the half against it (its partner writes the pair).
void writeDxfRay(std::ostream& out, const GeometryStore& store, std::uint64_t id,
                 const CadEntitySource& source, const EntityStyle& style,
                 DxfEntityHeadCache& cache);

}  // namespace kv
