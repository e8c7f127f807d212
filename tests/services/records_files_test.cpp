// Channels and file operations: the data file held in memory, the results file,
// console reads that show pending output first, and the end of the run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <streambuf>
#include <string>

#include "services/records.h"
#include "services/run_stop.h"

namespace tavaspir::records {
namespace {

namespace fs = std::filesystem;

// A fresh directory for one test, removed afterwards.
struct TempDir {
  fs::path path;
  TempDir() {
    static int counter = 0;
    path = fs::temp_directory_path() / ("tavaspir-records-" + std::to_string(::getpid()) + "-" +
                                        std::to_string(counter++));
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() {
    std::error_code error;
    fs::permissions(path, fs::perms::owner_all, error);
    fs::remove_all(path, error);
  }
  void write(const std::string& name, const std::string& contents) const {
    std::ofstream out(path / name, std::ios::binary);
    out << contents;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(path / name, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
  }
};

std::vector<std::string> all_lines(InputFile& file) {
  std::vector<std::string> lines;
  std::string_view line;
  while (read_file_line(file, line) == 0) lines.emplace_back(line);
  return lines;
}

TEST(InputFile, OpenNames) {
  TempDir dir;
  dir.write("data.txt", "comment\n1 2\n");
  const fs::path other = dir.path / "sub";
  fs::create_directories(other);
  struct Case {
    const char* id;
    std::string typed;
    bool opens;
  };
  const Case cases[] = {
      {"plain", "data.txt", true},
      {"leading and trailing blanks", "   data.txt   ", true},
      {"absolute", (dir.path / "data.txt").string(), true},
      {"name within 256 columns", "data.txt" + std::string(248, ' ') + "ignored", true},
      {"name cut at 256 columns", std::string(250, ' ') + "data.txt", false},
      {"empty", "", false},
      {"blank", "      ", false},
      {"missing", "nothing.txt", false},
      {"directory", "sub", false},
  };
  for (const Case& c : cases) {
    InputFile file;
    const int status = open_input_file(file, c.typed, dir.path);
    EXPECT_EQ(status == 0, c.opens) << c.id;
    EXPECT_EQ(file.open, c.opens) << c.id;
    if (c.opens) {
      EXPECT_EQ(all_lines(file), (std::vector<std::string>{"comment", "1 2"})) << c.id;
    }
  }
}

TEST(InputFile, FailedOpenLeavesNothingOpen) {
  TempDir dir;
  dir.write("data.txt", "a\n");
  InputFile file;
  ASSERT_EQ(open_input_file(file, "data.txt", dir.path), 0);
  EXPECT_NE(open_input_file(file, "missing.txt", dir.path), 0);
  EXPECT_FALSE(file.open);
  std::string_view line;
  EXPECT_GT(read_file_line(file, line), 0);
}

TEST(InputFile, LinesAndLineEnds) {
  struct Case {
    const char* id;
    std::string contents;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"LF", "a\nb\n", {"a", "b"}},
      {"CR LF", "a\r\nb\r\n", {"a", "b"}},
      {"no final line end", "a\nb", {"a", "b"}},
      {"empty lines kept", "a\n\n\nb\n", {"a", "", "", "b"}},
      {"blank line", "  \n", {"  "}},
      {"lone CR inside", "a\rb\n", {"a\rb"}},
      {"empty file", "", {}},
      {"only a line end", "\n", {""}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    dir.write("f.txt", c.contents);
    InputFile file;
    ASSERT_EQ(open_input_file(file, "f.txt", dir.path), 0) << c.id;
    EXPECT_EQ(all_lines(file), c.lines) << c.id;
    std::string_view line;
    EXPECT_LT(read_file_line(file, line), 0) << c.id << ": the end again";
  }
}

TEST(InputFile, StepBackRewindClose) {
  TempDir dir;
  dir.write("d.txt", "comment\r\nfirst\r\nsecond\r\n");
  InputFile file;
  ASSERT_EQ(open_input_file(file, "d.txt", dir.path), 0);
  std::string_view line;
  ASSERT_EQ(read_file_line(file, line), 0);
  ASSERT_EQ(read_file_line(file, line), 0);
  EXPECT_EQ(line, "first");
  backspace_file(file);
  ASSERT_EQ(read_file_line(file, line), 0);
  EXPECT_EQ(line, "first");
  ASSERT_EQ(read_file_line(file, line), 0);
  EXPECT_EQ(line, "second");
  EXPECT_EQ(read_file_line(file, line), -1);
  backspace_file(file);  // after the end the next read meets the end again
  EXPECT_EQ(read_file_line(file, line), -1);
  rewind_file(file);
  ASSERT_EQ(read_file_line(file, line), 0);
  EXPECT_EQ(line, "comment");
  close_file(file);
  EXPECT_FALSE(file.open);
  EXPECT_GT(read_file_line(file, line), 0);
  close_file(file);      // closing a closed file does nothing
  backspace_file(file);  // nor does stepping back
  rewind_file(file);
  EXPECT_GT(read_file_line(file, line), 0);
  EXPECT_TRUE(fs::exists(dir.path / "d.txt"));
}

struct RunFixture {
  std::istringstream in;
  std::ostringstream out;
  std::ostringstream err;
  RunIo io;
  RunFixture(const fs::path& dir, const std::string& input) : in(input) {
    Platform platform;
    platform.console_in = &in;
    platform.console_out = &out;
    platform.console_err = &err;
    platform.clock = fixed_clock("120000.000", 0, 0);
    platform.working_dir = dir;
    io = make_run_io(platform);
  }
};

int stop_status(const std::function<void()>& action, std::string* message = nullptr) {
  try {
    action();
  } catch (const RunStop& stop) {
    if (message != nullptr) *message = stop.message;
    return stop.exit_status;
  }
  return 0;
}

// A device that takes `room` bytes and then reports a full disk. Like a file, it
// holds what is written in a buffer of `buffer_size` bytes and passes it on when
// the buffer is full or the stream is flushed.
struct FullDevice : std::streambuf {
  std::string stored;   // what reached the device
  std::string pending;  // written, not yet passed on
  std::size_t room;
  std::size_t buffer_size;
  FullDevice(std::size_t room_bytes, std::size_t buffer_bytes) : room(room_bytes), buffer_size(buffer_bytes) {}
  bool pass_on() {
    const std::size_t fit = std::min(pending.size(), room - stored.size());
    stored.append(pending, 0, fit);
    pending.erase(0, fit);
    if (pending.empty()) return true;
    errno = ENOSPC;
    return false;
  }
  std::streamsize xsputn(const char* text, std::streamsize n) override {
    pending.append(text, static_cast<std::size_t>(n));
    if (pending.size() >= buffer_size && !pass_on()) return 0;
    return n;
  }
  int overflow(int c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char one = traits_type::to_char_type(c);
    return xsputn(&one, 1) == 1 ? c : traits_type::eof();
  }
  int sync() override { return pass_on() ? 0 : -1; }
};

TEST(WriteFailure, StopsAtTheRecordThatFailsAndKeepsTheRecordsBefore) {
  struct Case {
    const char* id;
    const char* name;
    bool crlf;
    const char* kept;     // on the device when the stop comes
    const char* channel;  // as the message names it
  };
  // Records of 4 characters and their line end, each write passed on at once, to a
  // device of 12 bytes: the third record does not fit.
  const Case cases[] = {
      {"console", "console", false, "rec1\nrec2\n", "on the console"},
      {"results file", "Output.txt", true, "rec1\r\nrec2\r\n", "file Output.txt"},
  };
  for (const Case& c : cases) {
    FullDevice device(12, 1);
    std::ostream stream(&device);
    OutputChannel channel{&stream, nullptr, c.name, c.crlf};
    write_record(channel, "rec1");
    write_record(channel, "rec2");
    std::string message;
    EXPECT_EQ(stop_status([&] { write_record(channel, "rec3"); }, &message), 38) << c.id;
    EXPECT_EQ(message, std::string("Input-output error 38: error during write, ") + c.channel +
                           ": No space left on device")
        << c.id;
    EXPECT_TRUE(device.stored.starts_with(c.kept)) << c.id << ": " << device.stored;
  }
}

TEST(WriteFailure, FlushPointsAreChecked) {
  // The console is flushed before each read and at the end; a device that is full
  // then stops the read, and the end reports it without throwing, after closing
  // the results file all the same.
  TempDir dir;
  FullDevice device(4, 1000);
  std::ostream console_out(&device);
  std::istringstream in("answer\n");
  Platform platform;
  platform.console_in = &in;
  platform.console_out = &console_out;
  platform.working_dir = dir.path;
  RunIo io = make_run_io(platform);
  list_write(io.console, {std::string_view("Question?")});
  std::string line;
  std::string message;
  EXPECT_EQ(stop_status([&] { read_console_line(io, line); }, &message), 38);
  EXPECT_NE(message.find("on the console: No space left on device"), std::string::npos) << message;
  EXPECT_EQ(device.stored, " Que");

  create_results_file(io, "Output.txt");
  write_record(io.results, "kept");
  const std::optional<RunStop> failure = close_all(io);
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->exit_status, 38);
  EXPECT_NE(failure->message.find("on the console"), std::string::npos) << failure->message;
  EXPECT_EQ(dir.read("Output.txt"), "kept\r\n");
  EXPECT_EQ(io.results.stream, nullptr);
}

TEST(WriteFailure, ResultsFileOnAFullDeviceFailsWhenCompleted) {
  // Records that fit the file's buffer reach the device when the file is completed:
  // at the end of the run, and when the channel moves on to another file.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  TempDir dir;
  fs::create_symlink("/dev/full", dir.path / "Output.txt");
  RunFixture run(dir.path, "");
  create_results_file(run.io, "Output.txt");
  write_record(run.io.results, "line");
  std::string message;
  EXPECT_EQ(stop_status([&] { create_results_file(run.io, "Assemblage1.txt"); }, &message), 38);
  EXPECT_EQ(message, "Input-output error 38: error during write, file Output.txt: No space left on device");

  RunFixture second(dir.path, "");
  create_results_file(second.io, "Output.txt");
  write_record(second.io.results, "line");
  const std::optional<RunStop> failure = close_all(second.io);
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->message, message);
  EXPECT_FALSE(close_all(second.io).has_value());  // closed: nothing left to fail
}

TEST(ResultsFile, CreateReplaceReconnect) {
  TempDir dir;
  dir.write("Output.txt", "old contents that must go\r\n");
  RunFixture run(dir.path, "");
  create_results_file(run.io, "Output.txt");
  EXPECT_EQ(dir.read("Output.txt"), "");
  list_write(run.io.results, {std::string_view("first")});
  create_results_file(run.io, "Assemblage1.txt");  // completes and closes Output.txt
  EXPECT_EQ(dir.read("Output.txt"), " first\r\n");
  static const Layout layout = parse_layout("(A,I3)");
  fixed_write(run.io.results, layout, {std::string_view("n"), 7});
  close_all(run.io);
  EXPECT_EQ(dir.read("Assemblage1.txt"), "n  7\r\n");
  EXPECT_EQ(run.io.results.stream, nullptr);
  close_all(run.io);  // a second close does nothing
}

TEST(ResultsFile, CreationFailures) {
  TempDir dir;
  RunFixture run(dir.path, "");
  std::string message;
  EXPECT_EQ(stop_status([&] { create_results_file(run.io, "no/such/dir/Output.txt"); }, &message), 30);
  EXPECT_NE(message.find("30"), std::string::npos) << message;
  EXPECT_NE(message.find("no/such/dir/Output.txt"), std::string::npos) << message;
  EXPECT_EQ(stop_status([&] { create_results_file(run.io, ""); }), 30);
}

TEST(ResultsFile, PermissionDenied) {
  // A directory without write permission; a privileged user writes anyway, and
  // then /sys serves, where nobody may create files.
  TempDir dir;
  const fs::path locked = dir.path / "locked";
  fs::create_directories(locked);
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  fs::path where = locked;
  const int probe = ::open((locked / "probe").c_str(), O_CREAT | O_WRONLY, 0644);
  if (probe >= 0) {
    ::close(probe);
    const int sys_probe = ::open("/sys/tavaspir-probe", O_CREAT | O_WRONLY, 0644);
    if (sys_probe >= 0 || errno != EACCES) {
      if (sys_probe >= 0) ::close(sys_probe);
      GTEST_SKIP() << "no place without write permission";
    }
    where = "/sys";
  }
  RunFixture run(where, "");
  std::string message;
  EXPECT_EQ(stop_status([&] { create_results_file(run.io, "Output.txt"); }, &message), 9);
  EXPECT_NE(message.find("Output.txt"), std::string::npos) << message;
  fs::permissions(locked, fs::perms::owner_all);
}

// A console stream that counts how often it was flushed.
struct CountingBuffer : std::stringbuf {
  int flushes = 0;
  int sync() override {
    ++flushes;
    return std::stringbuf::sync();
  }
};

TEST(Console, ReadShowsPendingOutputFirst) {
  CountingBuffer buffer;
  std::ostream console_out(&buffer);
  std::istringstream in("answer\r\nlast");
  Platform platform;
  platform.console_in = &in;
  platform.console_out = &console_out;
  RunIo io = make_run_io(platform);
  list_write(io.console, {std::string_view("Question?")});
  EXPECT_EQ(buffer.flushes, 0);
  std::string line;
  ASSERT_TRUE(read_console_line(io, line));
  EXPECT_EQ(buffer.flushes, 1);
  EXPECT_EQ(line, "answer");
  ASSERT_TRUE(read_console_line(io, line));
  EXPECT_EQ(line, "last");
  EXPECT_FALSE(read_console_line(io, line));
  EXPECT_EQ(buffer.str(), " Question?\n");
}

TEST(Console, NoInputStreamIsTheEnd) {
  RunIo io = make_run_io(Platform{});
  std::string line;
  EXPECT_FALSE(read_console_line(io, line));
  list_write(io.console, {std::string_view("nowhere")});  // no console: nothing written, no fault
}

TEST(Console, OnATerminalEachRecordIsFlushed) {
  // Progress lines of a long analysis are shown as they are written when the
  // console is a terminal, one flush per record (each record of a statement too);
  // into a pipe or a file the console is flushed only before a read and at the
  // end. The results file is never flushed per record. The bytes are the same.
  struct Case {
    const char* id;
    bool terminal;           // what the platform says of standard output
    int flushes_per_record;  // console flushes each record brings
  };
  const Case cases[] = {{"terminal", true, 1}, {"pipe or file", false, 0}};
  static const Layout two_records = parse_layout("(A,I13/A)");
  for (const Case& c : cases) {
    TempDir dir;
    CountingBuffer buffer;
    std::ostream console_out(&buffer);
    Platform platform;
    platform.console_out = &console_out;
    platform.working_dir = dir.path;
    platform.console_is_terminal = c.terminal;
    RunIo io = make_run_io(platform);
    write_record(io.console, " Simulation:            1");
    EXPECT_EQ(buffer.flushes, c.flushes_per_record) << c.id;
    fixed_write(io.console, two_records, {std::string_view(" Simulation:"), 2, std::string_view(" done")});
    EXPECT_EQ(buffer.flushes, 3 * c.flushes_per_record) << c.id;

    create_results_file(io, "Output.txt");
    write_record(io.results, "line");
    list_write(io.results, {std::string_view("more")});
    EXPECT_EQ(dir.read("Output.txt"), "") << c.id;  // still in the file's buffer
    EXPECT_EQ(buffer.flushes, 3 * c.flushes_per_record) << c.id;

    EXPECT_FALSE(close_all(io).has_value()) << c.id;
    EXPECT_EQ(buffer.str(), " Simulation:            1\n Simulation:            2\n done\n") << c.id;
    EXPECT_EQ(dir.read("Output.txt"), "line\r\n more\r\n") << c.id;
  }
}

TEST(WriteFailure, FlushOfEachRecordIsChecked) {
  // A terminal console on a device of 8 bytes that takes what is written only when
  // flushed: the second record does not fit, and its flush stops the run there.
  // Buffered (not a terminal), the same records stay in the buffer until the end.
  for (const bool terminal : {true, false}) {
    FullDevice device(8, 1000);
    std::ostream console_out(&device);
    Platform platform;
    platform.console_out = &console_out;
    platform.console_is_terminal = terminal;
    RunIo io = make_run_io(platform);
    write_record(io.console, "rec1");
    EXPECT_EQ(device.stored, terminal ? "rec1\n" : "") << terminal;
    std::string message;
    EXPECT_EQ(stop_status([&] { write_record(io.console, "rec2"); }, &message), terminal ? 38 : 0) << terminal;
    if (terminal) {
      EXPECT_EQ(message, "Input-output error 38: error during write, on the console: No space left on device");
    }
    EXPECT_EQ(device.stored, terminal ? "rec1\nrec" : "") << terminal;
  }
}

TEST(CloseAll, CompletesEveryFile) {
  TempDir dir;
  dir.write("data.txt", "x\n");
  RunFixture run(dir.path, "");
  ASSERT_EQ(open_input_file(run.io.data_file, "data.txt", dir.path), 0);
  create_results_file(run.io, "Output.txt");
  write_record(run.io.results, "line");
  close_all(run.io);
  EXPECT_FALSE(run.io.data_file.open);
  EXPECT_EQ(dir.read("Output.txt"), "line\r\n");
}

}  // namespace
}  // namespace tavaspir::records
