// Output statements of the records engine: the free-format record layout, layout
// texts parsed once into steps, and the fixed-layout statement that walks those
// steps over its items (groups, repeat counts, counts taken from variables,
// reversion, records ending after their last written field).
#include <array>
#include <cctype>
#include <stdexcept>

#include "services/constants.h"
#include "services/records.h"
#include "services/run_stop.h"

namespace tavaspir::records {

// ---------------------------------------------------------------- free-format output

namespace {

constexpr std::size_t record_length = static_cast<std::size_t>(constants::free_record_length);

// The free-format records being built: `records` is the caller's vector, `current` the open
// record, and `has_content` tells whether anything, even a lone blank, has gone into it.
// end_record pushes `current` as it stands, so the final call in free_format yields one record
// even when no item was written.
struct FreeRecords {
  std::vector<std::string>& records;
  std::string current;
  bool has_content = false;  // something was written into `current`

  void end_record() {
    records.push_back(std::move(current));
    current.clear();
    has_content = false;
  }
};

// Text reaches the open record in one of three ways: appended with no separator when the record
// already has content and the text fits; placed after one blank in an empty record when blank and
// text fit; or else split. Splitting first closes a record that has content, then writes pieces of
// one blank and record_length - 1 characters, each closing its record, and leaves the last piece
// open. A text of exactly record_length characters in an empty record becomes one full piece and a
// one-character remainder.
void free_text(FreeRecords& state, std::string_view text) {
  const std::size_t rest = record_length - state.current.size();
  if (state.has_content && text.size() <= rest) {
    state.current.append(text);
    return;
  }
  if (!state.has_content && text.size() + 1 <= record_length) {
    state.current += ' ';
    state.current.append(text);
    state.has_content = true;
    return;
  }
  // Longer than the rest of the record: pieces of one blank and 79 characters.
  if (state.has_content) state.end_record();
  const std::size_t piece = record_length - 1;
  while (text.size() > piece) {
    state.current += ' ';
    state.current.append(text.substr(0, piece));
    state.has_content = true;
    state.end_record();
    text.remove_prefix(piece);
  }
  state.current += ' ';
  state.current.append(text);
  state.has_content = true;
}

// Numeric fields arrive right-justified with their own leading blanks, so none is added here; the
// only choice is whether the field still fits on the open record or starts the next one.
void free_number(FreeRecords& state, const std::string& field) {
  if (state.current.size() + field.size() > record_length) state.end_record();
  state.current.append(field);
  state.has_content = true;
}

}  // namespace

// Each item is dispatched on the alternative it holds. An integer 3 after the text "X =" gives " X
// =" followed by the twelve-column field of free_format_integer (eleven blanks and the 3), all on
// one record.
std::vector<std::string> free_format(std::span<const FreeItem> items) {
  std::vector<std::string> records;
  FreeRecords state{records, {}, false};
  for (const FreeItem& item : items) {
    if (const auto* text = std::get_if<std::string_view>(&item)) {
      free_text(state, *text);
    } else if (const auto* integer = std::get_if<std::int32_t>(&item)) {
      free_number(state, free_format_integer(*integer));
    } else {
      free_number(state, free_format_real(std::get<float>(item)));
    }
  }
  state.end_record();
  return records;
}

void list_write(OutputChannel& channel, std::initializer_list<FreeItem> items) {
  list_write(channel, std::span<const FreeItem>(items.begin(), items.size()));
}

void list_write(OutputChannel& channel, std::span<const FreeItem> items) {
  write_records(channel, free_format(items));
}

// ---------------------------------------------------------------- layout texts

namespace {

// list rejects a depth above this, so groups nest at most 16 deep, which fits the 20 frames of
// format_statement.
constexpr int max_group_depth = 16;

[[noreturn]] void bad_layout(std::string_view text, std::size_t at) {
  throw std::invalid_argument("layout text \"" + std::string(text) + "\" is not valid at column " +
                              std::to_string(at + 1));
}

struct LayoutParser {
  std::string_view text;
  std::size_t at = 0;
  Layout& layout;

  void skip_blanks() {
    while (at < text.size() && text[at] == ' ') ++at;
  }
  // Moves `at` past blanks as a side effect and upper-cases the letter, so "i3" parses like "I3";
  // the end of the text reads as '\0'.
  char peek() {
    skip_blanks();
    return at < text.size() ? static_cast<char>(std::toupper(static_cast<unsigned char>(text[at]))) : '\0';
  }
  bool is_digit() { return peek() >= '0' && peek() <= '9'; }

  // A positive number, or a variable's name in angle brackets (value -1).
  bool count(std::int32_t& value, std::string& variable) {
    // A variable name is everything between '<' and the first '>', blanks included, and "<>" is
    // rejected. Digits are read straight from the text, so a blank ends the number. Zero is
    // rejected, and so is a number as soon as it passes INT32_MAX. When neither form is present it
    // returns false with only blanks consumed.
    if (peek() == '<') {
      const std::size_t close = text.find('>', at);
      if (close == std::string_view::npos || close == at + 1) bad_layout(text, at);
      variable = std::string(text.substr(at + 1, close - at - 1));
      value = -1;
      at = close + 1;
      return true;
    }
    if (!is_digit()) return false;
    std::int64_t number = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      number = number * 10 + (text[at] - '0');
      if (number > INT32_MAX) bad_layout(text, at);
      ++at;
    }
    if (number < 1) bad_layout(text, at);
    value = static_cast<std::int32_t>(number);
    return true;
  }

  void required_count(std::int32_t& value, std::string& variable) {
    if (!count(value, variable)) bad_layout(text, at);
  }

  // The layout items up to the closing parenthesis of the current level.
  void list(int depth) {
    // Commas separate items and may repeat or trail, but two items in a row need one between them,
    // except around a slash: "(I3/I4)" parses, while "(I3 I4)" fails at the second I. Reaching the
    // end of the text before ')' fails.
    if (depth > max_group_depth) bad_layout(text, at);
    bool expect_item = true;
    for (;;) {
      const char c = peek();
      if (c == ')') {
        ++at;
        return;
      }
      if (c == ',') {
        ++at;
        expect_item = true;
        continue;
      }
      if (c == '\0') bad_layout(text, at);
      if (c != '/' && !expect_item) bad_layout(text, at);
      layout_item(depth);
      expect_item = false;
      if (layout.steps.back().kind == LayoutStep::Kind::slash) expect_item = true;
    }
  }

  // A repeat count, if any, comes first, and the next non-blank character picks the kind. That
  // character is consumed before the switch, which is why an unknown one is reported one column
  // back.
  void layout_item(int depth) {
    LayoutStep step;
    const bool has_repeat = count(step.repeat, step.repeat_variable);
    const char c = peek();
    ++at;
    switch (c) {
      case '(': {
        step.kind = LayoutStep::Kind::group_begin;
        const auto begin = static_cast<std::int32_t>(layout.steps.size());
        // Each top-level group overwrites reversion_step, so after parsing it holds the begin step
        // of the last top-level group; format_statement resumes there when items outlast the
        // layout.
        if (depth == 0) layout.reversion_step = begin;
        layout.steps.push_back(step);
        list(depth + 1);
        LayoutStep end;
        end.kind = LayoutStep::Kind::group_end;
        end.partner = begin;
        // The two ends point at each other. In "(1A2,2(1I3))" the steps are text 0, group_begin 1
        // with partner 3, integer 2, and group_end 3 with partner 1.
        layout.steps[static_cast<std::size_t>(begin)].partner = static_cast<std::int32_t>(layout.steps.size());
        layout.steps.push_back(end);
        return;
      }
      case 'A':
        step.kind = LayoutStep::Kind::text;
        count(step.width, step.width_variable);
        break;
      case 'I':
        step.kind = LayoutStep::Kind::integer;
        required_count(step.width, step.width_variable);
        break;
      case 'F': {
        step.kind = LayoutStep::Kind::real;
        required_count(step.width, step.width_variable);
        // F needs a width, then a point followed by at least one digit. The decimals may be 0 but
        // cannot come from a variable, and are capped at 1000.
        if (peek() != '.') bad_layout(text, at);
        ++at;
        skip_blanks();
        if (!is_digit()) bad_layout(text, at);
        std::int32_t decimals = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
          decimals = decimals * 10 + (text[at] - '0');
          if (decimals > 1000) bad_layout(text, at);
          ++at;
        }
        step.decimals = decimals;
        break;
      }
      case 'X':
        // nX: the number in front is the distance, not a repeat count.
        step.kind = LayoutStep::Kind::skip;
        step.width = has_repeat ? step.repeat : 1;
        step.width_variable = step.repeat_variable;
        step.repeat = 1;
        step.repeat_variable.clear();
        break;
      case 'T':
        // Only TRn is accepted, with no repeat count in front, and it becomes the same skip step
        // as nX.
        if (has_repeat || peek() != 'R') bad_layout(text, at);
        ++at;
        step.kind = LayoutStep::Kind::skip;
        required_count(step.width, step.width_variable);
        break;
      case '/':
        step.kind = LayoutStep::Kind::slash;
        break;
      default:
        bad_layout(text, at - 1);
    }
    layout.steps.push_back(step);
  }
};

}  // namespace

Layout parse_layout(std::string_view text) {
  Layout layout;
  layout.text = std::string(text);
  LayoutParser parser{text, 0, layout};
  // The text must open with '(' and have nothing but blanks after its matching ')'. Any violation
  // throws invalid_argument naming the 1-based column.
  if (parser.peek() != '(') bad_layout(text, parser.at);
  ++parser.at;
  parser.list(0);
  if (parser.peek() != '\0') bad_layout(text, parser.at);
  return layout;
}

// ---------------------------------------------------------------- fixed-layout output

namespace {

// Everything one statement needs besides its items and records.
struct Statement {
  const Layout& layout;
  std::span<const LayoutVariable> variables;
  std::string_view channel;  // named by the stop on a bad count
};

// The first variable with the name wins. A value below 1 stops the run through io_error_stop with
// bad_count, while a name absent from the list throws.
std::int32_t variable_value(const std::string& variable, const Statement& statement) {
  for (const LayoutVariable& candidate : statement.variables) {
    if (candidate.name == variable) {
      if (candidate.value < 1) io_error_stop(io_error::bad_count, statement.channel);
      return candidate.value;
    }
  }
  throw std::invalid_argument("layout text \"" + statement.layout.text + "\" needs the variable <" + variable +
                              ">");
}

// A count or width as written, or taken from its variable.
inline std::int32_t resolve(std::int32_t value, const std::string& variable, const Statement& statement) {
  return variable.empty() ? value : variable_value(variable, statement);
}

[[noreturn]] void item_mismatch(const Layout& layout, std::size_t item) {
  throw std::invalid_argument("item " + std::to_string(item + 1) + " does not suit its field in layout \"" +
                              layout.text + "\"");
}

void edit_field(std::string& out, const LayoutStep& step, std::int32_t width, const FixedItem& item,
                const Layout& layout, std::size_t index) {
  switch (step.kind) {
    case LayoutStep::Kind::text:
      if (const auto* text = std::get_if<std::string_view>(&item)) {
        edit_text(out, *text, width);
        return;
      }
      break;
    case LayoutStep::Kind::integer:
      if (const auto* integer = std::get_if<std::int32_t>(&item)) {
        edit_integer(out, *integer, width);
        return;
      }
      break;
    case LayoutStep::Kind::real:
      if (const auto* real = std::get_if<float>(&item)) {
        edit_real(out, static_cast<double>(*real), width, step.decimals);
        return;
      }
      if (const auto* real = std::get_if<double>(&item)) {
        edit_real(out, *real, width, step.decimals);
        return;
      }
      if (const auto* integer = std::get_if<std::int32_t>(&item)) {
        edit_real(out, static_cast<double>(*integer), width, step.decimals);
        return;
      }
      break;
    default:
      break;
  }
  item_mismatch(layout, index);
}

struct GroupFrame {
  std::int32_t begin;      // index of the group_begin step
  std::int32_t remaining;  // repetitions still to come, this one included
};

void format_statement(const Statement& statement, std::span<const FixedItem> items,
                      std::vector<std::string>& records) {
  const Layout& layout = statement.layout;
  // Records are reused so that a table written line by line keeps its buffers.
  std::size_t used = 0;
  // Strings past `used` from an earlier call are recycled, and every exit trims the vector to
  // `used`, so no stale record survives.
  auto new_record = [&records, &used]() -> std::string& {
    if (used == records.size()) records.emplace_back();
    std::string& record = records[used++];
    record.clear();
    return record;
  };
  std::string* record = &new_record();
  // Skips become blanks only when a later field lands on the same record, so X or TR at the end of
  // a record adds nothing, and a new record drops them.
  std::size_t pending_blanks = 0;  // skipped columns not yet followed by a field

  const std::vector<LayoutStep>& steps = layout.steps;
  const auto step_count = static_cast<std::int32_t>(steps.size());
  std::array<GroupFrame, 20> groups{};
  int depth = 0;
  std::size_t item = 0;
  // A pass from the reversion step that consumes no item while items remain would loop forever, so
  // the end-of-steps check throws instead.
  std::size_t items_at_pass_start = 0;
  std::int32_t i = 0;
  for (;;) {
    // At the end of the steps, leftover items start a new record at reversion_step. "(1A4,1(2I3))"
    // with "Sum:", 1, 2, 3 writes "Sum:  1  2", then reverts to the group, writes "  3" and stops
    // at the next integer field for want of an item.
    if (i == step_count) {
      // The closing parenthesis: the statement ends, or the layout reverts.
      if (item == items.size()) break;
      if (item == items_at_pass_start) {
        throw std::invalid_argument("layout text \"" + layout.text + "\" takes no item");
      }
      items_at_pass_start = item;
      record = &new_record();
      pending_blanks = 0;
      i = layout.reversion_step;
      continue;
    }
    const LayoutStep& step = steps[static_cast<std::size_t>(i)];
    switch (step.kind) {
      case LayoutStep::Kind::group_begin: {
        const std::int32_t repeat = resolve(step.repeat, step.repeat_variable, statement);
        groups[static_cast<std::size_t>(depth++)] = GroupFrame{i, repeat};
        ++i;
        break;
      }
      case LayoutStep::Kind::group_end: {
        GroupFrame& frame = groups[static_cast<std::size_t>(depth - 1)];
        // remaining includes the pass just finished. With repeat 2, the first group_end leaves 1
        // and jumps to the first step inside; the second leaves 0 and pops the frame.
        if (--frame.remaining > 0) {
          i = frame.begin + 1;
        } else {
          --depth;
          ++i;
        }
        break;
      }
      case LayoutStep::Kind::skip:
        pending_blanks += static_cast<std::size_t>(resolve(step.width, step.width_variable, statement));
        ++i;
        break;
      case LayoutStep::Kind::slash: {
        // Each repetition opens a record, so a slash just before the end leaves an empty last
        // record: "(1I3/)" with the item 1 gives "  1" and "".
        const std::int32_t repeat = resolve(step.repeat, step.repeat_variable, statement);
        for (std::int32_t r = 0; r < repeat; ++r) {
          record = &new_record();
          pending_blanks = 0;
        }
        ++i;
        break;
      }
      default: {
        // A data field with no item left ends the statement before its counts are needed.
        if (item == items.size()) {
          records.resize(used);
          return;
        }
        const std::int32_t repeat = resolve(step.repeat, step.repeat_variable, statement);
        const std::int32_t width = resolve(step.width, step.width_variable, statement);
        // This check stops mid-repeat: "(3I4)" with two items writes two fields, ends the
        // statement and abandons any open group frames.
        for (std::int32_t r = 0; r < repeat; ++r) {
          if (item == items.size()) {
            records.resize(used);
            return;
          }
          if (pending_blanks != 0) {
            record->append(pending_blanks, ' ');
            pending_blanks = 0;
          }
          edit_field(*record, step, width, items[item], layout, item);
          ++item;
        }
        ++i;
        break;
      }
    }
  }
  records.resize(used);
}

}  // namespace

// No channel is given, so a bad count's stop names none; `records` may be a buffer the caller
// keeps between statements.
void format_fixed(const Layout& layout, std::span<const FixedItem> items, std::span<const LayoutVariable> variables,
                  std::vector<std::string>& records) {
  format_statement(Statement{layout, variables, {}}, items, records);
}

void fixed_write(OutputChannel& channel, const Layout& layout, std::initializer_list<FixedItem> items,
                 std::initializer_list<LayoutVariable> variables) {
  fixed_write(channel, layout, std::span<const FixedItem>(items.begin(), items.size()),
              std::span<const LayoutVariable>(variables.begin(), variables.size()));
}

void fixed_write(OutputChannel& channel, const Layout& layout, std::span<const FixedItem> items,
                 std::span<const LayoutVariable> variables) {
  // All records are formed before write_records, so a statement that throws on a mismatched item
  // writes nothing to the channel.
  std::vector<std::string> records;
  format_statement(Statement{layout, variables, channel.name}, items, records);
  write_records(channel, records);
}

}  // namespace tavaspir::records
