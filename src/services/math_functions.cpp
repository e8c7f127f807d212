// Elementary functions that stop the run on a domain error, a singularity or an
// overflow, with the error numbers 6201 (domain), 6202 (singularity), 6203
// (overflow) and 6205 (total loss of precision); exit status 3.
#include "services/math_functions.h"

#include <cmath>
#include <string>
#include <string_view>

#include "services/run_stop.h"

namespace tavaspir::math {

namespace {

enum class MathError { domain = 6201, singularity = 6202, overflow = 6203, total_loss_of_precision = 6205 };

std::string_view error_kind(MathError error) {
  switch (error) {
    case MathError::domain: return "domain error";
    case MathError::singularity: return "singularity error";
    case MathError::overflow: return "overflow error";
    case MathError::total_loss_of_precision: return "total loss of precision";
  }
  return "error";
}

[[noreturn]] void math_stop(std::string_view function, MathError error) {
  std::string message = "Math error ";
  message += std::to_string(static_cast<int>(error));
  message += ": ";
  message += error_kind(error);
  message += " in the ";
  message += function;
  throw RunStop{math_stop_exit_status, message};
}

}  // namespace

double math_log(double x) {
  if (x == 0.0) math_stop("logarithm", MathError::singularity);
  if (x < 0.0) math_stop("logarithm", MathError::domain);
  return std::log(x);
}

double math_sqrt(double x) {
  if (x < 0.0) math_stop("square root", MathError::domain);  // -0.0 is not below 0
  return std::sqrt(x);
}

double math_exp(double x) {
  const double result = std::exp(x);
  if (std::isinf(result)) math_stop("exponential", MathError::overflow);
  return result;  // an underflow gives 0 without a stop
}

double math_cos(double x) {
  // Every finite argument has a correctly reduced cosine; only an infinite one
  // leaves no precision at all.
  if (std::isinf(x)) math_stop("cosine", MathError::total_loss_of_precision);
  return std::cos(x);
}

double real_power(double x, double y) {
  if (y == 0.0) return 1.0;
  if (x == 0.0) {
    if (y > 0.0) return 0.0;
    if (y < 0.0) math_stop("power", MathError::singularity);
  }
  // A negative base only has a real power for a whole exponent; the sign then
  // follows the parity of the exponent.
  if (x < 0.0 && std::isfinite(y) && std::trunc(y) != y) math_stop("power", MathError::domain);
  const double result = std::pow(x, y);
  if (std::isinf(result) && std::isfinite(x) && std::isfinite(y)) math_stop("power", MathError::overflow);
  return result;
}

float real_int_power(float x, std::int32_t n) {
  if (n == 0) return 1.0f;
  if (x == 0.0f && n < 0) io_error_stop(io_error::zero_to_negative_power, "");
  std::int64_t exponent = n;  // -INT32_MIN does not fit 32 bits
  if (exponent < 0) {
    x = static_cast<float>(1.0 / static_cast<double>(x));
    exponent = -exponent;
  }
  // Powering by squaring; the product is kept in double precision, the squared
  // base is rounded to single precision at each step.
  double result = 1.0;
  for (;;) {
    if (exponent % 2 != 0) result = result * static_cast<double>(x);
    exponent /= 2;
    if (exponent == 0) break;
    x = static_cast<float>(static_cast<double>(x) * static_cast<double>(x));
  }
  return static_cast<float>(result);
}

}  // namespace tavaspir::math
