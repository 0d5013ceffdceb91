// The $INSUNITS table.
#include "dxf/drawing_units.h"

namespace kv {

double insunitsToMillimetres(std::uint32_t code) {
  switch (code) {
    case 1:
      return 25.4;  // inch
    case 2:
      return 304.8;  // foot
    case 3:
      return 1609344.0;  // mile
    case 5:
      return 10.0;  // centimetre
    case 6:
      return 1000.0;  // metre
    case 7:
      return 1000000.0;  // kilometre
    case 8:
      return 2.54e-5;  // microinch
    case 9:
      return 0.0254;  // mil
    case 10:
      return 914.4;  // yard
    case 11:
      return 1e-7;  // angstrom
    case 12:
      return 1e-6;  // nanometre
    case 13:
      return 0.001;  // micron
    case 14:
      return 100.0;  // decimetre
    case 15:
      return 10000.0;  // decametre
    case 16:
      return 100000.0;  // hectometre
    case 17:
      return 1e12;  // gigametre
    case 18:
      return 1.495978707e14;  // astronomical unit
    case 19:
      return 9.460730472e18;  // light year
    case 20:
      return 3.085677581e19;  // parsec
    default:
      return 1.0;  // unitless, millimetre, unknown
  }
}

}  // namespace kv
