// Entry points of the co-occurrence and rarefaction tests, called by the menu.
#pragma once
#include "driver/data_matrix.h"
#include "services/records.h"

namespace tavaspir::cooccurrence {

void rarefaction_analysis(records::RunIo& io, const DataMatrix& data_matrix, const SharedScalars& shared);
void colwell_futuyma_test(records::RunIo& io, const DataMatrix& data_matrix, SharedScalars& shared);
void occurrence_overlap_test(records::RunIo& io, const DataMatrix& data_matrix, SharedScalars& shared);
// Randomises data_matrix in place.
void variance_ratio_test(records::RunIo& io, DataMatrix& data_matrix, SharedScalars& shared);
void species_overlap_test(records::RunIo& io, const DataMatrix& data_matrix, const SharedScalars& shared);

}  // namespace tavaspir::cooccurrence
