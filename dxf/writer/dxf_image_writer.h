// IMAGE records and the objects they refer to: one IMAGEDEF per picture file, in an
// ACAD_IMAGE_DICT dictionary, and one IMAGEDEF_REACTOR per IMAGE.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace kv {

class GeometryStore;
struct CadEntitySource;
struct DxfEntityHeadCache;
struct EntityStyle;

// What the IMAGEs of an export need written in OBJECTS.
struct DxfImageObjects {
  struct Definition {
    std::string handle;
    std::string file;
    double width = 0.0;
    double height = 0.0;
    std::vector<std::string> reactors;
  };
  struct Reactor {
    std::string handle;
    std::string image;
  };
  std::string dictionaryHandle;
  std::vector<Definition> definitions;
  std::vector<Reactor> reactors;
};

// The surface id as the IMAGE its source frames, when it is one: its source holds an image
// frame, its material names the picture file and the cache gives handles and the objects to
// note it in. False, having written nothing, for any other surface.
bool writeDxfImage(std::ostream& out, const GeometryStore& store, std::uint64_t id,
                   const CadEntitySource& source, const EntityStyle& style,
                   DxfEntityHeadCache& cache);

// The ACAD_IMAGE_DICT (owned by the root dictionary of that handle), the IMAGEDEFs and the
// IMAGEDEF_REACTORs; nothing without images.
void writeDxfImageObjects(std::ostream& out, const DxfImageObjects& objects,
                          const std::string& rootDictionary);

}  // namespace kv
