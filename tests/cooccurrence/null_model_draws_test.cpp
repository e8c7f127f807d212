// The block draws must be the ran_uniform chain itself: same seeds, same positions.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "cooccurrence/null_model_draws.h"
#include "cooccurrence/null_model_reference.h"
#include "services/random.h"

namespace tavaspir::cooccurrence {
namespace {

TEST(NullModelDraws, SeedsFollowRanUniformAcrossBlocks) {
  const std::vector<std::int32_t> starts = {0, 1, -1, 123456789, std::numeric_limits<std::int32_t>::min(),
                                            std::numeric_limits<std::int32_t>::max()};
  for (const std::int32_t start : starts) {
    std::int32_t seed = start;
    DrawStream stream = start_draws(start);
    EXPECT_EQ(current_seed(stream), start);
    // Several whole blocks and a part of one.
    for (int k = 0; k < 5 * DrawStream::block + 7; ++k) {
      random::ran_uniform(seed);
      ASSERT_EQ(static_cast<std::int32_t>(next_seed(stream)), seed) << "start " << start << " draw " << k;
      ASSERT_EQ(current_seed(stream), seed);
    }
  }
}

TEST(NullModelDraws, PositionsEqualTheDoubleProductOfTheDraw) {
  // Up to 2^24 the extent is exact in single precision; 2^24 + 1 is held as 2^24.
  const std::vector<std::int32_t> extents = {1, 2, 3, 5, 7, 12, 50, 100, 999, 1000, 4097, 65535, 1 << 24,
                                             (1 << 24) + 1};
  for (const std::int32_t m : extents) {
    const DrawExtent range = draw_extent(m);
    std::int32_t reference_seed = 987654321;
    DrawStream stream = start_draws(reference_seed);
    for (int k = 0; k < 3000; ++k) {
      const std::int32_t expected = reference::draw(reference_seed, m);
      const std::int32_t position = draw(stream, range);
      ASSERT_EQ(position, expected) << "m " << m << " draw " << k;
      ASSERT_GE(position, 1);
      ASSERT_LE(position, m);
    }
  }
}

TEST(NullModelDraws, BatchesOfPositionsContinueTheChain) {
  for (const std::int32_t m : {1, 2, 7, 100, 300, (1 << 24) + 1}) {
    const DrawExtent range = draw_extent(m);
    std::int32_t reference_seed = -424242;
    auto seed = static_cast<std::uint32_t>(reference_seed);
    std::int32_t positions[DrawStream::block];
    for (const int count : {1, 3, 64, 17, 0, 64, 63, 5}) {
      draw_positions(seed, range, positions, count);
      for (int k = 0; k < count; ++k) ASSERT_EQ(positions[k], reference::draw(reference_seed, m)) << m << " " << k;
      ASSERT_EQ(static_cast<std::int32_t>(seed), reference_seed);
    }
  }
}

TEST(NullModelDraws, ExtremeSeedsGiveTheEndsOfTheRange) {
  // Seed 0 becomes 1: u = 0, position 1. The largest u, (2^24 - 1) * 2^-24, gives m.
  const DrawExtent range = draw_extent(1000);
  EXPECT_EQ(draw_position(1u, range), 1);
  EXPECT_EQ(draw_position(0xFFFFFFFFu, range), 1000);
  EXPECT_EQ(draw_position(0x80000000u, range), 501);  // u = 0.5 exactly
}

TEST(NullModelDraws, PositionStaysInsideWhenSinglePrecisionRoundsTheExtentUp) {
  // 2^24 + 3 is held as 2^24 + 4 and 2^25 + 6 as 2^25 + 8; the largest u still
  // gives a position inside the vector.
  for (const std::int32_t m : {(1 << 24) + 3, (1 << 25) + 6, 2147483647}) {
    EXPECT_LE(draw_position(0xFFFFFFFFu, draw_extent(m)), m) << m;
  }
}

}  // namespace
}  // namespace tavaspir::cooccurrence
