// libFuzzer target: free-format console input. The first bytes choose the items
// (texts, integers, single and double reals); the rest is the typed lines. The
// parse must end with 0, -1 or 59, and every text must keep its length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "services/records.h"

namespace {
void check(bool condition) {
  if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavaspir;
  // The input needs at least the item-count byte and one kind byte.
  if (size < 2) return 0;
  // This gives 1 to 6 items; for example, a first byte of 13 gives 1 + 13 % 6 = 2.
  const std::size_t item_count = 1 + data[0] % 6;
  // There must be one kind byte for each item before the typed lines.
  if (size < 1 + item_count) return 0;

  std::vector<std::string> texts(item_count);
  std::vector<std::int32_t> integers(item_count, 7);
  std::vector<float> reals(item_count, 7.0f);
  std::vector<double> doubles(item_count, 7.0);
  std::vector<records::ListTarget> targets;
  std::vector<std::size_t> text_lengths(item_count, 0);
  for (std::size_t i = 0; i < item_count; ++i) {
    const std::uint8_t kind = data[1 + i];
    switch (kind % 4) {
      case 0:
        // The bits above the low two give a length of 1 to 12. For example, kind 40 gives a text,
        // with 40 / 4 % 12 = 10 and a length of 11.
        text_lengths[i] = 1 + kind / 4 % 12;
        texts[i] = std::string(text_lengths[i], ' ');
        // The vectors are never resized after this, so the stored pointers stay valid through the
        // parse.
        targets.emplace_back(records::TextTarget{&texts[i], text_lengths[i]});
        break;
      case 1: targets.emplace_back(&integers[i]); break;
      case 2: targets.emplace_back(&reals[i]); break;
      default: targets.emplace_back(&doubles[i]); break;
    }
  }

  std::string_view rest(reinterpret_cast<const char*>(data) + 1 + item_count, size - 1 - item_count);
  const auto next_line = [&rest](std::string& line) {
    if (rest.empty()) return false;
    const std::size_t end = rest.find('\n');
    line.assign(rest.substr(0, end));
    // Once the last newline is consumed, rest is empty, so a trailing newline yields no extra
    // empty line.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return true;
  };
  const int status = records::list_parse(next_line, targets);
  check(status == 0 || status == -1 || status == 59);
  for (std::size_t i = 0; i < item_count; ++i) {
    if (text_lengths[i] != 0) check(texts[i].size() == text_lengths[i]);
  }
  return 0;
}
