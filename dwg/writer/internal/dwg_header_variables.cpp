// The header variables of an R2000 file in their fixed order. The drawing sets the linetype
// scales and the insertion units; the rest keep the values a new metric drawing has.
#include "dwg/writer/internal/dwg_dimension_variables.h"
#include "dwg/writer/internal/dwg_object_encoder.h"

namespace kv::dwg {

namespace {

void writeSpaceVariables(BitWriter& b) {
  b.point3({});                           // INSBASE
  b.point3({1e20, 1e20, 1e20});           // EXTMIN
  b.point3({-1e20, -1e20, -1e20});        // EXTMAX
  b.rawPoint2(0.0, 0.0);                  // LIMMIN
  b.rawPoint2(420.0, 297.0);              // LIMMAX
  b.bitDouble(0.0);                       // ELEVATION
  b.point3({});                           // UCSORG
  b.point3({1.0, 0.0, 0.0});              // UCSXDIR
  b.point3({0.0, 1.0, 0.0});              // UCSYDIR
  b.handle(HandleCode::kHardPointer, 0);  // UCSNAME
  b.handle(HandleCode::kHardPointer, 0);  // UCSORTHOREF
  b.bitShort(0);                          // UCSORTHOVIEW
  b.handle(HandleCode::kHardPointer, 0);  // UCSBASE
  for (int i = 0; i < 6; ++i)
    b.point3({});  // the origins of the six orthographic UCS
}

}  // namespace

std::vector<std::uint8_t> ObjectEncoder::headerVariables() const {
  BitWriter b;
  const std::uint64_t model = spaces_[0].header;
  const std::uint64_t paper = spaces_[1].header;
  const std::uint64_t standard = styleHandles_.front();
  b.bitDouble(412148564080.0);
  b.bitDouble(1.0);
  b.bitDouble(1.0);
  b.bitDouble(1.0);
  for (int i = 0; i < 4; ++i)
    b.text("");
  b.bitLong(24);
  b.bitLong(0);
  b.handle(HandleCode::kHardPointer, 0);  // current viewport entity header
  // DIMASO DIMSHO PLINEGEN ORTHOMODE REGENMODE FILLMODE QTEXTMODE PSLTSCALE LIMCHECK USRTIMER
  // SKPOLY ANGDIR SPLFRAME MIRRTEXT WORLDVIEW TILEMODE PLIMCHECK VISRETAIN DISPSILH PELLIPSE
  for (const int flag : {1, 1, 0, 0, 1, 1, 0, 1, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0})
    b.bit(flag != 0);
  // PROXYGRAPHICS TREEDEPTH LUNITS LUPREC AUNITS AUPREC ATTMODE PDMODE
  for (const int value : {1, 3020, 2, 4, 0, 0, 1, static_cast<int>(drawing_.pointMode)})
    b.bitShort(value);
  for (int i = 0; i < 5; ++i)
    b.bitShort(0);  // USERI1..5
  // SPLINESEGS SURFU SURFV SURFTYPE SURFTAB1 SURFTAB2 SPLINETYPE SHADEDGE SHADEDIF UNITMODE
  // MAXACTVP ISOLINES CMLJUST TEXTQLTY
  for (const int value : {8, 6, 6, 6, 6, 6, 6, 3, 70, 0, 64, 4, 0, 50})
    b.bitShort(value);
  b.bitDouble(drawing_.linetypeScale);  // LTSCALE
  // TEXTSIZE TRACEWID SKETCHINC FILLETRAD THICKNESS ANGBASE PDSIZE PLINEWID USERR1..5
  for (const double value :
       {2.5, 0.05, 0.1, 0.5, 0.0, 0.0, drawing_.pointSize, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0})
    b.bitDouble(value);
  for (int i = 0; i < 4; ++i)
    b.bitDouble(0.5);                         // CHAMFERA..D
  b.bitDouble(0.5);                           // FACETRES
  b.bitDouble(1.0);                           // CMLSCALE
  b.bitDouble(drawing_.entityLinetypeScale);  // CELTSCALE
  b.text(".");                                // MENU
  for (const int value : {2461000, 0, 2461000, 0, 0, 0, 0, 0})
    b.bitLong(value);                         // TDCREATE TDUPDATE TDINDWG TDUSRTIMER
  b.bitShort(256);                            // CECOLOR
  b.handle(HandleCode::kPlain, nextHandle_);  // HANDSEED
  b.handle(HandleCode::kHardPointer, layerHandles_.front());           // CLAYER
  b.handle(HandleCode::kHardPointer, standard);                        // TEXTSTYLE
  b.handle(HandleCode::kHardPointer, linetypeHandles_[0]);             // CELTYPE
  b.handle(HandleCode::kHardPointer, dimensionStyleHandles_.front());  // DIMSTYLE
  b.handle(HandleCode::kHardPointer, 0);                               // CMLSTYLE
  b.bitDouble(0.0);                                                    // PSVPSCALE
  writeSpaceVariables(b);                                              // paper space
  writeSpaceVariables(b);                                              // model space
  b.text("");                                                          // DIMPOST
  b.text("");                                                          // DIMAPOST
  writeDimensionVariables(b, {});                // the defaults; DIMSTYLE records carry the styles
  b.handle(HandleCode::kHardPointer, standard);  // DIMTXSTY
  for (int i = 0; i < 4; ++i)
    b.handle(HandleCode::kHardPointer, 0);  // DIMLDRBLK DIMBLK DIMBLK1 DIMBLK2
  b.bitShort(0xFFFE);                       // DIMLWD by block
  b.bitShort(0xFFFE);                       // DIMLWE by block
  for (const std::uint64_t control : {blockControl_, layerControl_, styleControl_, linetypeControl_,
                                      viewControl_, ucsControl_, vportControl_, appIdControl_})
    b.handle(HandleCode::kHardOwner, control);
  b.handle(HandleCode::kHardOwner, dimStyleControl_);
  b.handle(HandleCode::kHardOwner, viewportEntityControl_);
  b.handle(HandleCode::kHardPointer, 0);  // ACAD_GROUP
  b.handle(HandleCode::kHardPointer, 0);  // ACAD_MLINESTYLE
  b.handle(HandleCode::kHardOwner, 0);    // named objects
  b.bitShort(1);                          // TSTACKALIGN
  b.bitShort(70);                         // TSTACKSIZE
  b.text("");                             // HYPERLINKBASE
  b.text("");                             // STYLESHEET
  b.handle(HandleCode::kHardPointer, 0);  // layouts
  b.handle(HandleCode::kHardPointer, 0);  // plot settings
  b.handle(HandleCode::kHardPointer, 0);  // plot styles
  b.bitLong(0x1F | (1 << 9));             // CELWEIGHT by layer and the end-cap flags
  b.bitShort(drawing_.insertionUnits);    // INSUNITS
  b.bitShort(0);                          // CEPSNTYPE by layer
  b.text("{00000000-0000-0000-0000-000000000000}");
  b.text("{00000000-0000-0000-0000-000000000000}");
  b.handle(HandleCode::kHardPointer, paper);
  b.handle(HandleCode::kHardPointer, model);
  b.handle(HandleCode::kHardPointer, linetypeHandles_[0]);
  b.handle(HandleCode::kHardPointer, linetypeHandles_[1]);
  b.handle(HandleCode::kHardPointer, linetypeHandles_[2]);
  b.bitShort(0);
  b.bitShort(0);
  return b.takeBytes();
}

}  // namespace kv::dwg
