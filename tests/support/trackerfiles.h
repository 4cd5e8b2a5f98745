#pragma once
// Minimal tracker modules written byte by byte, for the sound library and the
// player: empty patterns of chosen lengths played in a chosen order.

#include <string>
#include <vector>

namespace testsupport {

// An XM (FastTracker 2, version 1.04) with 4 channels, no instruments, one
// empty pattern per entry of `patternRows` and the order list `orders`.
void WriteXm(const std::string& file, const std::vector<int>& patternRows, const std::vector<int>& orders);

}  // namespace testsupport
