// The range of z and the per-model question of the model constants.
#include "abundance/constant_prompts.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "abundance/model_catalogue.h"
#include "services/text.h"

namespace tavaspir::abundance {

namespace {

// What the answer to a model's own question sets.
enum class Answer : std::uint8_t {
  x_only,           // const_x
  x_sampled,        // const_x, kept in last_x, with sample_per_species "h"
  dominance_start,  // const_z itself (the dominance models); 1 means the fixed level 0.00001
};

struct ModelQuestion {
  std::string_view code;
  std::array<std::string_view, 4> lines;  // the question, one record per line; unused lines empty
  Answer answer;
};

const ModelQuestion* find_question(std::string_view model_code) {
  static const ModelQuestion table[] = {
      {"sug",
       {"Std.Dev. of normal distribution around constant,", "for fixed value breakage type 0,",
        "triangularity: Std.Dev. = 0.085"},
       Answer::x_only},
      {"kfac",
       {"For fixed number of k-factors type 999", "For linear random number of k-factors type 0",
        "For normal random number of k-factors type variance", "Variance typically ranges between 0.05 and 1"},
       Answer::x_only},
      {"ddec", {"Dominance proportion at random (0) or with fixed level (1)?"}, Answer::dominance_start},
      {"dpre", {"Dominance proportion at random (0) or with fixed level (1)?"}, Answer::dominance_start},
      {"norm",
       {"Type of model (0, 1, or 2)", "For mean = 0 a simple normal distribution will be generated",
        "For mean = 1 a lognormal distribution with positive skewness will be generated",
        "For mean = 2 a lognormal distribution with negative skewness will be generated"},
       Answer::x_only},
      {"hub", {"Dispersion limit parameter (no limit = 0)"}, Answer::x_sampled},
      {"rw", {"Extinction threshold"}, Answer::x_sampled},
      {"log", {"Mean"}, Answer::x_sampled},
      {"zm", {"X"}, Answer::x_sampled},
      {"stoz", {"X"}, Answer::x_sampled},
      {"nbin", {"X"}, Answer::x_sampled},
      {"lser", {"Constant X (0 to 1)"}, Answer::x_sampled},
  };
  for (const ModelQuestion& question : table) {
    if (text::text_equal(model_code, question.code)) return &question;
  }
  return nullptr;  // "geo", "ranf", "over", "par", "rane", "raas", "pow", "bro": no question
}

}  // namespace

void ask_model_constants(AbundanceState& state, records::RunIo& io) {
  static const records::Layout line_layout = records::parse_layout("(A)");
  auto write_line = [&](std::string_view line) { records::fixed_write(io.console, line_layout, {line}); };
  ModelCatalogueArgs& args = state.catalogue;

  // Answers are read into the values themselves, so that a null answer or a
  // slash keeps what they held.
  write_line("Range of constants: minimum value (if defaults type 999)");
  records::list_read_real(io, args.const_z_min);
  args.model_request = ModelRequest::range_start;
  model_catalogue(args, io, state.max_species);
  if (args.const_z_min != default_range_marker) {
    write_line("Range of constants: maximum value");
    records::list_read_real(io, args.const_z_max);
  }

  const ModelQuestion* question = find_question(args.model_code);
  if (question == nullptr) return;  // const_x keeps its value
  for (std::string_view line : question->lines) {
    if (!line.empty()) write_line(line);
  }
  switch (question->answer) {
    case Answer::x_only:
      records::list_read_real(io, args.const_x);
      break;
    case Answer::x_sampled:
      records::list_read_real(io, args.const_x);
      state.last_x = args.const_x;
      state.sample_per_species = text::text_assign("h", 9);
      break;
    case Answer::dominance_start:
      // The answer replaces the start of the range for this first column only;
      // 0 leaves the dominance proportion to chance in the generator.
      records::list_read_real(io, args.const_z);
      if (args.const_z == 1.0f) args.const_z = 0.00001f;
      break;
  }
}

}  // namespace tavaspir::abundance
