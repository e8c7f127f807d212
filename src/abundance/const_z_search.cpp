// Progress lines and the choice of the next z (or of the end of the fit).
#include "abundance/const_z_search.h"

#include <cmath>
#include <string_view>

#include "abundance/model_catalogue.h"

namespace tavaspir::abundance {

namespace {

// The fit stops when two test variables differ, but by no more than the tolerance.
bool stops(const AbundanceState& state, WorkTables& tables, std::int32_t a, std::int32_t b) {
  const double ta = tables.run(a, 1);
  const double tb = tables.run(b, 1);
  return ta != tb && std::fabs(ta - tb) <= static_cast<double>(state.fit_tolerance);
}

// First run (lowest number) holding the value m; m came from the table, so only a
// NaN m (a NaN in run 1) finds none, and then run 1 is the one it came from.
std::int32_t first_run_with(WorkTables& tables, std::int32_t k, double m) {
  for (std::int32_t j = 1; j <= k; ++j) {
    if (tables.run(j, 1) == m) return j;
  }
  return 1;
}

void request(AbundanceState& state, records::RunIo& io, ModelRequest code) {
  state.catalogue.model_request = code;
  model_catalogue(state.catalogue, io, state.max_species);
}

// Midway between the best run and the nearest probe on the probed side; from the
// z of run 1 itself a small step of |z(1)| / k^2 instead.
void set_new_z(AbundanceState& state, WorkTables& tables, std::int32_t k) {
  const double z_best = tables.run(state.best_run, 2);
  const double z_first = tables.run(1, 2);
  if (z_best == z_first) {
    // k x k as a 32-bit product (wrapping as the 32-bit arithmetic does).
    const auto square = static_cast<std::int32_t>(static_cast<std::uint32_t>(k) * static_cast<std::uint32_t>(k));
    state.catalogue.const_z = static_cast<float>(z_first + std::fabs(z_first) / static_cast<double>(square));
  } else {
    state.catalogue.const_z = static_cast<float>(z_best - state.search_step / 2.0);
  }
}

}  // namespace

void write_fit_progress(AbundanceState& state, records::RunIo& io) {
  static const records::Layout layout = records::parse_layout("(1X,A,I3,2(A,F10.5)/1X,A,F15.5,A,F10.3)");
  WorkTables& tables = state.tables;
  const std::int32_t k = state.fit_run;
  records::fixed_write(io.console, layout,
                       {"Start of fit: run ", k, ", z: ", tables.run(k, 2), ",  X: ", state.catalogue.const_x,
                        "Testvar.: ", tables.run(k, 1), ", Testvar. Oct.: ", tables.misfit(k)});
  records::list_write(io.console, {std::string_view(" ")});
}

SearchOutcome const_z_search(AbundanceState& state, records::RunIo& io) {
  write_fit_progress(state, io);
  WorkTables& tables = state.tables;
  ModelCatalogueArgs& args = state.catalogue;
  const std::int32_t k = state.fit_run;
  auto z = [&](std::int32_t j) { return tables.run(j, 2); };

  for (;;) {
    if (state.fit_state == 0) return SearchOutcome::finished;

    if (k == state.settings.max_fit_iterations) {
      // Final choice: the lowest test variable other than 0 (the scan starts from
      // run 1's, whatever it is); that run is made once more for the statistics.
      double m = tables.run(1, 1);
      for (std::int32_t j = 1; j <= k; ++j) {
        const double t = tables.run(j, 1);
        if (t != 0.0 && t < m) m = t;
      }
      state.best_run = first_run_with(tables, k, m);
      args.const_z = static_cast<float>(z(state.best_run));
      args.const_x = static_cast<float>(tables.run(state.best_run, 3));
      state.fit_state = 0;
      return SearchOutcome::next_run;
    }

    switch (k) {
      case 1:
        request(state, io, ModelRequest::range_end);
        return SearchOutcome::next_run;
      case 2:
        if (stops(state, tables, 2, 1)) {
          state.fit_state = 0;
          continue;
        }
        args.const_z = static_cast<float>(z(1) + std::fabs(z(2) - z(1)) / 2.0);
        return SearchOutcome::next_run;
      case 3:
        args.const_z = static_cast<float>(z(1) + std::fabs(z(3) - z(1)) / 2.0);
        return SearchOutcome::next_run;
      case 4:
        args.const_z = static_cast<float>(z(3) + std::fabs(z(2) - z(3)) / 2.0);
        return SearchOutcome::next_run;
      default:
        break;
    }

    if (state.fit_state == 1) {
      if (stops(state, tables, k, k - 1)) {
        state.fit_state = 0;
        continue;
      }
      double m = tables.run(1, 1);
      for (std::int32_t j = 1; j <= k; ++j) {
        if (tables.run(j, 1) < m) m = tables.run(j, 1);
      }
      state.best_run = first_run_with(tables, k, m);
      // Nearest probe above the best run.
      state.search_step = -1.0e7;
      for (std::int32_t j = 1; j <= k; ++j) {
        const double difference = z(state.best_run) - z(j);
        if (difference < 0.0 && difference > state.search_step) state.search_step = difference;
      }
      set_new_z(state, tables, k);
      request(state, io, ModelRequest::clamp_const_z);
      state.fit_state = 2;
      return SearchOutcome::next_run;
    }

    // fit_state 2: the nearest probe below the best run of the preceding step.
    state.search_step = 1.0e7;
    for (std::int32_t j = 1; j <= k; ++j) {
      const double difference = z(state.best_run) - z(j);
      if (difference > 0.0 && difference < state.search_step) state.search_step = difference;
    }
    set_new_z(state, tables, k);
    request(state, io, ModelRequest::clamp_const_z);
    state.fit_state = 1;
    return SearchOutcome::next_run;
  }
}

}  // namespace tavaspir::abundance
