// A plain reference of the twelve sequential breakage models for the tests: the
// congruential generator written out again and every model written straight from
// its definition, one after the other, with a full sort where the model
// re-sorts its column. Shared by the unit tests and the whole-run tests.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "services/math_functions.h"
#include "services/random.h"

namespace tavaspir::abundance::testing_reference {

// The congruential generator written out again: seed * 69069 + 1 modulo 2^32,
// (seed >> 8) * 2^-24. Counting its steps counts the draws of a replicate.
struct Lcg {
  std::uint32_t seed;
  double next() {
    seed = seed * 69069u + 1u;
    return static_cast<double>(seed >> 8) * (1.0 / 16777216.0);
  }
  double normal() {  // the service's deviate, on this generator's seed
    auto s = static_cast<std::int32_t>(seed);
    const double n = random::normal_deviate(s);
    seed = static_cast<std::uint32_t>(s);
    return n;
  }
};

// The models written out plainly from their definitions, one after the other:
// S opening draws, row 1, then per row b a draw u, the row, the re-sorting (a
// full sort into descending order), a draw u'' and the next piece k.
inline std::vector<double> reference_column(const std::string& code, int species, float zf, float xf, Lcg& g) {
  std::vector<double> a(static_cast<std::size_t>(species) + 1, 0.0);  // a[1..S]
  double last = 0.0;
  for (int i = 0; i < species; ++i) last = g.next();
  if (code == "par" && zf == 0.0f) zf = 0.01f;
  const double z = zf;
  const double x = xf;
  const bool splits = code == "sug" || code == "dpre" || code == "ddec" || code == "ranf" || code == "pow";
  const bool sorted = code == "par" || code == "over" || code == "stoz" || code == "ranf" || code == "ddec" ||
                      code == "sug" || code == "pow";
  const double c = z == 0.0 ? 1.0 : z;
  a[1] = 1.0;
  if (code == "geo") a[1] = z;
  if (code == "zm") a[1] = std::pow(1.0 + x, -z);
  if (code == "stoz") a[1] = 1.0 / std::pow(last + x, z);
  if (code == "par") a[1] = std::pow(last, z);
  if (code == "over") {
    const double u1 = g.next();
    const double u2 = g.next();
    a[1] = std::pow(std::fabs(u2 - u1), z);
  }
  int k = 1;
  for (int b = 2; b <= species; ++b) {
    const double u = g.next();
    if (code == "geo") {
      const double log_sum = static_cast<double>(static_cast<float>(std::log(z))) + (b - 1) * std::log(1.0 - z);
      a[b] = log_sum < -16.0 ? 0.0 : z * static_cast<double>(math::real_int_power(1.0f - zf, b - 1));
    }
    if (code == "zm") a[b] = std::pow(b + x, -z);
    if (code == "stoz") a[b] = 1.0 / std::pow(u + x, z);
    if (code == "par") a[b] = std::pow(u, z);
    if (code == "over") a[b] = std::pow(std::fabs(g.next() - u), z);
    if (code == "raas" || code == "rane") a[b] = std::pow(u, c) * a[b - 1];
    if (splits) {
      double f = u;
      if ((code == "dpre" || code == "ddec") && zf != 0.0f) f = z;
      if (code == "sug" && zf != 0.0f) {
        do {
          f = z + x * g.normal();
        } while (f < 0.5 || f > static_cast<double>(0.99999f));
      }
      const double piece = a[k];
      a[b] = std::min(f, 1.0 - f) * piece;
      a[k] = std::max(f, 1.0 - f) * piece;
    }
    if (sorted) std::sort(a.begin() + 1, a.begin() + b + 1, std::greater<>());
    const double closing = g.next();
    k = b;
    if (code == "ddec") k = 1;
    if (code == "sug" || code == "ranf") k = static_cast<int>(b * closing) + 1;
    if (code == "pow") {
      double sum = 0.0;
      for (int j = 1; j <= b; ++j) sum += std::pow(a[j], z);
      const double w = sum > 0.0 ? 1.0 / sum : sum;
      double t = 1.0;
      k = b;
      for (int j = 1; j <= b; ++j) {
        t -= std::pow(a[j], z) * w;
        if (closing >= t) {
          k = j;
          break;
        }
      }
    }
  }
  return {a.begin() + 1, a.end()};
}

}  // namespace tavaspir::abundance::testing_reference
