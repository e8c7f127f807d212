// Placeholder until the stochastic and urn generators are built.
#include "abundance/generators.h"

namespace tavaspir::abundance {

GeneratorResult generate_norm(AbundanceState&, records::RunIo&) { return GeneratorError{"Model not available ", 3}; }
GeneratorResult generate_hub(AbundanceState&, records::RunIo&) { return GeneratorError{"Model not available ", 3}; }
GeneratorResult generate_kfac(AbundanceState&, records::RunIo&) { return GeneratorError{"Model not available ", 3}; }
GeneratorResult generate_rw(AbundanceState&, records::RunIo&) { return GeneratorError{"Model not available ", 3}; }
GeneratorResult generate_bro(AbundanceState&, records::RunIo&) { return GeneratorError{"Model not available ", 3}; }
void rerank_column(std::string_view, WorkTables&, std::int32_t, std::int32_t, std::int32_t) {}
void sort_assemblage_column(WorkTables&, std::int32_t, std::int32_t) {}

}  // namespace tavaspir::abundance
