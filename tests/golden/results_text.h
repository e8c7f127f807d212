// Helpers of the whole-run tests of the abundance analysis: reading a results file
// as lines and fields, and the mean model curve of one fit run worked out from the
// replicate columns as the finishing step treats them.
#pragma once
#include <cmath>
#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

namespace tavaspir::testing {

// Lines of a text without their line ends (LF or CR LF).
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The blank-separated fields of one line.
inline std::vector<std::string> fields_of(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  std::string field;
  while (in >> field) fields.push_back(field);
  return fields;
}

// The mean over `replicates` replicates of rows 1..species, each replicate (made by
// `next_replicate`, at least `species` rows) floored at 1 / density_limit and
// divided by its sum.
template <typename NextReplicate>
std::vector<double> mean_finished_curve(int species, int replicates, double density_limit,
                                        NextReplicate&& next_replicate) {
  const double floor = 1.0 / density_limit;
  std::vector<double> mean(static_cast<std::size_t>(species), 0.0);
  for (int r = 0; r < replicates; ++r) {
    std::vector<double> rows = next_replicate();
    rows.resize(static_cast<std::size_t>(species));
    double sum = 0.0;
    for (double& v : rows) {
      if (v < floor) v = floor;
      sum += v;
    }
    for (std::size_t j = 0; j < rows.size(); ++j) mean[j] += std::fabs(rows[j] / sum);
  }
  for (double& m : mean) m /= replicates;
  return mean;
}

}  // namespace tavaspir::testing
