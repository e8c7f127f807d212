// The real binary with its console on a terminal (a pseudo-terminal): the
// progress lines of a long analysis reach the user while it runs, one by one,
// and not in bursts of a few hundred lines when the console's buffer fills.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "cooccurrence/null_model_reference.h"
#include "support/test_support.h"

namespace tavaspir::testing {
namespace {

// Nine species (rows) at nine sites, nested but for one checkerboard: the
// variance test's sequential swaps find few moves, so each of its 1000
// replicates takes a while and the run lasts many seconds.
const std::string nested_data =
    "nested with one checkerboard\n"
    "1 1 1 1 1 1 1 1 1\n"
    "1 1 1 1 1 1 1 1 0\n"
    "1 1 1 1 1 1 1 0 0\n"
    "1 1 1 1 1 1 0 0 0\n"
    "1 1 1 1 1 0 0 0 0\n"
    "1 1 1 0 0 1 0 0 0\n"
    "1 1 1 0 0 0 0 0 0\n"
    "1 1 0 0 0 0 0 0 0\n"
    "1 0 0 0 0 0 0 0 0\n";

// The program as a child process whose standard input, output and error are the
// slave side of a pseudo-terminal; killed and reaped when the test ends.
struct ChildOnTerminal {
  int master = -1;    // the terminal side the test reads and writes
  pid_t child = -1;   // the running program, -1 once reaped
  std::string error;  // why it could not be started, when it could not

  explicit ChildOnTerminal(const std::string& working_dir) {
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
      error = std::string("no pseudo-terminal: ") + std::strerror(errno);
      return;
    }
    // Without echo, everything read from the terminal is what the program wrote.
    termios mode{};
    if (::tcgetattr(slave, &mode) == 0) {
      mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      ::tcsetattr(slave, TCSANOW, &mode);
    }
    const std::string binary = TAVASPIR_BINARY;
    child = ::fork();
    if (child == 0) {
      ::close(master);
      if (::login_tty(slave) != 0 || ::chdir(working_dir.c_str()) != 0) ::_exit(127);
      ::execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(slave);
    if (child < 0) error = std::string("no process: ") + std::strerror(errno);
  }
  ~ChildOnTerminal() {
    if (child > 0) {
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
    }
    if (master >= 0) ::close(master);
  }
  ChildOnTerminal(const ChildOnTerminal&) = delete;
  ChildOnTerminal& operator=(const ChildOnTerminal&) = delete;

  // True while the program has not exited; an exited one is reaped here.
  bool running() {
    if (child <= 0) return false;
    if (::waitpid(child, nullptr, WNOHANG) == 0) return true;
    child = -1;
    return false;
  }
};

// The progress line of replicate `r` as the terminal shows it, LF turned into CR LF.
std::string simulation_line(int r) { return reference::simulation_line(r) + "\r\n"; }

// The end of what the terminal showed, for a failure message of a few lines.
std::string last_lines(const std::string& shown) {
  constexpr std::size_t tail = 400;
  return shown.size() <= tail ? shown : "..." + shown.substr(shown.size() - tail);
}

TEST(TerminalRun, ProgressLinesShowWhileTheAnalysisRuns) {
  ScratchDir dir;
  dir.write("nested.txt", nested_data);
  ChildOnTerminal run(dir.path.string());
  if (!run.error.empty()) GTEST_SKIP() << run.error;

  // The terminal holds the typed lines until the program asks for them.
  const std::string answers = "nested.txt\nr\nv\ns\n";
  ASSERT_EQ(::write(run.master, answers.data(), answers.size()), static_cast<ssize_t>(answers.size()));

  // Read until the first three progress lines are there; a console that holds its
  // records back fails at the deadline instead of hanging the test.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::string shown;
  while (shown.find(simulation_line(3)) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    ASSERT_GT(left.count(), 0) << "no third progress line in 60 s; shown:\n" << last_lines(shown);
    pollfd ready{run.master, POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR) continue;
    ASSERT_GE(polled, 0) << std::strerror(errno);
    if (polled == 0) continue;  // the deadline, checked above
    char chunk[1 << 16];
    const ssize_t got = ::read(run.master, chunk, sizeof chunk);
    ASSERT_GT(got, 0) << "the terminal closed; shown:\n" << last_lines(shown);
    shown.append(chunk, static_cast<std::size_t>(got));
  }
  // Shown one by one, the first lines arrive long before the fiftieth is written;
  // a buffered console passes on some three hundred lines at once.
  EXPECT_EQ(shown.find(simulation_line(50)), std::string::npos) << last_lines(shown);
  EXPECT_NE(shown.find(simulation_line(1)), std::string::npos) << last_lines(shown);
  EXPECT_TRUE(run.running()) << "the run ended before its progress was shown:\n" << last_lines(shown);
}

}  // namespace
}  // namespace tavaspir::testing
