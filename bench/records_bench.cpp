// Throughput of the records engine on its two hot paths: a table line of 300
// F8.3 fields and the conversion of data values.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "services/records.h"

namespace {

using namespace tavaspir::records;

std::vector<FixedItem> site_values() {
  std::vector<FixedItem> items;
  std::uint32_t state = 12345;
  for (int i = 0; i < 300; ++i) {
    state = state * 69069u + 1u;
    items.emplace_back(static_cast<float>(state >> 8) * 0x1.0p-24f * 1000.0f);
  }
  return items;
}

// One record of 300 F8.3 fields formatted into reused buffers.
void BM_FixedLayoutLine300F8_3(benchmark::State& state) {
  static const Layout layout = parse_layout("(<site_count>(F8.3,TR1))");
  const std::vector<FixedItem> items = site_values();
  const LayoutVariable variables[] = {{"site_count", 300}};
  std::vector<std::string> records;
  for (auto _ : state) {
    format_fixed(layout, items, variables, records);
    benchmark::DoNotOptimize(records.data());
  }
  state.counters["fields/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * 300.0,
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FixedLayoutLine300F8_3);

// The same line written to a channel that discards it (the whole statement).
struct NullBuffer : std::streambuf {
  int overflow(int c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

void BM_FixedWriteLine300F8_3(benchmark::State& state) {
  static const Layout layout = parse_layout("(<site_count>(F8.3,TR1))");
  const std::vector<FixedItem> items = site_values();
  const LayoutVariable variables[] = {{"site_count", 300}};
  NullBuffer buffer;
  std::ostream out(&buffer);
  OutputChannel channel{&out, nullptr, "Output.txt", true};
  for (auto _ : state) fixed_write(channel, layout, items, variables);
  state.counters["fields/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * 300.0,
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FixedWriteLine300F8_3);

// Short records one by one, as the pair tables write them: the per-record cost of
// the channel (line end and the check of the stream) without formatting.
void BM_WriteShortRecords(benchmark::State& state) {
  const std::string record = "   12   17  0.48214  0.51000  0.02146  0.44000  0.56000";
  NullBuffer buffer;
  std::ostream out(&buffer);
  OutputChannel channel{&out, nullptr, "Output.txt", true};
  for (auto _ : state) write_record(channel, record);
  state.counters["records/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WriteShortRecords);

// The same records on a console that is a terminal: each one is flushed, so this
// shows what the flush adds per record in the engine (the device costs the rest).
void BM_WriteShortRecordsFlushedEach(benchmark::State& state) {
  const std::string record = "   12   17  0.48214  0.51000  0.02146  0.44000  0.56000";
  NullBuffer buffer;
  std::ostream out(&buffer);
  OutputChannel channel{&out, nullptr, "console", false, true};
  for (auto _ : state) write_record(channel, record);
  state.counters["records/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WriteShortRecordsFlushedEach);

// Data values as a species-by-sites file holds them: counts and a few decimals.
void BM_ReadRealFromText(benchmark::State& state) {
  const std::vector<std::string> values = {"12", "0", "3.5", "0", "1", "27", "0", "0.25", "104", "0",
                                           "2", "0", "15.75", "3", "0", "1.5e2", "0", "8", "0", "441"};
  std::size_t characters = 0;
  for (const std::string& v : values) characters += v.size();
  for (auto _ : state) {
    for (const std::string& v : values) {
      float cell = 0.0f;
      benchmark::DoNotOptimize(read_real_from_text(v, cell));
      benchmark::DoNotOptimize(cell);
    }
  }
  state.counters["chars/s"] = benchmark::Counter(static_cast<double>(state.iterations() * characters),
                                                 benchmark::Counter::kIsRate);
  state.counters["values/s"] = benchmark::Counter(static_cast<double>(state.iterations() * values.size()),
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadRealFromText);

// Longer decimals that leave the exact short path for the standard conversion.
void BM_ReadRealFromTextLongDecimals(benchmark::State& state) {
  const std::vector<std::string> values = {"0.123456789012", "3.14159265358979", "2.718281828459045e-3",
                                           "123456789.123"};
  std::size_t characters = 0;
  for (const std::string& v : values) characters += v.size();
  for (auto _ : state) {
    for (const std::string& v : values) {
      float cell = 0.0f;
      benchmark::DoNotOptimize(read_real_from_text(v, cell));
      benchmark::DoNotOptimize(cell);
    }
  }
  state.counters["chars/s"] = benchmark::Counter(static_cast<double>(state.iterations() * characters),
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadRealFromTextLongDecimals);

// A free-format progress line of a text, an integer and a real.
void BM_FreeFormatLine(benchmark::State& state) {
  for (auto _ : state) {
    const FreeItem items[] = {std::string_view("Site "), std::int32_t{17}, 12.345678f};
    benchmark::DoNotOptimize(free_format(items));
  }
}
BENCHMARK(BM_FreeFormatLine);

}  // namespace
