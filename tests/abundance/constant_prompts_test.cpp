// The questions of the model constants: the range of z, the start value of z and
// every model's own question, with their console transcripts.
#include "abundance/constant_prompts.h"

#include <gtest/gtest.h>

#include <string>

#include "analysis_test_support.h"
#include "services/records.h"
#include "services/run_stop.h"
#include "services/text.h"

namespace tavaspir::abundance {
namespace {

using fit_testing::FitConsole;

// The minimum question opens every dialogue, so the expected transcripts below hold only what
// follows it.
const std::string minimum_question = "Range of constants: minimum value (if defaults type 999)\n";
const std::string maximum_question = "Range of constants: maximum value\n";
// These are the two values sample_per_species can end with, as 9-character padded texts. Cases
// refer to them, and the references stay valid because these strings live for the whole test
// program.
const std::string sampled = "h        ";
const std::string not_sampled = "yes      ";

struct PromptCase {
  const char* id;
  const char* code;
  float x_before;        // const_x before the questions
  const char* answers;
  std::string questions;  // everything written after the minimum question
  float const_z;
  float const_z_max;
  float const_x;
  // last_x is the expected copy of X for models the fit may ask again; it is 0 for every other
  // model.
  float last_x;
  const std::string& sample_per_species;
};

TEST(ConstantPrompts, QuestionsAndAnswersOfEveryModel) {
  const std::string dominance = "Dominance proportion at random (0) or with fixed level (1)?\n";
  const std::string norm_question =
      "Type of model (0, 1, or 2)\n"
      "For mean = 0 a simple normal distribution will be generated\n"
      "For mean = 1 a lognormal distribution with positive skewness will be generated\n"
      "For mean = 2 a lognormal distribution with negative skewness will be generated\n";
  // Answering 999 to the minimum takes the model's default start and skips the maximum question,
  // leaving const_z_max 0. Any other minimum, even 999.5, asks the maximum. For norm the start
  // follows the prior X: 0 gives 0.1, 2 gives 0.00001, 3 gives 0. For ddec and dpre an answer of 1
  // means 0.00001, and other answers become z. "/" keeps the current value.
  const PromptCase cases[] = {
      // Models without a question of their own: only the range.
      {"geo default", "geo", 0, "999\n", "", 0.01f, 0, 0, 0, not_sampled},
      {"geo typed", "geo", 0, "0.5\n3\n", maximum_question, 0.5f, 3, 0, 0, not_sampled},
      {"typed 999.5", "geo", 0, "999.5\n1000\n", maximum_question, 999.5f, 1000, 0, 0, not_sampled},
      {"par keeps X", "par", 0.25f, "999\n", "", -10, 0, 0.25f, 0, not_sampled},
      {"bro", "bro", 0, "2\n5\n", maximum_question, 2, 5, 0, 0, not_sampled},
      {"ranf", "ranf", 0, "999\n", "", 0, 0, 0, 0, not_sampled},
      {"over", "over", 0, "999\n", "", 0.00001f, 0, 0, 0, not_sampled},
      {"rane", "rane", 0, "999\n", "", -0.01f, 0, 0, 0, not_sampled},
      {"raas", "raas", 0, "999\n", "", 0.01f, 0, 0, 0, not_sampled},
      {"pow", "pow", 0, "999\n", "", -0.5f, 0, 0, 0, not_sampled},
      // X alone.
      {"sug", "sug", 0, "999\n0.085\n",
       "Std.Dev. of normal distribution around constant,\n"
       "for fixed value breakage type 0,\n"
       "triangularity: Std.Dev. = 0.085\n",
       0.51f, 0, 0.085f, 0, not_sampled},
      {"kfac", "kfac", 0, "999\n999\n",
       "For fixed number of k-factors type 999\n"
       "For linear random number of k-factors type 0\n"
       "For normal random number of k-factors type variance\n"
       "Variance typically ranges between 0.05 and 1\n",
       0, 0, 999, 0, not_sampled},
      // "norm": z starts from the row of the X that stood before its question.
      {"norm 1", "norm", 0, "999\n1\n", norm_question, 0.1f, 0, 1, 0, not_sampled},
      {"norm 3 accepted", "norm", 0, "999\n3\n", norm_question, 0.1f, 0, 3, 0, not_sampled},
      {"norm earlier X 2", "norm", 2, "999\n0\n", norm_question, 0.00001f, 0, 0, 0, not_sampled},
      {"norm earlier X 3", "norm", 3, "999\n1\n", norm_question, 0, 0, 1, 0, not_sampled},
      {"norm typed", "norm", 0, "4\n8\n2\n", maximum_question + norm_question, 4, 8, 2, 0, not_sampled},
      // The dominance models answer into z itself.
      {"ddec 1", "ddec", 0, "999\n1\n", dominance, 0.00001f, 0, 0, 0, not_sampled},
      {"ddec 0", "ddec", 0, "999\n0\n", dominance, 0, 0, 0, 0, not_sampled},
      {"ddec 0.4", "ddec", 0, "999\n0.4\n", dominance, 0.4f, 0, 0, 0, not_sampled},
      {"ddec typed range 1", "ddec", 0, "0.5\n3\n1\n", maximum_question + dominance, 0.00001f, 3, 0, 0,
       not_sampled},
      {"dpre 1", "dpre", 0, "999\n1\n", dominance, 0.00001f, 0, 0, 0, not_sampled},
      {"dpre 1.5", "dpre", 0, "999\n1.5\n", dominance, 1.5f, 0, 0, 0, not_sampled},
      {"dpre slash keeps start", "dpre", 0, "999\n/\n", dominance, 0.00001f, 0, 0, 0, not_sampled},
      // X that the fit of this column may ask again: copied and marked.
      {"hub", "hub", 0, "999\n5\n", "Dispersion limit parameter (no limit = 0)\n", 0.1f, 0, 5, 5, sampled},
      {"rw", "rw", 0, "999\n2\n", "Extinction threshold\n", 1, 0, 2, 2, sampled},
      {"log 20", "log", 0, "999\n20\n", "Mean\n", 0.01f, 0, 20, 20, sampled},
      {"zm", "zm", 0, "999\n1.5\n", "X\n", 0.1f, 0, 1.5f, 1.5f, sampled},
      {"stoz", "stoz", 0, "0.5\n3\n-2\n", maximum_question + "X\n", 0.5f, 3, -2, -2, sampled},
      {"nbin", "nbin", 0, "999\n0.7\n", "X\n", 0.01f, 0, 0.7f, 0.7f, sampled},
      {"lser", "lser", 0, "999\n0.3\n", "Constant X (0 to 1)\n", 0.01f, 0, 0.3f, 0.3f, sampled},
      {"lser slash keeps X", "lser", 0.6f, "999\n/\n", "Constant X (0 to 1)\n", 0.01f, 0, 0.6f, 0.6f, sampled},
  };
  for (const PromptCase& c : cases) {
    FitConsole console(c.answers);
    AbundanceState state;
    state.max_species = 10;
    state.catalogue.model_code = text::text_assign(c.code, 9);
    state.catalogue.const_x = c.x_before;
    ask_model_constants(state, console.io);
    EXPECT_EQ(console.transcript(), minimum_question + c.questions) << c.id;
    EXPECT_EQ(state.catalogue.const_z, c.const_z) << c.id;
    EXPECT_EQ(state.catalogue.const_z_max, c.const_z_max) << c.id;
    EXPECT_EQ(state.catalogue.const_x, c.const_x) << c.id;
    EXPECT_EQ(state.last_x, c.last_x) << c.id;
    // Models whose X is copied to last_x end with "h"; the other cases leave "yes".
    EXPECT_EQ(state.sample_per_species, c.sample_per_species) << c.id;
    // Every case leaves the catalogue asking for the range start, with the model code unchanged.
    EXPECT_EQ(state.catalogue.model_request, ModelRequest::range_start) << c.id;
    EXPECT_EQ(state.catalogue.model_code, text::text_assign(c.code, 9)) << c.id;
  }
}

TEST(ConstantPrompts, MinimumIsReadIntoTheRange) {
  FitConsole console("999.5\n2\n");
  AbundanceState state;
  state.catalogue.model_code = text::text_assign("geo", 9);
  ask_model_constants(state, console.io);
  // A typed 999.5 is kept as the minimum. The ddec case below shows that a 999 answer is kept in
  // const_z_min too, while z takes the model's start.
  EXPECT_EQ(state.catalogue.const_z_min, 999.5f);
  EXPECT_EQ(state.catalogue.const_z_max, 2.0f);
  // The fixed dominance level is the single-precision value of 0.00001.
  FitConsole dominance("999\n1\n");
  AbundanceState ddec;
  ddec.catalogue.model_code = text::text_assign("ddec", 9);
  ask_model_constants(ddec, dominance.io);
  // This is the nearest float to 1e-5 widened to double, so the double literal 0.00001 would not
  // compare equal.
  EXPECT_EQ(static_cast<double>(ddec.catalogue.const_z), 9.999999747378752e-06);
  EXPECT_EQ(ddec.catalogue.const_z_min, 999.0f);
}

TEST(ConstantPrompts, UnreadableAnswerOrEndOfInputStops) {
  struct Case {
    const char* id;
    const char* code;
    const char* answers;
    int error_number;
    std::string transcript;
  };
  // Letters where a number is read stop with the syntax error, and a script that runs out stops
  // with end of file. Statuses are compared through io_stop_exit_status: 59 gives 0xC000003B,
  // which keeps the low byte 59.
  const Case cases[] = {
      {"letters for the minimum", "geo", "abc\n", io_error::syntax_error, minimum_question},
      {"no minimum", "geo", "", io_error::end_of_file, minimum_question},
      {"no maximum", "geo", "1\n", io_error::end_of_file, minimum_question + maximum_question},
      {"no X", "log", "999\n", io_error::end_of_file, minimum_question + "Mean\n"},
      {"letters for X", "zm", "999\nx\n", io_error::syntax_error, minimum_question + "X\n"},
  };
  for (const Case& c : cases) {
    FitConsole console(c.answers);
    AbundanceState state;
    state.catalogue.model_code = text::text_assign(c.code, 9);
    try {
      ask_model_constants(state, console.io);
      // ADD_FAILURE, unlike FAIL, does not return, so this case's transcript is still checked and
      // the remaining cases still run.
      ADD_FAILURE() << c.id << ": no stop";
    } catch (const RunStop& stop) {
      EXPECT_EQ(stop.exit_status, io_stop_exit_status(c.error_number)) << c.id;
    }
    // The transcript is compared after the stop, showing that each question was written before the
    // read that failed.
    EXPECT_EQ(console.transcript(), c.transcript) << c.id;
  }
}

}  // namespace
}  // namespace tavaspir::abundance
