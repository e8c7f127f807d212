// The real clock of the platform, the fixed clock of scripted runs and the
// identity of files.
#include "services/platform.h"

#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <utility>

namespace tavaspir {

namespace {

// "hhmmss.mmm" of the local time of day.
std::string local_time_of_day() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  const int fields[] = {local.tm_hour, local.tm_min, local.tm_sec};
  std::string text;
  text.reserve(10);
  for (int field : fields) {
    text += static_cast<char>('0' + field / 10 % 10);
    text += static_cast<char>('0' + field % 10);
  }
  text += '.';
  const int ms = static_cast<int>(millis < 0 ? millis + 1000 : millis);
  text += static_cast<char>('0' + ms / 100);
  text += static_cast<char>('0' + ms / 10 % 10);
  text += static_cast<char>('0' + ms % 10);
  return text;
}

}  // namespace

Clock system_clock() {
  // The start of the program: the first time the real clock is built (main does
  // this before anything else).
  static const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  Clock clock;
  clock.time_of_day = local_time_of_day;
  clock.seconds_since_epoch = [] {
    return static_cast<std::int64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
  };
  clock.millis_since_start = [] {
    return static_cast<std::int64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  };
  return clock;
}

Clock fixed_clock(std::string time_of_day, std::int64_t seconds_since_epoch, std::int64_t millis_since_start) {
  Clock clock;
  clock.time_of_day = [text = std::move(time_of_day)] { return text; };
  clock.seconds_since_epoch = [seconds_since_epoch] { return seconds_since_epoch; };
  clock.millis_since_start = [millis_since_start] { return millis_since_start; };
  return clock;
}

bool same_file(const std::filesystem::path& first, const std::filesystem::path& second) {
  struct stat first_status {};
  struct stat second_status {};
  if (::stat(first.c_str(), &first_status) != 0 || ::stat(second.c_str(), &second_status) != 0) return false;
  return first_status.st_dev == second_status.st_dev && first_status.st_ino == second_status.st_ino;
}

}  // namespace tavaspir
