// Rarefaction and diversity indices (menu answer "r"): for every site the species
// number expected in a random draw of its individuals from the whole matrix
// (Hurlbert 1971) with its standard deviation (Heck, van Belle and Simberloff 1975),
// Hurlbert's PIE with its standard deviation, and Fisher's alpha. The fast
// evaluation prints exactly the digits of the direct formulas. A count of
// individuals (or an expected species number) that does not fit 32 bits ends the
// run on bad data, status 1, naming its site, species or the matrix. Entry point
// rarefaction_analysis is declared in analyses.h.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "driver/data_matrix.h"

namespace tavaspir::cooccurrence {

// Fisher's log-series alpha of `species` among `individuals`: the largest multiple
// of 0.01 with (alpha/S) ln(1 + N/alpha) <= 1, found by passes of decreasing step
// (1000 down to 0.01). 0 when S = 0, N = 0 or N < S; S itself when |S - N| < 1.
// Once a step no longer changes the single-precision value, the value reached is
// returned.
float fisher_alpha(float species, float individuals);

// Hurlbert's (1971) probability of interspecific encounter of an abundance vector
// counted in multiples of its own smallest positive entry (at most 1e7). The
// vector is divided by that entry in place. 0 for a vector whose sum is not
// positive (left as it was) or that holds a single individual.
float hurlbert_pie(std::span<float> abundances);

// Standard deviation of PIE (Hurlbert 1971), with the same rescaling and the same
// zero cases as hurlbert_pie.
float pie_std_dev(std::span<float> abundances);

// Individuals in abundance units (the smallest positive cell), before rounding: the
// whole matrix (item_total / unit), each species (its row sum in double precision /
// unit) and each site (its column total / unit). The analysis rounds them half
// away from zero to 32-bit counts (whole_count).
struct IndividualCounts {
  double matrix = 0.0;          // N
  std::vector<double> species;  // a_i, in row order
  std::vector<double> sites;    // n_j, in site order
};

IndividualCounts count_individuals(const DataMatrix& data_matrix, const SharedScalars& shared);

// The draw pool of the rarefaction: the whole matrix in abundance units.
struct RarefactionPool {
  std::int32_t individuals = 0;              // N: item_total / abundance_unit, rounded
  std::vector<std::int32_t> species_totals;  // a_i: row sums / abundance_unit, rounded
};

// The pool of a matrix whose counts fit 32 bits (std::bad_optional_access otherwise;
// the analysis stops the run on such a matrix before it forms the pool).
RarefactionPool rarefaction_pool(const DataMatrix& data_matrix, const SharedScalars& shared);

// Individuals of one site in abundance units (column total / unit, rounded), for a
// site whose count fits 32 bits (std::bad_optional_access otherwise).
std::int32_t site_individuals(const DataMatrix& data_matrix, const SharedScalars& shared, std::int32_t site);

// The rarefied expectation of one site.
struct RarefiedSite {
  float expected_species = 0.0f;  // E_j, unrounded
  float std_dev = 0.0f;           // D_j
  float variance_sum = 0.0f;      // V: sum of q_i (1 - q_i)
  double covariance = 0.0;        // sum over pairs of q(N - a_i - a_k) - q_i q_k
  double overflow_exponent = 0.0;  // an exponent whose exponential overflowed (0: none)
};

// Up to this many distinct species totals, the terms of every pair of totals are
// tabulated once per site (128 bytes per pair of totals, 64 MB at the limit);
// beyond it they are formed pair by pair of species, much more slowly.
inline constexpr std::int32_t rarefaction_class_table_limit = 1024;

// E_j and D_j of every site (n_j individuals drawn from the pool). Equal to the
// direct evaluation bit for bit; a site whose evaluation met an overflowing
// exponential carries that exponent so that the caller stops the run at that site.
std::vector<RarefiedSite> rarefy_sites(const RarefactionPool& pool, std::span<const std::int32_t> site_individuals,
                                       std::int32_t class_table_limit = rarefaction_class_table_limit);

}  // namespace tavaspir::cooccurrence
