// The model catalogue of the abundance fitting: the twenty model codes, the model
// menu, the default range of the constant z of every model with the limits that
// hold z inside it, and the level tables of the confidence factor, the chi-square
// value and the sign-change count. It keeps no state between calls.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "abundance/model_state.h"
#include "services/records.h"

namespace tavaspir::abundance {

// A minimum of z of exactly this value selects the model's default range.
inline constexpr float default_range_marker = 999.0f;

// The twenty model codes in catalogue order, letters only (a stored code is
// these letters blank-padded to nine characters).
const std::array<std::string_view, 20>& model_codes();

// True when `model_code` is one of the twenty codes: equal over nine characters,
// byte for byte after blank padding, so "Norm" or "normal" is no code.
bool is_model_code(std::string_view model_code);

// Performs the request in `args.model_request` on `args` in place. Only the
// model menu uses the console. `max_species` is read by `sign_level_lookup`
// alone (the sign count is a count among max_species - 1 neighbouring pairs);
// the other requests ignore it.
void model_catalogue(ModelCatalogueArgs& args, records::RunIo& io, std::int32_t max_species = 0);

// The seven requests, also callable on their own.
void range_start(ModelCatalogueArgs& args);       // const_z := start of the range of z
void range_end(ModelCatalogueArgs& args);         // const_z := end of the range of z
void clamp_const_z(ModelCatalogueArgs& args);     // holds const_z within the limits of the range
void conf_factor_lookup(ModelCatalogueArgs& args);  // conf_factor from conf_level
void chi2_level_lookup(ModelCatalogueArgs& args);   // chi2_level from chi2_value
// sign_level from sign_count among max_species - 1 pairs; fewer than one pair gives 0.5.
void sign_level_lookup(ModelCatalogueArgs& args, std::int32_t max_species);
// Shows the menu and reads model_code until it holds one of the twenty codes; the
// end of console input stops the run (end of file).
void model_menu(ModelCatalogueArgs& args, records::RunIo& io);

}  // namespace tavaspir::abundance
