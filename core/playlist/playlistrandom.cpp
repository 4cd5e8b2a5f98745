/*
 * Draws play-order indices from one shared, lazily seeded Mersenne Twister; an n of 0 or 1 returns
 * 0 without a draw.
 */
#include "core/playlist/playlistrandom.h"

#include <random>

namespace {

std::mt19937& Generator() {
  static std::mt19937 generator{std::random_device{}()};
  return generator;
}

}  // namespace

int PlayListRandom(int n) {
  if (n <= 1) return 0;
  return std::uniform_int_distribution<int>(0, n - 1)(Generator());
}

void SeedPlayListRandom(std::uint32_t seed) { Generator().seed(seed); }
