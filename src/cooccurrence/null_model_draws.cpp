/*
 * Builds, once, a table that jumps the congruential seed 1 to 64 steps ahead. The table is used to
 * fill a stream's block of seeds, or to turn a seed straight into a short run of positions.
 */
#include "cooccurrence/null_model_draws.h"

namespace tavaspir::cooccurrence {

namespace {

// multiplier^k and increment * (1 + multiplier + ... + multiplier^(k-1)), mod 2^32,
// for k = 1..block: seed_k = factor[k-1] * base + offset[k-1].
struct JumpTable {
  std::array<std::uint32_t, DrawStream::block> factor{};
  std::array<std::uint32_t, DrawStream::block> offset{};
};

JumpTable make_jump_table() {
  JumpTable table;
  std::uint32_t factor = congruential_multiplier;
  std::uint32_t offset = congruential_increment;
  // Example: k = 0 stores 69069 and 1, a single step; k = 1 stores 69069^2 and 69070. Unsigned
  // arithmetic wraps, which gives the mod 2^32.
  for (int k = 0; k < DrawStream::block; ++k) {
    table.factor[k] = factor;
    table.offset[k] = offset;
    factor *= congruential_multiplier;
    offset = offset * congruential_multiplier + congruential_increment;
  }
  return table;
}

const JumpTable& jump_table() {
  static const JumpTable table = make_jump_table();
  return table;
}

void fill_block(DrawStream& stream) {
  const JumpTable& table = jump_table();
  const std::uint32_t base = stream.base;
  for (int k = 0; k < DrawStream::block; ++k) stream.seeds[k] = table.factor[k] * base + table.offset[k];
  stream.next = 0;
}

}  // namespace

DrawStream start_draws(std::int32_t ran_seed) {
  DrawStream stream;
  stream.base = static_cast<std::uint32_t>(ran_seed);
  fill_block(stream);
  return stream;
}

void refill_draws(DrawStream& stream) {
  // The last seed of one block is the base of the next, so consecutive blocks follow the chain
  // with no gap and no repeat.
  stream.base = stream.seeds[DrawStream::block - 1];
  fill_block(stream);
}

void draw_positions(std::uint32_t& seed, const DrawExtent& range, std::int32_t* positions, int count) {
  if (count <= 0) return;
  const JumpTable& table = jump_table();
  const std::uint32_t base = seed;
  for (int k = 0; k < count; ++k) positions[k] = draw_position(table.factor[k] * base + table.offset[k], range);
  // The table has only block entries, which is why count may not exceed DrawStream::block.
  seed = table.factor[count - 1] * base + table.offset[count - 1];
}

}  // namespace tavaspir::cooccurrence
