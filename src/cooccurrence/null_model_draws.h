// Random positions for the null-model tests, drawn from the congruential chain on
// ran_seed exactly as one ran_uniform call per draw would give them, but with the
// seeds computed by jump-ahead in blocks, so a long chain of draws is not held up
// by the one multiply-add that links each seed to the next.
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
// single precision and u is (seed >> 8) * 2^-24, so the double product u * m equals
// (seed >> 8) * (m * 2^-24): scaling by a power of two changes no rounding. That
// takes one integer-to-double conversion and one multiplication per draw.
struct DrawExtent {
  double scaled_extent = 0x1p-24;  // m in single precision, times 2^-24
};

inline DrawExtent draw_extent(std::int32_t m) {
  return DrawExtent{static_cast<double>(static_cast<float>(m)) * 0x1p-24};
}

// The position in 1..m given by the draw with this seed. Even the largest u keeps
// INT(u * m) below m when single precision rounds m up (by at most half a unit in
// its last place, which is less than m * 2^-24).
inline std::int32_t draw_position(std::uint32_t seed, const DrawExtent& range) {
  const auto u_numerator = static_cast<std::int32_t>(seed >> 8);  // below 2^24
  return static_cast<std::int32_t>(static_cast<double>(u_numerator) * range.scaled_extent) + 1;
}

// One draw: the next position in 1..m of the chain.
inline std::int32_t draw(DrawStream& stream, const DrawExtent& range) {
  return draw_position(next_seed(stream), range);
}

// The next `count` draws (at most DrawStream::block) after `seed`, as positions in
// 1..m in draw order, computed straight from the jump-ahead table; `seed` becomes
// the seed of the last of them. Computed apart from their use, the positions do
// not wait for the vectors they index.
void draw_positions(std::uint32_t& seed, const DrawExtent& range, std::int32_t* positions, int count);

}  // namespace tavaspir::cooccurrence
