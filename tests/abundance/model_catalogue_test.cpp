// The model catalogue: default ranges and limits of z, typed ranges, the level
// tables and the model menu with its console transcript.
#include "abundance/model_catalogue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "analysis_test_support.h"
#include "services/records.h"
#include "services/run_stop.h"
#include "services/text.h"

namespace tavaspir::abundance {
namespace {

using fit_testing::FitConsole;

// Builds catalogue arguments with the code assigned to nine characters, the width at which the
// catalogue compares codes; model_request keeps its default, so each caller sets the request it
// wants.
ModelCatalogueArgs args_for(const std::string& code, float const_x, float z_min, float z_max, float z) {
  ModelCatalogueArgs args;
  args.model_code = text::text_assign(code, 9);
  args.const_x = const_x;
  args.const_z_min = z_min;
  args.const_z_max = z_max;
  args.const_z = z;
  return args;
}

// One request on z: model, X, typed range (999 selects the default range), z before and after.
struct ZCase {
  const char* id;
  const char* code;
  float const_x;
  float z_min;
  float z_max;
  ModelRequest request;
  // z_before is written into const_z before the request and z_after is the value expected
  // afterwards. Both are compared with EXPECT_EQ, so each float literal must equal the table's
  // single-precision constant exactly.
  float z_before;
  float z_after;
};

// Short names keep every case on one line. start replaces z with the low end of the range, end
// replaces it with the high end, and clamp pulls z inside the range.
constexpr ModelRequest start = ModelRequest::range_start;
constexpr ModelRequest end = ModelRequest::range_end;
constexpr ModelRequest clamp = ModelRequest::clamp_const_z;

TEST(ModelCatalogue, RequestsOnZ) {
  const ZCase cases[] = {
      // Default ranges whose limits move z past the bound they test.
      {"par start", "par", 0, 999, 0, start, 7, -10},
      {"par end", "par", 0, 999, 0, end, 7, 10},
      {"par -50 stays", "par", 0, 999, 0, clamp, -50, -50},
      {"par 50 stays", "par", 0, 999, 0, clamp, 50, 50},
      {"par -150 to -10", "par", 0, 999, 0, clamp, -150, -10},
      {"par 150 to 10", "par", 0, 999, 0, clamp, 150, 10},
      {"zm 0.5 to 0.1", "zm", 0, 999, 0, clamp, 0.5f, 0.1f},
      {"zm 12 to 10", "zm", 0, 999, 0, clamp, 12, 10},
      {"zm end below 10", "zm", 0, 999, 0, end, 0, 9.99999f},
      {"stoz 0.5 stays", "stoz", 0, 999, 0, clamp, 0.5f, 0.5f},
      {"stoz -0.5 to 0.1", "stoz", 0, 999, 0, clamp, -0.5f, 0.1f},
      {"stoz 10.5 to 10", "stoz", 0, 999, 0, clamp, 10.5f, 10},
      {"lser end 500", "lser", 0, 999, 0, end, 1, 500},
      {"lser 800 stays", "lser", 0, 999, 0, clamp, 800, 800},
      {"lser 1200 to 1000", "lser", 0, 999, 0, clamp, 1200, 1000},
      {"sug 0.995 to 0.99999", "sug", 0, 999, 0, clamp, 0.995f, 0.99999f},
      {"sug 0.4 to 0.51", "sug", 0, 999, 0, clamp, 0.4f, 0.51f},
      {"ddec 0.0005 to 0.00001", "ddec", 0, 999, 0, clamp, 0.0005f, 0.00001f},
      {"ddec 0.001 stays", "ddec", 0, 999, 0, clamp, 0.001f, 0.001f},
      {"dpre 1 to 0.99999", "dpre", 0, 999, 0, clamp, 1, 0.99999f},
      // "at most" includes the bound; "below" and "above" are strict.
      {"hub 0 to 0.1", "hub", 0, 999, 0, clamp, 0, 0.1f},
      {"hub 0.05 stays", "hub", 0, 999, 0, clamp, 0.05f, 0.05f},
      {"hub 1000 stays", "hub", 0, 999, 0, clamp, 1000, 1000},
      {"hub 1001 to 1000", "hub", 0, 999, 0, clamp, 1001, 1000},
      {"log 0 to 0.01", "log", 0, 999, 0, clamp, 0, 0.01f},
      {"log 0.95 to 0.9", "log", 0, 999, 0, clamp, 0.95f, 0.9f},
      {"rw 1 stays 1", "rw", 0, 999, 0, clamp, 1, 1},
      {"rw 0.5 to 1", "rw", 0, 999, 0, clamp, 0.5f, 1},
      {"rw 31 to 30", "rw", 0, 999, 0, clamp, 31, 30},
      {"geo 0.005 to 0.01", "geo", 0, 999, 0, clamp, 0.005f, 0.01f},
      {"geo 0.6 to 0.5", "geo", 0, 999, 0, clamp, 0.6f, 0.5f},
      {"nbin 101 to 100", "nbin", 0, 999, 0, clamp, 101, 100},
      {"kfac -1 to 0", "kfac", 0, 999, 0, clamp, -1, 0},
      {"over -1 to 0.00001", "over", 0, 999, 0, clamp, -1, 0.00001f},
      {"over no upper limit", "over", 0, 999, 0, clamp, 1.0e6f, 1.0e6f},
      {"rane 0 to -0.01", "rane", 0, 999, 0, clamp, 0, -0.01f},
      {"rane -20 to -10", "rane", 0, 999, 0, clamp, -20, -10},
      {"raas 2 to 1", "raas", 0, 999, 0, clamp, 2, 1},
      {"pow -2 to -1", "pow", 0, 999, 0, clamp, -2, -1},
      {"pow 4 to 3", "pow", 0, 999, 0, clamp, 4, 3},
      // "norm" takes its row from X; any other X has no default range.
      {"norm x0 start", "norm", 0, 999, 0, start, 5, 0.1f},
      {"norm x1 start", "norm", 1, 999, 0, start, 5, 1},
      {"norm x2 start", "norm", 2, 999, 0, start, 5, 0.00001f},
      {"norm x2 end", "norm", 2, 999, 0, end, 5, 10},
      {"norm x0 clamp 0.05", "norm", 0, 999, 0, clamp, 0.05f, 0.1f},
      {"norm x1 clamp 0.5", "norm", 1, 999, 0, clamp, 0.5f, 1},
      {"norm x2 clamp 11", "norm", 2, 999, 0, clamp, 11, 10},
      {"norm x1 clamp 2e7", "norm", 1, 999, 0, clamp, 2.0e7f, 1.0e7f},
      {"norm x3 start", "norm", 3, 999, 0, start, 5, 5},
      {"norm x3 end", "norm", 3, 999, 0, end, 5, 5},
      {"norm x3 clamp", "norm", 3, 999, 0, clamp, -5, -5},
      {"norm x0.5 clamp", "norm", 0.5f, 999, 0, clamp, -5, -5},
      // Models without parts of a range leave z as it is.
      {"ranf start 0", "ranf", 0, 999, 0, start, 7, 0},
      {"ranf end unchanged", "ranf", 0, 999, 0, end, 7, 7},
      {"ranf clamp unchanged", "ranf", 0, 999, 0, clamp, -7, -7},
      {"bro start unchanged", "bro", 0, 999, 0, start, 7, 7},
      {"bro end unchanged", "bro", 0, 999, 0, end, 7, 7},
      {"bro clamp unchanged", "bro", 0, 999, 0, clamp, -7, -7},
      {"unknown code unchanged", "Norm", 0, 999, 0, start, 7, 7},
      // A typed range holds for every model; range_end also tests the minimum.
      {"typed start", "par", 0, 2, 5, start, 0, 2},
      {"typed end", "par", 0, 2, 5, end, 0, 5},
      {"typed 1 to 2", "bro", 0, 2, 5, clamp, 1, 2},
      {"typed 7 to 5", "bro", 0, 2, 5, clamp, 7, 5},
      {"typed 3 stays", "zm", 0, 2, 5, clamp, 3, 3},
      {"typed norm x3", "norm", 3, 2, 5, clamp, 7, 5},
      {"typed 999.5 start", "hub", 0, 999.5f, 1000, start, 0, 999.5f},
      {"typed max 999 end", "hub", 0, 1, 999, end, 0, 999},
      {"min above max 1", "geo", 0, 5, 2, clamp, 1, 2},
      {"min above max 3", "geo", 0, 5, 2, clamp, 3, 2},
      {"min above max 7", "geo", 0, 5, 2, clamp, 7, 2},
  };
  // One console serves every case, so the empty transcript checked after the loop shows that no z
  // request writes anything, even for unknown codes or models without a range.
  FitConsole console;
  for (const ZCase& c : cases) {
    ModelCatalogueArgs args = args_for(c.code, c.const_x, c.z_min, c.z_max, c.z_before);
    args.model_request = c.request;
    // model_catalogue dispatches on model_request; here it only reads the code, X and the typed
    // range, and updates const_z.
    model_catalogue(args, console.io);
    EXPECT_EQ(args.const_z, c.z_after) << c.id;
    // X only selects the "norm" row. The typed range must also come back unchanged, because 999
    // and 0 are how the default range is selected.
    EXPECT_EQ(args.const_x, c.const_x) << c.id << ": X is never changed";
    EXPECT_EQ(args.const_z_min, c.z_min) << c.id;
    EXPECT_EQ(args.const_z_max, c.z_max) << c.id;
  }
  EXPECT_EQ(console.transcript(), "");
}

// Start and end of every default range, as the model table gives them.
TEST(ModelCatalogue, DefaultStartAndEndOfEveryModel) {
  struct Row {
    const char* code;
    float const_x;
    float start;
    float end;
  };
  // 123 lies outside every default range, so finding it after a call shows that the table has no
  // value for that end.
  const float keep = 123.0f;  // z before the request: kept where the table has no value
  const Row rows[] = {
      {"rw", 0, 1, 30},          {"norm", 0, 0.1f, 1.0e7f},  {"norm", 1, 1, 1.0e7f},
      {"norm", 2, 0.00001f, 10}, {"hub", 0, 0.1f, 1000},     {"geo", 0, 0.01f, 0.5f},
      {"nbin", 0, 0.01f, 100},   {"lser", 0, 0.01f, 500},    {"log", 0, 0.01f, 0.9f},
      {"kfac", 0, 0, 100},       {"stoz", 0, 0.1f, 9.99999f}, {"zm", 0, 0.1f, 9.99999f},
      {"ranf", 0, 0, keep},      {"dpre", 0, 0.00001f, 0.99999f}, {"ddec", 0, 0.00001f, 0.99999f},
      {"over", 0, 0.00001f, 10}, {"par", 0, -10, 10},        {"rane", 0, -0.01f, -10},
      {"raas", 0, 0.01f, 1},     {"sug", 0, 0.51f, 0.99999f}, {"pow", 0, -0.5f, 1},
      {"bro", 0, keep, keep},
  };
  for (const Row& row : rows) {
    // Passes z_min 999 and z_max 0 to select the default range, then calls range_start and
    // range_end directly rather than going through model_catalogue.
    ModelCatalogueArgs args = args_for(row.code, row.const_x, 999, 0, keep);
    range_start(args);
    EXPECT_EQ(args.const_z, row.start) << row.code << " x " << row.const_x;
    // z is reset before range_end, so a model without an end must leave 123 and not the start
    // value.
    args.const_z = keep;
    range_end(args);
    EXPECT_EQ(args.const_z, row.end) << row.code << " x " << row.const_x;
  }
  // The single-precision constants are stored exactly.
  ModelCatalogueArgs ddec = args_for("ddec", 0, 999, 0, 0);
  range_start(ddec);
  // 9.999999747378752e-06 is the float nearest 1e-5 widened to double, so const_z holds the float
  // constant unchanged.
  EXPECT_EQ(static_cast<double>(ddec.const_z), 9.999999747378752e-06);
}

TEST(ModelCatalogue, ModelCodesComparedOverNineCharacters) {
  // 20 codes, matching the models of the default-range table above, where "norm" takes three rows.
  ASSERT_EQ(model_codes().size(), 20u);
  for (std::string_view code : model_codes()) {
    EXPECT_TRUE(is_model_code(text::text_assign(code, 9))) << code;
    EXPECT_TRUE(is_model_code(code)) << code;
  }
  // The rejected codes show that matching is case-sensitive and that a leading blank or tab is not
  // skipped. A longer word, a prefix such as "nor", an all-blank code and a tenth character all
  // fail.
  for (const char* other : {"Norm     ", " rw      ", "normal   ", "zmx      ", "         ", "rw       x", "nor"}) {
    EXPECT_FALSE(is_model_code(other)) << other;
  }
}

TEST(ModelCatalogue, ConfidenceFactor) {
  struct Case {
    float level;
    float factor;
  };
  // Only the exact levels 0.3, 0.5, 0.75, 0.9, 0.95 and 0.99 have their own factors. Every other
  // level, including 0.8, 0.999, a negative level and 0.950001 just above 0.95, falls back to
  // 1.96, the 0.95 factor.
  const Case cases[] = {
      {0.3f, 0.352f}, {0.5f, 0.6f},  {0.75f, 1.17f},  {0.9f, 1.645f}, {0.95f, 1.96f},
      {0.99f, 2.576f}, {0.8f, 1.96f}, {0.999f, 1.96f}, {-0.5f, 1.96f}, {0.950001f, 1.96f},
  };
  FitConsole console;
  for (const Case& c : cases) {
    ModelCatalogueArgs args;
    args.conf_level = c.level;
    // The factor is preset to -1, so a lookup that left it unwritten would fail.
    args.conf_factor = -1.0f;
    args.model_request = ModelRequest::conf_factor_lookup;
    model_catalogue(args, console.io);
    EXPECT_EQ(args.conf_factor, c.factor) << c.level;
    EXPECT_EQ(args.conf_level, c.level) << "the typed level is kept";
  }
}

TEST(ModelCatalogue, ChiSquareLevel) {
  struct Case {
    float value;
    float level;
  };
  // The steps fall between neighbouring cases: 0.45 and 0.46 give 0 and 0.5, 1.32 and 1.33 give
  // 0.5 and 0.75, and so on up to 10.83 and 11, which give 0.995 and 0.999. Values below the first
  // step, a negative value and NaN all give 0.
  const Case cases[] = {
      {0.2f, 0},      {0.45f, 0},      {0.46f, 0.5f},    {1.32f, 0.5f},   {1.33f, 0.75f},
      {2.71f, 0.75f}, {2.72f, 0.9f},   {3.84f, 0.9f},    {3.85f, 0.95f},  {6.63f, 0.95f},
      {6.64f, 0.99f}, {7.88f, 0.99f},  {7.89f, 0.995f},  {10.83f, 0.995f}, {11, 0.999f},
      {1.0e30f, 0.999f}, {-3, 0},      {std::numeric_limits<float>::quiet_NaN(), 0},
  };
  FitConsole console;
  for (const Case& c : cases) {
    ModelCatalogueArgs args;
    args.chi2_value = c.value;
    args.chi2_level = -1.0f;
    args.model_request = ModelRequest::chi2_level_lookup;
    model_catalogue(args, console.io);
    EXPECT_EQ(args.chi2_level, c.level) << c.value;
  }
}

TEST(ModelCatalogue, SignLevelAmongNeighbouringPairs) {
  struct Case {
    std::int32_t max_species;
    float sign_count;
    float level;
  };
  // max_species 101: 100 pairs, mean 50, standard deviation 5; the steps lie at
  // distances above 5.85, 8.225, 9.8, 12.88 and 16.
  const Case cases[] = {
      {101, 50, 0.5f},  {101, 45, 0.5f},  {101, 44, 0.75f}, {101, 56, 0.75f}, {101, 42, 0.75f},
      {101, 41, 0.9f},  {101, 59, 0.9f},  {101, 40, 0.95f}, {101, 38, 0.95f}, {101, 37, 0.99f},
      {101, 34, 0.99f}, {101, 33, 0.999f}, {101, 1, 0.999f}, {101, 99, 0.999f},
      // 2 ranks: one pair, mean 0.5, deviation 0.5; a count of 1 is no evidence.
      {2, 1, 0.5f},
      // 10 ranks: 9 pairs, mean 4.5, deviation 1.5; steps above 1.755, 2.4675, 2.94, 3.864, 4.8.
      {10, 4, 0.5f}, {10, 2, 0.9f}, {10, 8, 0.95f}, {10, 1, 0.95f}, {10, 9, 0.99f},
      // Fewer than one pair: nothing to test.
      {1, 3, 0.5f}, {0, 3, 0.5f},
  };
  FitConsole console;
  for (const Case& c : cases) {
    ModelCatalogueArgs args;
    args.sign_count = c.sign_count;
    args.sign_level = -1.0f;
    args.model_request = ModelRequest::sign_level_lookup;
    // The third argument supplies max_species, from which the number of neighbouring pairs follows
    // as max_species - 1.
    model_catalogue(args, console.io, c.max_species);
    EXPECT_EQ(args.sign_level, c.level) << c.max_species << " " << c.sign_count;
    EXPECT_EQ(args.sign_count, c.sign_count);
  }
}

// The whole menu as the console shows it.
std::string menu_text() {
  // Expected byte for byte in the transcript, spelling included. Only five models are listed, yet
  // every known code is accepted.
  return "Model to be comuted:\n"
         "   Stochastic normal/lognormal distribution (norm)\n"
         "   Random assortment (raas)\n"
         "   Stochastic Zipf-Mandelbrot (stoz)\n"
         "   Sugihara fraction (sug)\n"
         "   Power fraction (pow)\n";
}

std::string repeated(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

TEST(ModelCatalogue, ModelMenuReasksUntilAKnownCode) {
  struct Case {
    const char* id;
    const char* answers;
    int menus_shown;
    const char* code;
  };
  // A four-letter code followed by more text, or a shorter code followed by blanks, is taken as
  // that code. A short code followed directly by letters, a capital, a leading blank or tab, or an
  // empty line shows the menu again. The CR of a CR LF line ending is not part of the answer.
  const Case cases[] = {
      {"listed", "norm\n", 1, "norm     "},
      {"not listed sug", "sug\n", 1, "sug      "},
      {"not listed kfac", "kfac\n", 1, "kfac     "},
      {"not listed bro", "bro\n", 1, "bro      "},
      {"capital N", "Norm\nnorm\n", 2, "norm     "},
      {"leading blank", " rw\nrw\n", 2, "rw       "},
      {"empty line", "\nraas\n", 2, "raas     "},
      {"letters behind raas", "raasxyz\n", 1, "raas     "},
      {"normal", "normal distribution\n", 1, "norm     "},
      {"zm then words", "zm  more words\n", 1, "zm       "},
      {"short code with letters behind", "zmx\nlogx\nlog\n", 3, "log      "},
      {"three wrong", "x\nRW\n\trw\nhub\n", 4, "hub      "},
      {"CR LF answer", "pow\r\n", 1, "pow      "},
  };
  for (const Case& c : cases) {
    FitConsole console(c.answers);
    ModelCatalogueArgs args;
    args.model_request = ModelRequest::model_menu;
    model_catalogue(args, console.io);
    EXPECT_EQ(args.model_code, c.code) << c.id;
    EXPECT_EQ(console.transcript(), repeated(menu_text(), c.menus_shown)) << c.id;
  }
}

TEST(ModelCatalogue, ModelMenuStopsAtEndOfInput) {
  FitConsole console("Norm\n");
  ModelCatalogueArgs args;
  try {
    // Calls model_menu directly. After "Norm" is rejected the menu is shown a second time, and
    // only the failed read that follows throws RunStop with the end-of-file exit status.
    model_menu(args, console.io);
    FAIL() << "the menu returned at the end of input";
  } catch (const RunStop& stop) {
    EXPECT_EQ(stop.exit_status, io_stop_exit_status(io_error::end_of_file));
  }
  EXPECT_EQ(console.transcript(), repeated(menu_text(), 2));
}

}  // namespace
}  // namespace tavaspir::abundance
