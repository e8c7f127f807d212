// The records engine: every line the program writes or reads passes through here.
// Channels (console and files, CR LF on files, LF on the console), free-format
// output, fixed-layout records from layout texts parsed once, free-format and
// fixed-layout input, internal reads and the file operations. Formatters build
// strings; a channel only adds the line end. No analysis formats numbers by hand.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "services/platform.h"
#include "services/run_stop.h"

namespace tavaspir::records {

// ---------------------------------------------------------------- channels

struct OutputChannel {
  std::ostream* stream = nullptr;          // where records go (console stream or `file`)
  std::unique_ptr<std::ofstream> file;     // owned file, when the channel is a file
  std::string name;                        // "console" or the file name, for messages
  bool crlf = false;                       // records end with CR LF (files) or LF (console)
  bool flush_each_record = false;          // pass each record on at once (a console on a terminal)
};

// Writes one record and its line end, and passes it on to the device when the
// channel flushes each record. The stream is checked once per record, the flush
// included: a write that failed (a full disk or device) stops the run with error
// 38, naming the channel and the system's reason. Records written before stay.
void write_record(OutputChannel& channel, std::string_view record);
void write_records(OutputChannel& channel, const std::vector<std::string>& records);

// A data file read line by line; held in memory, so stepping back and rewinding are cheap.
struct InputFile {
  std::string name;                 // name as opened, for messages
  std::string contents;             // whole file
  std::size_t position = 0;         // start of the next line
  std::size_t last_line_start = 0;  // start of the line read last (for stepping back)
  bool open = false;
};

// Everything the run reads and writes, owned by the run. On a terminal the
// console flushes each record, so that progress lines of a long analysis show as
// they are written; into a pipe or a file it stays buffered. Results files are
// never flushed per record.
struct RunIo {
  Platform platform;
  OutputChannel console;   // standard output, LF line ends
  OutputChannel results;   // "Output.txt", later the assemblage file; CR LF line ends
  InputFile data_file;     // the species-by-sites data file
};

RunIo make_run_io(const Platform& platform);

// Completes and closes every open file (end of the run, also after a stop): the
// console is flushed and the results file flushed and closed, each as far as it
// goes even when another failed. Returns the stop of the first that failed (error
// 38), for the caller to report; nothing is thrown.
std::optional<RunStop> close_all(RunIo& io);

// Reads one console line without its line end (a trailing CR is not data).
// Flushes console output first; a failed flush stops the run (error 38). Returns
// false at the end of console input.
bool read_console_line(RunIo& io, std::string& line);

// ---------------------------------------------------------------- file operations

// Opens an existing file for reading, with status: the name is the first 256
// characters of `typed_name` without leading and trailing blanks, looked up in
// `dir` when relative. 0 on success; non-zero (nothing open) on any failure.
int open_input_file(InputFile& file, std::string_view typed_name, const std::filesystem::path& dir);

// Next line without its line end (LF or CR LF); status 0, -1 at the end of the
// input, positive (30) when the file is not open. The line stays valid until the
// file is closed or opened again.
int read_file_line(InputFile& file, std::string_view& line);
// The next read returns the line read last again (after the end: the end again);
// stepping back once more stays there.
void backspace_file(InputFile& file);
void rewind_file(InputFile& file);     // the next read returns the first line
void close_file(InputFile& file);      // closing a closed file does nothing

// Creates or replaces `name` in the working directory and connects the results
// channel to it (the file it held first is completed and closed; error 38 when
// that fails). Stops the run with error 9 (permission) or 30 (other failure).
void create_results_file(RunIo& io, std::string_view name);

// True, after saying so on the console, when the existing file `results_name` of
// the working directory is the data file (the same file, also through a link or
// another spelling): creating the results would empty the user's data, so the
// caller asks again instead.
bool refuse_data_file_as_results(RunIo& io, std::string_view results_name);

// ---------------------------------------------------------------- free-format output

using FreeItem = std::variant<std::string_view, std::int32_t, float>;

// The records of one free-format write statement (80-character records, leading
// blank, integers in 12 columns, reals in 15 columns).
std::vector<std::string> free_format(std::span<const FreeItem> items);
std::string free_format_real(float value);        // the 15 columns of one real
std::string free_format_integer(std::int32_t v);  // the 12 columns of one integer

void list_write(OutputChannel& channel, std::initializer_list<FreeItem> items);
void list_write(OutputChannel& channel, std::span<const FreeItem> items);

// ---------------------------------------------------------------- fixed-layout output

// One step of a parsed layout text. Counts and widths of -1 with a `variable`
// name are taken from the caller's variables when the statement reaches them.
struct LayoutStep {
  enum class Kind : std::uint8_t { text, integer, real, skip, slash, group_begin, group_end };
  Kind kind = Kind::text;
  std::int32_t repeat = 1;        // repeat count (of a field or of a group)
  std::int32_t width = -1;        // field width; -1 for A without width
  std::int32_t decimals = 0;      // d of Fw.d
  std::string repeat_variable;    // name in angle brackets standing for `repeat`
  std::string width_variable;     // name in angle brackets standing for `width`
  std::int32_t partner = -1;      // index of the matching group_begin / group_end
};

struct Layout {
  std::string text;                  // the layout text as written
  std::vector<LayoutStep> steps;     // parsed once
  std::int32_t reversion_step = 0;   // where processing resumes when items remain
};

// Parses a layout text such as "(A7,I5,A12,I4)" or "(<site_count>(F8.3,TR1))".
// A text that is not a valid layout is a fault of the program: std::invalid_argument.
Layout parse_layout(std::string_view text);

using FixedItem = std::variant<std::string_view, std::int32_t, float, double>;

struct LayoutVariable {
  std::string_view name;   // as written between the angle brackets
  std::int32_t value;
};

// The records of one fixed-layout write statement (`records` is overwritten, its
// buffers reused). A count or width taken from a variable below 1 stops the run
// (error 68). An item that does not suit its field (a number for A, a text for I
// or F, a real for I), a variable missing from `variables`, or a layout that takes
// no item while items remain is a fault of the program: std::invalid_argument.
// F fields take float, double and 32-bit integer items.
void format_fixed(const Layout& layout, std::span<const FixedItem> items,
                  std::span<const LayoutVariable> variables, std::vector<std::string>& records);

void fixed_write(OutputChannel& channel, const Layout& layout, std::initializer_list<FixedItem> items,
                 std::initializer_list<LayoutVariable> variables = {});
void fixed_write(OutputChannel& channel, const Layout& layout, std::span<const FixedItem> items,
                 std::span<const LayoutVariable> variables = {});

// Field editing, appended to `out`.
void edit_text(std::string& out, std::string_view value, std::int32_t width);  // width -1: whole text
void edit_integer(std::string& out, std::int64_t value, std::int32_t width);
// An integer in as many digits as it needs (with its minus sign), for numbers
// inside the text of a message.
void edit_whole_number(std::string& out, std::int64_t value);
// Fw.d of the exact binary value, halves away from zero; a negative value whose
// rounded digits are all zero keeps its minus sign ("-0.00"; an exact zero, -0.0
// included, has none); NaN, Infinity
// and -Infinity right-justified (asterisks when w is too narrow).
void edit_real(std::string& out, double value, std::int32_t width, std::int32_t decimals);

// ---------------------------------------------------------------- free-format input

struct TextTarget {
  std::string* text;     // receives a text of exactly `length` characters
  std::size_t length;
};
using ListTarget = std::variant<TextTarget, std::int32_t*, float*, double*>;

// Free-format read of `targets` from lines supplied by `next_line` (false at end).
// Returns 0, -1 at the end of the input before all items are read, or the error
// number 59 for a value that is not valid for its item. Items not reached (slash)
// and null values keep their previous values.
int list_parse(const std::function<bool(std::string&)>& next_line, std::span<const ListTarget> targets);

// Free-format read from the console without status: stops the run (24 or 59).
void list_read(RunIo& io, std::span<const ListTarget> targets);
void list_read_integer(RunIo& io, std::int32_t& value);
void list_read_real(RunIo& io, float& value);
void list_read_text(RunIo& io, std::string& text, std::size_t length);

// ---------------------------------------------------------------- fixed-layout input

// "(A)" or "(Aw)" read of one console line into a text of `length` characters
// (the first `columns` characters of the line, stored left-justified, blank-padded).
// With status: 0, or -1 at the end of console input.
int read_text_answer(RunIo& io, std::size_t columns, std::size_t length, std::string& text);
// The same without status: stops the run at the end of console input (24).
void read_text_answer_or_stop(RunIo& io, std::size_t columns, std::size_t length, std::string& text);

// "(Iw)" read of one console line without status: blanks ignored, all blanks give
// 0; other characters stop the run (64); the end of input stops it (24).
std::int32_t read_integer_answer(RunIo& io, std::int32_t width);

// Converts an "(Iw)" field with status: 0 or 64.
int convert_integer_field(std::string_view field, std::int32_t& value);

// ---------------------------------------------------------------- internal reads

// "(I2)" of two characters: unsigned decimal, blanks count as nothing.
std::int32_t read_i2(std::string_view two);

// One free-format real from a text (a data value of up to 50 characters), with
// status: 0 when a value was read or a slash ended the text first (value then
// unchanged), -1 when the text holds no value, a positive error number when the
// first value is not a valid number. Allocation-free; fast.
int read_real_from_text(std::string_view text, float& value);

}  // namespace tavaspir::records
