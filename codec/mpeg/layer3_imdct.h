#pragma once
// Layer III inverse MDCT (ISO/IEC 11172-3 2.4.3.4.10.2):
//   x[i] = sum_{k=0}^{n/2-1} X[k] cos(pi / (2n) (2i + 1 + n/2) (2k + 1)),  i = 0..n-1,
// with n = 36 for long blocks and n = 12 for each window of a short block. Both are
// computed from a DCT-IV of n/2 points by its symmetries.

// 36 outputs from the 18 lines of one subband.
void Imdct36(const double x[18], double y[36]);

// The same for two subbands at once, computed in the two lanes of a vector:
// y[i][0] from x0, y[i][1] from x1, each equal to Imdct36's output. `y` is 16-byte
// aligned, and so are x0 and x1.
void Imdct36Pair(const double x0[18], const double x1[18], double y[36][2]);

// 12 outputs from 6 lines read at x[0], x[stride], ... (one window of a short block
// after reordering).
void Imdct12(const double* x, int stride, double y[12]);
