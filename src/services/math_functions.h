// Elementary functions with the run's stops: an argument outside the domain, a
// singularity or an overflow ends the run (exit status 3) instead of returning
// NaN or infinity. Plain arithmetic elsewhere never stops.
#pragma once
#include <cstdint>

namespace tavaspir::math {

inline constexpr int math_stop_exit_status = 3;

double math_log(double x);
double math_sqrt(double x);
double math_exp(double x);
double math_cos(double x);
double real_power(double x, double y);
float real_int_power(float x, std::int32_t n);  // zero to a negative power: io stop 696

}  // namespace tavaspir::math
