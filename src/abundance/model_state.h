// The state of one abundance analysis, passed by reference to every step of the
// fit: the settings asked once, the catalogue record, the per-column and per-run
// values, and the work tables of the current data column. The model generators
// read the constants and write one replicate column of `model_assemblage`.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavaspir::abundance {

// A model code: 9 characters, letters then blanks, compared whole and case-sensitively.
using ModelCode = std::string;

// Request codes of the model catalogue.
enum class ModelRequest : std::int32_t {
  range_start = 1,
  conf_factor_lookup = 2,
  model_menu = 3,
  chi2_level_lookup = 5,
  range_end = 6,
  clamp_const_z = 7,
  sign_level_lookup = 8,
};

// The twelve values every catalogue call passes, read and written in place.
struct ModelCatalogueArgs {
  ModelCode model_code = std::string(9, ' ');
  float conf_factor = 0.0f;
  float conf_level = 0.0f;
  float chi2_value = 0.0f;
  float chi2_level = 0.0f;
  float const_z = 0.0f;        // the model constant z
  float const_x = 0.0f;        // the model's second constant X
  ModelRequest model_request = ModelRequest::range_start;
  float const_z_min = 0.0f;    // start of the typed range of z (999 selects the default range)
  float const_z_max = 0.0f;    // end of the typed range of z
  float sign_count = 0.0f;
  float sign_level = 0.0f;
};

// Answers of the dialogue that hold for every data column.
struct FitSettings {
  std::string file_ending = std::string(64, ' ');
  std::string print_assemblages = std::string(12, ' ');
  std::string correction_mode = std::string(9, ' ');
  std::int32_t fit_replicates = 0;
  std::int32_t max_fit_iterations = 0;
  std::int32_t model_replicates = 0;
};

// The seven work tables of one data column, indices from 1, column by column.
struct WorkTables {
  // Storage extents. They cover everything the fit indexes: species_dim is the
  // model's species_dim (max_species + 1, 2000 for "hub") raised to the data rows + 1
  // and, for the octave models, by the largest octave span + 1 (those generators
  // may place up to half an octave count more species than max_species); run_rows
  // is species_dim + replicate_dim raised to the runs (max_fit_iterations + 1) and
  // the octave span; octave_rows is 53 raised to the largest octave span.
  std::int32_t species_dim = 0;     // rows of model_assemblage
  std::int32_t replicate_dim = 0;   // columns of model_assemblage (model_replicates + 1)
  std::int32_t run_rows = 0;        // rows of run_table, rank_table, octave_misfit, rank_work, rank_aux
  std::int32_t octave_rows = 53;    // first extent of octave_species

  std::vector<double> model_assemblage;       // species_dim x replicate_dim
  std::vector<double> rank_work;              // run_rows
  std::vector<double> rank_aux;               // run_rows
  std::vector<double> run_table;              // run_rows x 4
  std::vector<double> rank_table;             // run_rows x 4
  std::vector<double> octave_misfit;          // run_rows
  std::vector<std::int32_t> octave_species;   // octave_rows x replicate_dim

  // Scratch of the curve comparison, one entry per rank (run_rows): the natural
  // logarithms of the observed abundances (set once per column) and of the mean
  // model curve (set once per run), so that the distance scans take each
  // logarithm once.
  std::vector<double> log_observed;
  std::vector<double> log_model_mean;

  double& assemblage(std::int32_t rank, std::int32_t replicate) {
    return model_assemblage[static_cast<std::size_t>(replicate - 1) * static_cast<std::size_t>(species_dim) +
                            static_cast<std::size_t>(rank - 1)];
  }
  double* assemblage_column(std::int32_t replicate) {
    return model_assemblage.data() + static_cast<std::size_t>(replicate - 1) * static_cast<std::size_t>(species_dim);
  }
  double& work(std::int32_t i) { return rank_work[static_cast<std::size_t>(i - 1)]; }
  double& aux(std::int32_t i) { return rank_aux[static_cast<std::size_t>(i - 1)]; }
  double& run(std::int32_t row, std::int32_t column) {
    return run_table[static_cast<std::size_t>(column - 1) * static_cast<std::size_t>(run_rows) +
                     static_cast<std::size_t>(row - 1)];
  }
  double& rank(std::int32_t row, std::int32_t column) {
    return rank_table[static_cast<std::size_t>(column - 1) * static_cast<std::size_t>(run_rows) +
                      static_cast<std::size_t>(row - 1)];
  }
  double& misfit(std::int32_t run) { return octave_misfit[static_cast<std::size_t>(run - 1)]; }
  std::int32_t& octave_species_at(std::int32_t octave, std::int32_t replicate) {
    return octave_species[static_cast<std::size_t>(replicate - 1) * static_cast<std::size_t>(octave_rows) +
                          static_cast<std::size_t>(octave - 1)];
  }
};

// The fit statistics of one data column (chi2 and sign values live in the catalogue record).
struct FitStatistics {
  std::int32_t inside_count = 0;        // observed ranks inside their confidence half-width
  std::int32_t limit_changes = 0;       // changes between inside and outside along the ranks
  double inside_fraction = 0.0;         // "FR<conf"
  double outside_limit_sum = 0.0;       // "Rel.Sum R>conf"
  double observed_slope = 0.0;          // line of ln obs on rank over the central ranks
  double observed_intercept = 0.0;
  double tail_count = 0.0;              // head ranks above that line
  float binomial_tail_probability = 0.0f;
};

// A generator error ends the data column; `layout` selects how it is written:
// 1 "(3A/A,F9.5,A,F9.5)", 2 "(3A/A,F15.5,A,F9.5)", 3 "(A)".
struct GeneratorError {
  std::string message;   // trailing blank included, as written
  int layout = 1;
};
using GeneratorResult = std::optional<GeneratorError>;  // nullopt: the replicate was made

// Octave weights of the octave models ("log", "nbin", "lser"), kept between
// replicates and runs while the model, z, X and the octave count stay the same:
// they use no random draws, and the exact sums of "nbin" are costly.
struct OctaveWeightCache {
  bool valid = false;              // weights below belong to the key
  ModelCode model_code;            // key: model
  float const_z = 0.0f;            // key: z (compared bit for bit)
  float const_x = 0.0f;            // key: X (compared bit for bit)
  std::int32_t octave_count = 0;   // key: number of octaves
  std::vector<double> weights;     // w_1 .. w_octave_count at index J - 1
};

// The broken-stick column depends only on the number of species: it is computed
// once and copied into every replicate.
struct BrokenStickCache {
  std::int32_t species = -1;       // key: S of the column below; -1 when empty
  std::vector<double> column;      // A(1) .. A(S) at index i - 1
};

// Everything one abundance analysis works on.
struct AbundanceState {
  FitSettings settings;
  ModelCatalogueArgs catalogue;     // holds model_code, const_z, const_x, const_z_min/max, conf values

  // Values of the whole analysis.
  std::int32_t model_start_seconds = 0;
  std::int32_t model_seed = 0;               // seed of every draw of the analysis
  std::int32_t hubbell_species_limit = 2000;
  std::int32_t walk_intervals = 20;
  std::int32_t walk_runtime = 10;
  float const_y = 0.0f;
  std::int32_t max_species = 0;              // ranks of the model assemblages
  std::int32_t column_start_max_species = 0; // max_species fixed when the model was chosen
  std::int32_t current_column = 0;
  float last_x = 0.0f;

  // Values every data column starts from.
  std::int32_t fit_state = 1;
  std::int32_t fit_run = 0;
  float fit_tolerance = 1.0e-7f;
  std::int32_t reask_at_run = 5;
  std::int32_t reask_toggle = 1;
  float truncation_fraction = 0.0f;
  std::int32_t octave_count = 53;
  std::string sample_per_species = "yes      ";
  double max_density_difference = 10000000272564224.0;

  // Per run.
  std::int32_t current_replicate = 0;
  std::int32_t assemblage_row = 0;

  // The observed data column.
  std::int32_t observed_species = 0;  // positive cells of the column
  double sample_size = 0.0;           // observed_species as a real ("SampSize")
  double observed_total = 0.0;        // sum of the positive cells
  double density_range = 0.0;         // largest over smallest observed relative abundance

  // Extents fixed when the model was chosen.
  std::int32_t model_species_dim = 0;  // the model's species_dim: max_species + 1, 2000 for "hub"
  std::int32_t max_octave_span = 0;    // largest octave span of any data column, with a margin
  bool constants_asked = false;        // asked at the first column that reaches the fit
  std::string assemblage_file_name = std::string(64, ' ');

  // Search over z.
  std::int32_t best_run = 0;   // best run of the last state-1 step
  double search_step = 0.0;    // signed distance to the nearest probe on the probed side

  FitStatistics statistics;    // of the column's last run

  WorkTables tables;
  OctaveWeightCache octave_weights;  // reused weights of the octave models
  BrokenStickCache broken_stick;     // reused column of "bro"
};

}  // namespace tavaspir::abundance
