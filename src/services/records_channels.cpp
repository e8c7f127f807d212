// Channels and file operations of the records engine: writing records with their
// line ends, reading console lines, the data file held in memory, and the results
// file that the run creates in its working directory.
#include <cerrno>
#include <cstring>
#include <istream>
#include <ostream>

#include "services/records.h"
#include "services/run_stop.h"

namespace tavaspir::records {

namespace {

constexpr std::size_t file_name_columns = 256;  // characters of a typed name that count

bool is_blank(char c) { return c == ' '; }

std::string_view trim_blanks(std::string_view text) {
  std::size_t first = 0;
  while (first < text.size() && is_blank(text[first])) ++first;
  std::size_t last = text.size();
  while (last > first && is_blank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

// Reads the whole file with as few reads as the stream allows.
bool read_whole_file(const std::filesystem::path& path, std::string& contents) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  contents.clear();
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size > 0) {
    in.seekg(0, std::ios::beg);
    contents.resize(static_cast<std::size_t>(size));
    in.read(contents.data(), size);
    contents.resize(static_cast<std::size_t>(in.gcount()));
  }
  // Whatever the size did not tell (a file that grew, or a pipe without a size).
  in.clear();
  char buffer[1 << 16];
  for (;;) {
    in.read(buffer, sizeof buffer);
    const std::streamsize got = in.gcount();
    if (got <= 0) break;
    contents.append(buffer, static_cast<std::size_t>(got));
  }
  return !in.bad();
}

RunStop write_failure(const OutputChannel& channel, int cause) {
  // A stream can fail without a system call behind it; its reason is then the
  // generic one.
  return io_stop(io_error::write_failure, channel.name, std::strerror(cause != 0 ? cause : EIO));
}

std::optional<RunStop> flush_channel(OutputChannel& channel) {
  if (channel.stream == nullptr) return std::nullopt;
  // A stream that failed before keeps failing; its stop has been made already.
  if (channel.stream->fail()) return write_failure(channel, 0);
  errno = 0;
  channel.stream->flush();
  if (channel.stream->fail()) return write_failure(channel, errno);
  return std::nullopt;
}

std::optional<RunStop> close_results_file(OutputChannel& results) {
  std::optional<RunStop> failure;
  if (results.file) {
    failure = flush_channel(results);
    errno = 0;
    results.file->close();  // also when the flush failed: the descriptor is released
    if (!failure && results.file->fail()) failure = write_failure(results, errno);
    results.file.reset();
  }
  results.stream = nullptr;
  return failure;
}

// Reads the reason first, before anything else can set it.
[[noreturn, gnu::cold, gnu::noinline]] void stop_on_failed_write(const OutputChannel& channel) {
  const int cause = errno;
  throw write_failure(channel, cause);
}

}  // namespace

void write_record(OutputChannel& channel, std::string_view record) {
  if (channel.stream == nullptr) return;
  std::ostream& out = *channel.stream;
  out.write(record.data(), static_cast<std::streamsize>(record.size()));
  if (channel.crlf) {
    out.write("\r\n", 2);
  } else {
    out.put('\n');
  }
  // A failed flush leaves the stream failed like a failed write, so the one check
  // below sees both.
  if (channel.flush_each_record) out.flush();
  // Once per record: a failed write leaves the stream failed, and a failed stream
  // writes nothing more, so the system's reason is still the last one set.
  if (out.fail()) [[unlikely]] stop_on_failed_write(channel);
}

void write_records(OutputChannel& channel, const std::vector<std::string>& records) {
  for (const std::string& record : records) write_record(channel, record);
}

RunIo make_run_io(const Platform& platform) {
  RunIo io;
  io.platform = platform;
  io.console.stream = platform.console_out;
  io.console.name = "console";
  io.console.crlf = false;
  io.console.flush_each_record = platform.console_is_terminal;
  io.results.crlf = true;
  return io;
}

std::optional<RunStop> close_all(RunIo& io) {
  std::optional<RunStop> failure = flush_channel(io.console);
  std::optional<RunStop> results_failure = close_results_file(io.results);
  if (!failure) failure = std::move(results_failure);
  close_file(io.data_file);
  return failure;
}

bool read_console_line(RunIo& io, std::string& line) {
  // Everything written so far is shown before the program waits for an answer.
  if (std::optional<RunStop> failure = flush_channel(io.console)) throw *failure;
  line.clear();
  if (io.platform.console_in == nullptr) return false;
  if (!std::getline(*io.platform.console_in, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

// ---------------------------------------------------------------- file operations

int open_input_file(InputFile& file, std::string_view typed_name, const std::filesystem::path& dir) {
  close_file(file);
  const std::string_view name = trim_blanks(typed_name.substr(0, std::min(typed_name.size(), file_name_columns)));
  if (name.empty()) return io_error::open_failure;
  std::filesystem::path path{std::string(name)};
  if (path.is_relative()) path = dir / path;
  std::string contents;
  if (!read_whole_file(path, contents)) return io_error::open_failure;
  file.name = std::string(name);
  file.contents = std::move(contents);
  file.position = 0;
  file.last_line_start = 0;
  file.open = true;
  return 0;
}

int read_file_line(InputFile& file, std::string_view& line) {
  line = {};
  if (!file.open) return io_error::open_failure;
  const std::string_view all(file.contents);
  file.last_line_start = file.position;
  if (file.position >= all.size()) return -1;
  std::size_t end = all.find('\n', file.position);
  std::size_t next = end + 1;
  if (end == std::string_view::npos) end = next = all.size();
  std::size_t stop = end;
  if (stop > file.position && all[stop - 1] == '\r') --stop;  // CR LF line end
  line = all.substr(file.position, stop - file.position);
  file.position = next;
  return 0;
}

void backspace_file(InputFile& file) {
  if (!file.open) return;
  file.position = file.last_line_start;
}

void rewind_file(InputFile& file) {
  if (!file.open) return;
  file.position = 0;
  file.last_line_start = 0;
}

void close_file(InputFile& file) {
  if (!file.open) return;
  file.open = false;
  file.contents.clear();
  file.contents.shrink_to_fit();
  file.position = 0;
  file.last_line_start = 0;
}

void create_results_file(RunIo& io, std::string_view name) {
  OutputChannel& results = io.results;
  if (std::optional<RunStop> failure = close_results_file(results)) throw *failure;
  results.name = std::string(name);
  results.crlf = true;
  const std::filesystem::path path = io.platform.working_dir / std::filesystem::path(std::string(name));
  errno = 0;
  auto file = std::make_unique<std::ofstream>(path, std::ios::binary | std::ios::out | std::ios::trunc);
  if (!file->is_open()) {
    const int cause = errno;
    io_error_stop(cause == EACCES || cause == EPERM || cause == EROFS ? io_error::permission_denied
                                                                      : io_error::open_failure,
                  name);
  }
  results.file = std::move(file);
  results.stream = results.file.get();
}

bool refuse_data_file_as_results(RunIo& io, std::string_view results_name) {
  const std::filesystem::path& dir = io.platform.working_dir;
  if (!same_file(dir / io.data_file.name, dir / std::string(results_name))) return false;
  write_record(io.console, " The data file cannot be " + std::string(results_name) +
                               ": the results would replace it. Rename it.");
  return true;
}

}  // namespace tavaspir::records
