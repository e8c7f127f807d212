// Loading a large data file: 100,000 species by 300 sites of small counts (mostly
// zeros, as field data are), about 60 MB. Reports the data-file bytes per second of
// the whole load (open, both passes, conversion), and of its parts: splitting lines
// and converting values.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "driver/data_file_reader.h"
#include "services/random.h"
#include "services/records.h"

namespace {

namespace fs = std::filesystem;
using namespace tavaspir;

constexpr int bench_species = 100000;
constexpr int bench_sites = 300;

// The generated file, written once per process into the temp folder.
const fs::path& bench_file() {
  // Built once per process by a static initialiser: a header line, then one line per species whose
  // cells are single characters split by one separator, so two bytes a cell; 100,000 × 300 × 2
  // plus 100 for the header gives the reserve of about 60 MB.
  static const fs::path path = [] {
    const fs::path file = fs::temp_directory_path() / "tavaspir_load_bench.txt";
    std::string contents = "Generated benchmark data: 100000 species by 300 sites\n";
    contents.reserve(static_cast<std::size_t>(bench_species) * bench_sites * 2 + 100);
    std::int32_t seed = 1234567;
    for (int species = 0; species < bench_species; ++species) {
      for (int site = 0; site < bench_sites; ++site) {
        const float u = random::ran_uniform(seed);
        // About 70% of the draws give '0'; otherwise '1' plus a non-negative count modulo 9, which
        // is always a digit from 1 to 9.
        contents += u < 0.7f ? '0' : static_cast<char>('1' + static_cast<int>(u * 30.0f) % 9);
        // A space between sites and a newline after the last, so each species is one line of 300
        // fields.
        contents += site + 1 < bench_sites ? ' ' : '\n';
      }
    }
    // Binary mode keeps the newlines untranslated, so fs::file_size below equals the length of the
    // contents.
    std::ofstream out(file, std::ios::binary);
    out << contents;
    return file;
  }();
  return path;
}

// Console channels held in memory with empty input, so a load prints nothing to the terminal and
// reads nothing from it.
struct NullConsole {
  std::istringstream in;
  std::ostringstream out;
  std::ostringstream err;
  Platform platform;
  NullConsole() {
    platform.console_in = &in;
    platform.console_out = &out;
    platform.console_err = &err;
    platform.clock = fixed_clock("120000.000", 0, 0);
    platform.working_dir = fs::temp_directory_path();
  }
};

void load(benchmark::State& state, const char* orientation) {
  const fs::path& file = bench_file();
  const auto bytes = static_cast<std::int64_t>(fs::file_size(file));
  NullConsole console;
  for (auto _ : state) {
    // A fresh RunIo each iteration, so opening and closing the file are timed along with both
    // passes.
    records::RunIo io = records::make_run_io(console.platform);
    // A nonzero return is a failed open; the benchmark stops before any bytes are reported.
    if (records::open_input_file(io.data_file, file.string(), console.platform.working_dir) != 0) {
      state.SkipWithError("cannot open the generated file");
      return;
    }
    DataMatrix matrix;
    SharedScalars shared;
    driver::load_data_matrix(io, orientation, matrix, shared);
    benchmark::DoNotOptimize(matrix.cells.data());
    records::close_all(io);
  }
  // Throughput is the size of the file on disk times the iteration count.
  state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_LoadSpeciesInRows(benchmark::State& state) { load(state, "r"); }
void BM_LoadSpeciesInColumns(benchmark::State& state) { load(state, "c"); }

// Both parts on the lines of the generated file, already in memory.
void BM_SplitLines(benchmark::State& state) {
  records::InputFile file;
  records::open_input_file(file, bench_file().string(), fs::temp_directory_path());
  const auto bytes = static_cast<std::int64_t>(file.contents.size());
  driver::LineFields fields;
  for (auto _ : state) {
    // Rewinding makes every iteration split every line, the header included; summing field counts
    // keeps the split from being optimised away.
    records::rewind_file(file);
    std::string_view line;
    std::int64_t values = 0;
    while (records::read_file_line(file, line) == 0) {
      driver::split_line_fields(line, fields);
      values += fields.field_count;
    }
    benchmark::DoNotOptimize(values);
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_ConvertValues(benchmark::State& state) {
  records::InputFile file;
  records::open_input_file(file, bench_file().string(), fs::temp_directory_path());
  // The fields of the first 10,000 lines, split once; only the conversion is timed.
  std::vector<std::string_view> values;
  std::int64_t bytes = 0;
  driver::LineFields fields;
  std::string_view line;
  records::read_file_line(file, line);  // comment
  // At most 10,000 data lines; each adds its length plus one for its newline, so the byte rate
  // matches that of BM_SplitLines.
  for (int i = 0; i < 10000 && records::read_file_line(file, line) == 0; ++i) {
    driver::split_line_fields(line, fields);
    bytes += static_cast<std::int64_t>(line.size()) + 1;
    // The views point into file.contents, which stays open and unchanged for the whole function.
    for (std::int32_t j = 0; j < fields.field_count; ++j) values.push_back(fields.fields[static_cast<std::size_t>(j)]);
  }
  for (auto _ : state) {
    float sum = 0.0f;
    for (const std::string_view text : values) {
      float value = 0.0f;
      records::read_real_from_text(text, value);
      sum += value;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  // Items are the individual values converted per iteration.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}

BENCHMARK(BM_LoadSpeciesInRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadSpeciesInColumns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertValues)->Unit(benchmark::kMillisecond);

}  // namespace
