// Placeholder until the sequential breakage generators are built.
#include "abundance/generators.h"

namespace tavaspir::abundance {

GeneratorResult generate_sequential(AbundanceState&, records::RunIo&) {
  return GeneratorError{"Model not available ", 3};
}

}  // namespace tavaspir::abundance
