#pragma once
// The process-wide random generator of the play orders: seeded once from
// std::random_device on first use; tests seed it for repeatable runs.

#include <cstdint>

// A uniform draw from 0..n-1 (n > 0).
int PlayListRandom(int n);
// Restarts the generator from `seed`.
void SeedPlayListRandom(std::uint32_t seed);
