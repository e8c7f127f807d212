// Entry point of the abundance rank order model fitting (menu answer "a").
#pragma once
#include "driver/data_matrix.h"
#include "services/random.h"
#include "services/records.h"

namespace tavaspir::abundance {

// Fits the chosen model to every site column; ends the run itself with its own
// elapsed-time report and pause, and returns the exit status of the run (the
// driver writes nothing more). `combined` is the run's combined generator, which
// the analysis reseeds from the clock for its own seed.
int abundance_rank_order_model(records::RunIo& io, const DataMatrix& data_matrix,
                               random::CombinedState& combined);

}  // namespace tavaspir::abundance
