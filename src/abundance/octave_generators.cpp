// Placeholder until the octave generators are built.
#include "abundance/generators.h"

namespace tavaspir::abundance {

GeneratorResult generate_log(AbundanceState&, records::RunIo&) { return GeneratorError{"Model not available ", 3}; }
GeneratorResult generate_nbin(AbundanceState&, records::RunIo&) { return GeneratorError{"Model not available ", 3}; }
GeneratorResult generate_lser(AbundanceState&, records::RunIo&) { return GeneratorError{"Model not available ", 3}; }

}  // namespace tavaspir::abundance
