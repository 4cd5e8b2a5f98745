#pragma once
// Two doubles processed together: SSE2 on x86-64, plain code elsewhere (GCC vector
// extension). Each lane computes exactly what scalar code would, so results do not
// depend on the vector width. Used for the two channels of the synthesis and for
// two neighbouring subbands of the Layer III IMDCT.

typedef double TPair __attribute__((vector_size(16)));

inline TPair LoadPair(const double* p) {  // p is 16-byte aligned
  TPair r;
  __builtin_memcpy(&r, __builtin_assume_aligned(p, 16), sizeof r);
  return r;
}

inline void StorePair(double* p, TPair x) {  // p is 16-byte aligned
  __builtin_memcpy(__builtin_assume_aligned(p, 16), &x, sizeof x);
}
