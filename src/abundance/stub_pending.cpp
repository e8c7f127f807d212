// Placeholder until the abundance analysis is built.
#include "abundance/abundance_analysis.h"

namespace tavaspir::abundance {

int abundance_rank_order_model(records::RunIo&, const DataMatrix&, random::CombinedState&) { return 0; }

}  // namespace tavaspir::abundance
