// Placeholders until each test is built; each is replaced by its own module.
#include "cooccurrence/analyses.h"

namespace tavaspir::cooccurrence {

void rarefaction_analysis(records::RunIo&, const DataMatrix&, const SharedScalars&) {}
void species_overlap_test(records::RunIo&, const DataMatrix&, const SharedScalars&) {}

}  // namespace tavaspir::cooccurrence
