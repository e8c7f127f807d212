// Runs of the real binary whose results or console output cannot be written: a
// results file that is a link to /dev/full (every analysis), standard output on
// /dev/full, and a small filesystem that fills up during the run. Each ends with
// the write-error stop: one line on standard error naming the file and the
// system's reason, exit status 38, and what was written before the failure kept.
#include <gtest/gtest.h>

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace tavaspir::testing {
namespace {

namespace fs = std::filesystem;

constexpr int write_error_status = 38;

std::string write_error(const std::string& channel) {
  return "Input-output error 38: error during write, " + channel + ": No space left on device\n";
}

// Six species at three sites: every analysis writes results, and the abundance
// fit ("bro", one run of five replicates) fits every site.
const std::string six_species = "six species\n10 8 4\n5 4 3\n3 1 2\n2 1 1\n1 1 1\n1 2 1\n";

const std::string pause = " Press Enter to continue\n";

TEST(WriteFailureRun, ResultsFileOnAFullDevice) {
  // The results of these small runs fit the file's buffer, so the loss shows when
  // the file is completed at the end: the dialogue runs to its pause, then the stop.
  struct Case {
    const char* id;
    const char* answers;       // after the file name and the orientation
    const char* results_file;  // the file that is a link to /dev/full
  };
  const Case cases[] = {
      {"r", "r\n\n", "Output.txt"},
      {"v", "v\ns\n\n", "Output.txt"},
      {"c", "c\n\n", "Output.txt"},
      {"s", "s\n\n\n", "Output.txt"},
      {"o", "o\n\n", "Output.txt"},
      {"a", "a\nx\nno\nno\n1\n0.95\n3\nbro\n5\n0.1\n0.9\n\n", "Assemblagex.txt"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.write("data.txt", six_species);
    fs::create_symlink("/dev/full", dir.path / c.results_file);
    const RunResult run = run_binary(dir, std::string("data.txt\nr\n") + c.answers);
    EXPECT_EQ(run.exit_status, write_error_status) << c.id;
    EXPECT_EQ(run.err, write_error(std::string("file ") + c.results_file)) << c.id;
    EXPECT_TRUE(run.out.ends_with(pause)) << c.id << ": " << run.out;
    EXPECT_TRUE(fs::is_symlink(dir.path / c.results_file)) << c.id;
  }
}

TEST(WriteFailureRun, ConsoleOnAFullDevice) {
  // The first question cannot be shown: the run stops there, before the results
  // file is created, and the message still reaches standard error.
  for (const char* input : {"data.txt\nr\nr\n\n", ""}) {
    ScratchDir dir;
    dir.write("data.txt", six_species);
    const RunResult run = run_binary(dir, input, ".", "/dev/full");
    EXPECT_EQ(run.exit_status, write_error_status) << input;
    EXPECT_EQ(run.err, write_error("on the console")) << input;
    EXPECT_FALSE(dir.exists("Output.txt")) << input;
  }
}

// A tmpfs of one page mounted on a folder for one run, unmounted afterwards.
struct SmallFilesystem {
  fs::path path;
  bool mounted = false;
  std::string why_not;  // the reason when it could not be mounted

  explicit SmallFilesystem(fs::path where) : path(std::move(where)) {
    fs::create_directory(path);
    if (::mount("tavaspir-test", path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "size=4k") == 0) {
      mounted = true;
    } else {
      why_not = std::strerror(errno);
    }
  }
  ~SmallFilesystem() {
    if (mounted) ::umount2(path.c_str(), MNT_DETACH);
  }
  SmallFilesystem(const SmallFilesystem&) = delete;
  SmallFilesystem& operator=(const SmallFilesystem&) = delete;
};

// Six species at 300 sites: a rarefaction writes about 29 KB of results and 6 KB
// of console lines, both more than the small filesystem holds.
std::string three_hundred_sites() {
  std::string text = "six species at 300 sites\n";
  std::uint32_t state = 2026;
  for (int species = 0; species < 6; ++species) {
    for (int site = 0; site < 300; ++site) {
      state = state * 69069u + 1u;
      text += std::to_string(state >> 27) + (site < 299 ? " " : "\n");
    }
  }
  return text;
}

TEST(WriteFailureRun, FilesystemThatFillsUp) {
  // The rarefaction (no random draws, so the same results every time) once in a
  // roomy folder, then with the results file, or standard output, on a filesystem
  // of 4 KB. What reached the full filesystem is the start of what the roomy run
  // wrote, cut where the space ended; the other file is complete.
  const std::string data = three_hundred_sites();
  const std::string input = "../data.txt\nr\nr\n\n";
  ScratchDir roomy;
  roomy.write("data.txt", data);
  fs::create_directory(roomy.path / "work");
  const RunResult reference = run_binary(roomy, input, "work", ".stdout");
  ASSERT_EQ(reference.exit_status, 0) << reference.err;
  const std::string results = roomy.read("work/Output.txt");
  ASSERT_GT(results.size(), 4096u);
  ASSERT_GT(reference.out.size(), 4096u);

  {
    ScratchDir dir;
    dir.write("data.txt", data);
    SmallFilesystem full(dir.path / "work");
    if (!full.mounted) GTEST_SKIP() << "no small filesystem can be mounted here: " << full.why_not;
    const RunResult run = run_binary(dir, input, "work", ".stdout");
    EXPECT_EQ(run.exit_status, write_error_status);
    EXPECT_EQ(run.err, write_error("file Output.txt"));
    const std::string kept = dir.read("work/Output.txt");
    EXPECT_FALSE(kept.empty());
    EXPECT_LT(kept.size(), results.size());
    EXPECT_EQ(kept, results.substr(0, kept.size()));
    // The stop came during the analysis: no report and no pause.
    EXPECT_TRUE(reference.out.starts_with(run.out));
    EXPECT_EQ(run.out.find("Runtime of program"), std::string::npos) << run.out;
  }
  {
    ScratchDir dir;
    dir.write("data.txt", data);
    fs::create_directory(dir.path / "work");
    SmallFilesystem full(dir.path / "console");
    if (!full.mounted) GTEST_SKIP() << "no small filesystem can be mounted here: " << full.why_not;
    const RunResult run = run_binary(dir, input, "work", "console/transcript.txt");
    EXPECT_EQ(run.exit_status, write_error_status);
    EXPECT_EQ(run.err, write_error("on the console"));
    EXPECT_FALSE(run.out.empty());
    EXPECT_LT(run.out.size(), reference.out.size());
    EXPECT_EQ(run.out, reference.out.substr(0, run.out.size()));
    EXPECT_EQ(dir.read("work/Output.txt"), results);  // completed and closed at the stop
  }
}

}  // namespace
}  // namespace tavaspir::testing
