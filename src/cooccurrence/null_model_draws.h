// Random positions for the null-model tests, drawn from the congruential chain on
// ran_seed exactly as one ran_uniform call per draw would give them, but computed
// by jump-ahead in blocks and with integer index arithmetic, so a long chain of
// draws is not held up by the one multiply-add that links each seed to the next.
#pragma once
#include <array>
#include <cstdint>

namespace tavaspir::cooccurrence {

// The congruential generator of ran_uniform: seed := seed * 69069 + 1 (mod 2^32).
inline constexpr std::uint32_t congruential_multiplier = 69069u;
inline constexpr std::uint32_t congruential_increment = 1u;

// The seeds that follow one base seed, a block at a time. The seed after k steps
// is multiplier^k * base + increment * (multiplier^k - 1) / (multiplier - 1)
// (mod 2^32), so the seeds of one block do not depend on each other.
struct DrawStream {
  static constexpr int block = 64;
  std::array<std::uint32_t, block> seeds{};  // the next seeds of the chain, in order
  std::uint32_t base = 0;                    // the seed just before seeds[0]
  int next = 0;                              // index in `seeds` of the next draw
};

// A stream whose first draw is the one ran_uniform would make on `ran_seed`.
DrawStream start_draws(std::int32_t ran_seed);

// Computes the next block of seeds after the last one of the current block.
void refill_draws(DrawStream& stream);

// The seed after the draws taken so far: the value ran_seed would now hold.
inline std::int32_t current_seed(const DrawStream& stream) {
  const std::uint32_t seed = stream.next == 0 ? stream.base : stream.seeds[stream.next - 1];
  return static_cast<std::int32_t>(seed);
}

// The seed of the next draw (the seed ran_uniform would store).
inline std::uint32_t next_seed(DrawStream& stream) {
  if (stream.next == DrawStream::block) refill_draws(stream);
  return stream.seeds[stream.next++];
}

// The extent m of a random position INT(u * m) + 1, u = ran_uniform. m is held in
// single precision; u = (seed >> 8) * 2^-24 and, for m up to 2^24, the double
// product u * m is exact, so its integer part is ((seed >> 8) * m) >> 24.
struct DrawExtent {
  std::uint64_t extent = 1;    // m
  double extent_real = 1.0;    // m converted to single precision, widened
  bool integer_path = true;    // m <= 2^24: the product is taken in integers
};

DrawExtent draw_extent(std::int32_t m);

// The position in 1..m given by the draw with this seed.
inline std::int32_t draw_position(std::uint32_t seed, const DrawExtent& range) {
  if (range.integer_path) {
    return static_cast<std::int32_t>((static_cast<std::uint64_t>(seed >> 8) * range.extent) >> 24) + 1;
  }
  // Beyond 2^24 the single-precision m may exceed m by half a unit in its last
  // place, which is less than m * 2^-24: even the largest u keeps INT(u * m) below m.
  const double u = static_cast<double>(static_cast<float>(seed >> 8) * 0x1p-24f);
  return static_cast<std::int32_t>(u * range.extent_real) + 1;
}

// One draw: the next position in 1..m of the chain.
inline std::int32_t draw(DrawStream& stream, const DrawExtent& range) {
  return draw_position(next_seed(stream), range);
}

}  // namespace tavaspir::cooccurrence
