#include "core/database/duplicates.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <thread>
#include <tuple>
#include <unordered_map>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "toolsapi/compstr.h"
#include "toolsapi/text.h"

// Which pairs can reach the threshold. CompStr(a, b) = 100 * (1 - d / L) with
// d the Levenshtein distance of the code point sequences and L = max(|a|, |b|).
// s >= 60 needs d <= 0.4 L, i.e. 5 d <= 2 L, so d <= Dmax(L) = floor(2 L / 5).
// A pair with 5 d > 2 L lies at least 20/L points below 60, far beyond any
// rounding, so these integer tests never drop a listed pair; the pairs that
// pass all of them are decided by CompStr itself.
//  1. Length: d >= L - l (l the shorter length), so 3 L <= 5 l: a text of
//     length x only meets texts of lengths ceil(3x/5) .. floor(5x/3).
//  2. Characters: every position of the longer text that is not aligned to an
//     equal character costs an edit, so d >= L - C with C the size of the
//     multiset intersection of the two texts' characters; a pair needs
//     C >= L - Dmax(L) = ceil(3 L / 5).
//  3. Common subsequence: the positions an alignment leaves unedited form a
//     common subsequence, and every other position of the longer text costs
//     an edit, so d >= L - LCS; a pair needs LCS >= ceil(3 L / 5). The LCS
//     length is bit-parallel and cheap (three word operations per character).
//  4. Distance: Myers' bit-parallel distance, stopped as soon as the cell on
//     the final cell's diagonal exceeds Dmax(L) (see BoundedDistance).
// Characters are counted in kBuckets buckets: the kBuckets - 1 most frequent
// characters of the collection have one each, the rarer ones share the last.
// Merging characters only raises the counted intersection, so 2 stays a
// necessary condition. (Bigram counts are not used: at 60 percent a pair needs
// only L - 1 - 4 L / 5 shared bigrams, which nearly every pair of one
// collection has, " - " alone giving two.)
//
// Songs are kept sorted by (group, length, index), so the partners of a song
// within the length bound are one contiguous run. The compared songs are
// taken in chunks: each song of the run is loaded once per chunk and tested
// against the chunk's songs whose length window holds it; the chunk's own
// counts lie side by side in the scratch space. Where the processor has AVX2
// the count test takes one partner against a chunk song in a few vector
// operations, and the subsequence test runs four partners at a time.

namespace {

constexpr int kBuckets = 64;
// Byte counters hold the counts of texts up to this length; longer texts skip
// the count test.
constexpr int kCountedLength = 255;
// Myers' distance in one machine word; longer texts go to CompStr directly.
constexpr int kWordLength = 64;
// Compared songs per work item.
constexpr std::size_t kChunk = 256;

int MaxDistance(int longest) { return 2 * longest / 5; }
int ShortestPartner(int length) { return (3 * length + 4) / 5; }
int LongestPartner(int length) { return 5 * length / 3; }
// Characters two texts must share when the longer has `longest` of them.
int MinSharedChars(int longest) { return longest > kCountedLength ? 0 : longest - MaxDistance(longest); }

struct alignas(64) TCharCounts {
  std::uint8_t Count[kBuckets] = {};
};

// Size of the bucket-wise intersection (sum of minima) of two count tables.
inline int SharedCount(const TCharCounts& a, const TCharCounts& b) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  __m128i sum = zero;
  for (int k = 0; k < kBuckets; k += 16) {
    const __m128i x = _mm_load_si128(reinterpret_cast<const __m128i*>(a.Count + k));
    const __m128i y = _mm_load_si128(reinterpret_cast<const __m128i*>(b.Count + k));
    sum = _mm_add_epi64(sum, _mm_sad_epu8(_mm_min_epu8(x, y), zero));
  }
  return _mm_cvtsi128_si32(sum) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(sum, sum));
#else
  int sum = 0;
  for (int k = 0; k < kBuckets; ++k) sum += std::min(a.Count[k], b.Count[k]);
  return sum;
#endif
}

// The count test of the partner at `place` (counts cj, length lj) against the chunk's
// songs low..high (in length order); survivors are added to their lists.
// The songs not longer than j share j's threshold.
template <typename TShared>
inline void ScanPartnerWith(TShared shared, const TCharCounts* q, const int* qLen, std::size_t low, std::size_t high,
                            const TCharCounts& cj, int lj, int place, std::vector<int>* out) {
  std::size_t c = low;
  const int needShort = MinSharedChars(lj);
  for (; c < high && qLen[c] <= lj; ++c) {
    if (shared(q[c], cj) >= needShort) out[c].push_back(place);
  }
  for (; c < high; ++c) {
    if (shared(q[c], cj) >= MinSharedChars(qLen[c])) out[c].push_back(place);
  }
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void ScanPartnerAvx2(const TCharCounts* q, const int* qLen, std::size_t low,
                                                     std::size_t high, const TCharCounts& cj, int lj, int place,
                                                     std::vector<int>* out) {
  static_assert(kBuckets == 64);
  const __m256i y0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(cj.Count));
  const __m256i y1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(cj.Count + 32));
  const auto shared = [&](const TCharCounts& a, const TCharCounts&) __attribute__((target("avx2"))) {
    const __m256i x0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(a.Count));
    const __m256i x1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(a.Count + 32));
    const __m256i zero = _mm256_setzero_si256();
    const __m256i sum = _mm256_add_epi64(_mm256_sad_epu8(_mm256_min_epu8(x0, y0), zero),
                                         _mm256_sad_epu8(_mm256_min_epu8(x1, y1), zero));
    const __m128i half = _mm_add_epi64(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
    return _mm_cvtsi128_si32(half) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(half, half));
  };
  std::size_t c = low;
  const int needShort = MinSharedChars(lj);
  for (; c < high && qLen[c] <= lj; ++c) {
    if (shared(q[c], cj) >= needShort) out[c].push_back(place);
  }
  for (; c < high; ++c) {
    if (shared(q[c], cj) >= MinSharedChars(qLen[c])) out[c].push_back(place);
  }
}
#endif

void ScanPartner(const TCharCounts* q, const int* qLen, std::size_t low, std::size_t high, const TCharCounts& cj,
                 int lj, int place, std::vector<int>* out);

// Levenshtein distance of pattern (match masks in peq, length m <= 64) and
// text, or limit + 1 once it is certain to exceed limit. Cut-off: the final
// cell D[m][n] is at least any cell D[i][k] on its diagonal (i - k = m - n),
// as values never fall along a diagonal; and that cell is the smallest value
// of D[i][k] + |(m - i) - (n - k)| over column k (away from the diagonal the
// cells change by at most one per row), so it is the best bound a column
// gives. The diagonal cell is carried from column to column by one
// horizontal and one vertical delta.
int BoundedDistance(const std::uint64_t* peq, int m, const std::uint32_t* text, int n, int limit) {
  const std::uint64_t last = std::uint64_t{1} << (m - 1);
  std::uint64_t pv = m == kWordLength ? ~std::uint64_t{0} : (std::uint64_t{1} << m) - 1;
  std::uint64_t mv = 0;
  int score = m;
  int row = m - n;              // the diagonal's row in column k (negative: not inside yet)
  int diag = std::max(row, 0);  // D[row][k] while row >= 0
  for (int k = 0; k < n; ++k) {
    const std::uint64_t eq = peq[text[k]];
    const std::uint64_t xv = eq | mv;
    const std::uint64_t xh = (((eq & pv) + pv) ^ pv) | eq;
    std::uint64_t ph = mv | ~(xh | pv);
    std::uint64_t mh = pv & xh;
    score += static_cast<int>((ph & last) != 0) - static_cast<int>((mh & last) != 0);
    // Bit r of ph/mh: horizontal delta of row r (row 0 always rises by one).
    ph = (ph << 1) | 1;
    mh <<= 1;
    pv = mh | ~(xv | ph);
    mv = ph & xv;
    if (row >= 0) {
      // D[row + 1][k + 1] = D[row][k] + h(row) + v(row + 1); bit row of pv/mv is row + 1.
      diag += static_cast<int>((ph >> row) & 1) - static_cast<int>((mh >> row) & 1) +
              static_cast<int>((pv >> row) & 1) - static_cast<int>((mv >> row) & 1);
    } else if (row == -1) {
      diag = k + 1;  // D[0][k + 1]
    }
    ++row;
    if (row >= 0 && diag > limit) return limit + 1;
  }
  return score;
}

// Length of the longest common subsequence of pattern (match masks in peq,
// length m <= 64) and text, bit-parallel (Allison-Dix, Hyyrö's form): a zero
// bit of V marks a row where the common subsequence grows.
int LcsLength(const std::uint64_t* peq, int m, const std::uint32_t* text, int n) {
  std::uint64_t v = ~std::uint64_t{0};
  for (int k = 0; k < n; ++k) {
    const std::uint64_t u = v & peq[text[k]];
    v = (v + u) | (v - u);
  }
  const std::uint64_t rows = m == kWordLength ? ~std::uint64_t{0} : (std::uint64_t{1} << m) - 1;
  return __builtin_popcountll(~v & rows);
}

#if defined(__x86_64__)
// LcsLength for four texts at once, one 64-bit lane each.
__attribute__((target("avx2,popcnt"))) void LcsLength4(const std::uint64_t* peq, int m,
                                                        const std::uint32_t* const* text, const int* n, int* out) {
  __m256i v = _mm256_set1_epi64x(-1);
  const int shortest = std::min(std::min(n[0], n[1]), std::min(n[2], n[3]));
  const int longest = std::max(std::max(n[0], n[1]), std::max(n[2], n[3]));
  const auto eqOf = [&](int l, int k) -> long long {
    return k < n[l] ? static_cast<long long>(peq[text[l][k]]) : 0;
  };
  int k = 0;
  for (; k < shortest; ++k) {
    const __m256i eq = _mm256_set_epi64x(static_cast<long long>(peq[text[3][k]]), static_cast<long long>(peq[text[2][k]]),
                                         static_cast<long long>(peq[text[1][k]]), static_cast<long long>(peq[text[0][k]]));
    const __m256i u = _mm256_and_si256(v, eq);
    v = _mm256_or_si256(_mm256_add_epi64(v, u), _mm256_sub_epi64(v, u));
  }
  // Past its end a lane reads no matches, which leaves V unchanged (u = 0).
  for (; k < longest; ++k) {
    const __m256i eq = _mm256_set_epi64x(eqOf(3, k), eqOf(2, k), eqOf(1, k), eqOf(0, k));
    const __m256i u = _mm256_and_si256(v, eq);
    v = _mm256_or_si256(_mm256_add_epi64(v, u), _mm256_sub_epi64(v, u));
  }
  alignas(32) std::uint64_t lanes[4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), v);
  const std::uint64_t rows = m == kWordLength ? ~std::uint64_t{0} : (std::uint64_t{1} << m) - 1;
  for (int l = 0; l < 4; ++l) out[l] = static_cast<int>(_mm_popcnt_u64(~lanes[l] & rows));
}

#endif

std::atomic<bool> gVectorCode{true};

[[maybe_unused]] bool HasAvx2() {
#if defined(__x86_64__)
  static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
  return has && gVectorCode.load(std::memory_order_relaxed);
#else
  return false;
#endif
}

void ScanPartner(const TCharCounts* q, const int* qLen, std::size_t low, std::size_t high, const TCharCounts& cj,
                 int lj, int place, std::vector<int>* out) {
#if defined(__x86_64__)
  if (HasAvx2()) {
    ScanPartnerAvx2(q, qLen, low, high, cj, lj, place, out);
    return;
  }
#endif
  ScanPartnerWith(SharedCount, q, qLen, low, high, cj, lj, place, out);
}

}  // namespace

void SetDuplicateVectorCode(bool enabled) { gVectorCode = enabled; }

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string SongLengthText(int seconds) {
  char buf[32];
  if (seconds < 60) {
    std::snprintf(buf, sizeof buf, "%d s", seconds);
  } else if (seconds < 3600) {
    std::snprintf(buf, sizeof buf, "%d:%02d", seconds / 60, seconds % 60);
  } else {
    std::snprintf(buf, sizeof buf, "%d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
  }
  return buf;
}

std::string SimilarityText(double value) {
  if (value == 100.0) return "100%";
  char buf[32];
  std::snprintf(buf, sizeof buf, " %.1f", value);
  return buf;
}

struct TDuplicateFinder::TImpl {
  std::vector<std::string> Texts;
  // Per song.
  std::vector<int> Length;
  std::vector<int> GroupOf;
  int Alphabet = 0;
  // Per place in the order (group, length, index).
  std::vector<int> Song;
  std::vector<int> Len;
  std::vector<int> Group;
  std::vector<TCharCounts> Counts;
  std::vector<std::size_t> Start;  // first character id of the text in Ids
  std::vector<int> PlaceOf;
  // The texts' code points as dense character ids (most frequent first).
  std::vector<std::uint32_t> Ids;

  struct TScratch {
    std::vector<std::uint64_t> Peq;
    // The chunk's songs in place order.
    std::vector<int> Local;
    std::vector<TCharCounts> QCounts;
    std::vector<int> QLen;
    std::vector<int> QSong;
    // Survivors of the count test per chunk song (in place order).
    std::vector<std::vector<int>> Candidates;
  };

  // First place of (group, length >= len).
  int Lower(int group, int len) const {
    int l = 0, r = static_cast<int>(Song.size());
    while (l < r) {
      const int m = (l + r) / 2;
      if (std::pair(Group[static_cast<std::size_t>(m)], Len[static_cast<std::size_t>(m)]) < std::pair(group, len)) {
        l = m + 1;
      } else {
        r = m;
      }
    }
    return l;
  }

  // data() + offset: an empty text may start at the end of the ids.
  const std::uint32_t* IdsAt(int place) const { return Ids.data() + Start[static_cast<std::size_t>(place)]; }

  // Rows of the songs songs[0..count) into rows[0..count), each in ascending
  // partner order. Song s meets every song except itself and the compared
  // songs below s.
  void Chunk(const int* songs, std::size_t count, const std::vector<char>& isCompared, TScratch& scratch,
             std::vector<TDuplicatePair>* rows, long long& verified) const {
    auto& local = scratch.Local;
    local.resize(count);
    std::iota(local.begin(), local.end(), 0);
    const auto place = [&](int k) { return PlaceOf[static_cast<std::size_t>(songs[k])]; };
    std::sort(local.begin(), local.end(), [&](int x, int y) { return place(x) < place(y); });
    scratch.QCounts.resize(count);
    scratch.QLen.resize(count);
    scratch.QSong.resize(count);
    for (std::size_t c = 0; c < count; ++c) {
      const auto p = static_cast<std::size_t>(place(local[c]));
      scratch.QCounts[c] = Counts[p];
      scratch.QLen[c] = Len[p];
      scratch.QSong[c] = Song[p];
    }
    const TCharCounts* qCounts = scratch.QCounts.data();
    const int* qLen = scratch.QLen.data();
    const int* qSong = scratch.QSong.data();
    const int chunkMin = *std::min_element(songs, songs + count);
    const int chunkMax = *std::max_element(songs, songs + count);
    auto& candidates = scratch.Candidates;
    candidates.resize(count);
    for (auto& list : candidates) list.clear();

    std::size_t a = 0;
    while (a < count) {
      const int group = Group[static_cast<std::size_t>(place(local[a]))];
      std::size_t b = a;
      while (b < count && Group[static_cast<std::size_t>(place(local[b]))] == group) ++b;
      const int from = Lower(group, ShortestPartner(qLen[a]));
      const int to = Lower(group, LongestPartner(qLen[b - 1]) + 1);
      std::size_t low = a, high = a;
      for (int p = from; p < to; ++p) {
        const int lj = Len[static_cast<std::size_t>(p)];
        while (high < b && qLen[high] <= LongestPartner(lj)) ++high;
        while (low < high && qLen[low] < ShortestPartner(lj)) ++low;
        if (low == high) continue;
        const int j = Song[static_cast<std::size_t>(p)];
        if (j < chunkMin && isCompared[static_cast<std::size_t>(j)]) continue;
        ScanPartner(qCounts, qLen, low, high, Counts[static_cast<std::size_t>(p)], lj, p, candidates.data());
      }
      a = b;
    }
    for (std::size_t c = 0; c < count; ++c) {
      // Song s itself and the compared songs below it are no partners.
      auto& list = candidates[c];
      const int s = qSong[c];
      list.erase(std::remove_if(list.begin(), list.end(),
                                [&](int place) {
                                  const int j = Song[static_cast<std::size_t>(place)];
                                  return j <= chunkMax && (j == s || (j < s && isCompared[static_cast<std::size_t>(j)]));
                                }),
                 list.end());
      Verify(s, place(local[c]), list, scratch, rows[local[c]], verified);
    }
    for (std::size_t k = 0; k < count; ++k) {
      // Candidates come in length order; the rows go in partner order.
      std::sort(rows[k].begin(), rows[k].end(),
                [](const TDuplicatePair& x, const TDuplicatePair& y) { return x.Song2 < y.Song2; });
    }
  }

  // The distance test and CompStr for song s (at place ps) and its candidates (places).
  void Verify(int s, int ps, const std::vector<int>& cand, TScratch& scratch, std::vector<TDuplicatePair>& rows,
              long long& verified) const {
    const std::size_t count = cand.size();
    const int m = Length[static_cast<std::size_t>(s)];
    const std::uint32_t* pattern = IdsAt(ps);
    const auto check = [&](int place) {
      const int j = Song[static_cast<std::size_t>(place)];
      ++verified;
      const double value = CompStr(Texts[static_cast<std::size_t>(s)], Texts[static_cast<std::size_t>(j)]);
      if (value >= kDuplicateThreshold) rows.push_back({s, j, value});
    };
    if (m == 0 || m > kWordLength) {
      for (std::size_t k = 0; k < count; ++k) check(cand[k]);
      return;
    }
    std::uint64_t* peq = scratch.Peq.data();
    for (int i = 0; i < m; ++i) peq[pattern[i]] |= std::uint64_t{1} << i;
    // Bounds 3 and 4 of the header, then CompStr.
    const auto test = [&](int j, const std::uint32_t* text, int n, int lcs) {
      const int longest = std::max(m, n);
      const int limit = MaxDistance(longest);
      if (lcs >= longest - limit && BoundedDistance(peq, m, text, n, limit) <= limit) check(j);
    };
    std::size_t k = 0;
#if defined(__x86_64__)
    if (HasAvx2()) {
      for (; k + 4 <= count; k += 4) {
        const std::uint32_t* text[4];
        int n[4], lcs[4];
        for (int l = 0; l < 4; ++l) {
          const int p = cand[k + static_cast<std::size_t>(l)];
          text[l] = IdsAt(p);
          n[l] = Len[static_cast<std::size_t>(p)];
        }
        LcsLength4(peq, m, text, n, lcs);
        for (int l = 0; l < 4; ++l) test(cand[k + static_cast<std::size_t>(l)], text[l], n[l], lcs[l]);
      }
    }
#endif
    for (; k < count; ++k) {
      const int p = cand[k];
      const int n = Len[static_cast<std::size_t>(p)];
      test(p, IdsAt(p), n, LcsLength(peq, m, IdsAt(p), n));
    }
    for (int i = 0; i < m; ++i) peq[pattern[i]] = 0;
  }
};

TDuplicateFinder::TDuplicateFinder(std::vector<std::string> texts, std::vector<std::string> groups)
    : impl_(new TImpl) {
  TImpl& m = *impl_;
  m.Texts = std::move(texts);
  const std::size_t n = m.Texts.size();

  // Code points, and character ids ranked by frequency so that the common
  // characters get buckets of their own.
  std::vector<std::vector<char32_t>> cps(n);
  std::unordered_map<char32_t, long long> frequency;
  for (std::size_t i = 0; i < n; ++i) {
    const std::string& text = m.Texts[i];
    std::size_t pos = 0;
    while (pos < text.size()) {
      const auto byte = static_cast<unsigned char>(text[pos]);
      if (byte < 0x80) {
        cps[i].push_back(byte);
        ++pos;
      } else {
        cps[i].push_back(NextUtf8Char(text, pos));
      }
    }
    for (const char32_t c : cps[i]) ++frequency[c];
  }
  std::vector<std::pair<long long, char32_t>> ranked;
  ranked.reserve(frequency.size());
  for (const auto& [c, count] : frequency) ranked.push_back({-count, c});
  std::sort(ranked.begin(), ranked.end());
  std::unordered_map<char32_t, std::uint32_t> idOf;
  for (std::size_t r = 0; r < ranked.size(); ++r) idOf[ranked[r].second] = static_cast<std::uint32_t>(r);
  m.Alphabet = static_cast<int>(ranked.size());

  m.Length.resize(n);
  m.GroupOf.resize(n, 0);
  std::unordered_map<std::string, int> groupIds;
  std::vector<TCharCounts> counts(n);
  std::vector<std::vector<std::uint32_t>> ids(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (!groups.empty()) m.GroupOf[i] = groupIds.emplace(groups[i], static_cast<int>(groupIds.size())).first->second;
    for (const char32_t c : cps[i]) ids[i].push_back(idOf[c]);
    const int len = static_cast<int>(cps[i].size());
    m.Length[i] = len;
    if (len > kCountedLength) continue;
    for (const std::uint32_t id : ids[i]) ++counts[i].Count[std::min<std::uint32_t>(id, kBuckets - 1)];
  }

  m.Song.resize(n);
  std::iota(m.Song.begin(), m.Song.end(), 0);
  std::sort(m.Song.begin(), m.Song.end(), [&](int x, int y) {
    const auto ux = static_cast<std::size_t>(x);
    const auto uy = static_cast<std::size_t>(y);
    return std::tuple(m.GroupOf[ux], m.Length[ux], x) < std::tuple(m.GroupOf[uy], m.Length[uy], y);
  });
  m.Len.resize(n);
  m.Group.resize(n);
  m.Counts.resize(n);
  m.PlaceOf.resize(n);
  m.Start.resize(n);
  // The character ids lie in place order too: the partners of a song are read
  // front to back.
  for (std::size_t p = 0; p < n; ++p) {
    const auto s = static_cast<std::size_t>(m.Song[p]);
    m.Len[p] = m.Length[s];
    m.Group[p] = m.GroupOf[s];
    m.Counts[p] = counts[s];
    m.PlaceOf[s] = static_cast<int>(p);
    m.Start[p] = m.Ids.size();
    m.Ids.insert(m.Ids.end(), ids[s].begin(), ids[s].end());
  }
}

TDuplicateFinder::~TDuplicateFinder() { delete impl_; }

std::vector<TDuplicatePair> TDuplicateFinder::Search(const std::vector<int>& compared, int threads,
                                                     const std::function<bool(int)>& progress) const {
  const TImpl& m = *impl_;
  const std::size_t n = m.Texts.size();
  std::vector<char> isCompared(n, 0);
  for (const int s : compared) isCompared[static_cast<std::size_t>(s)] = 1;

  // Chunks are handed out in order to whichever thread is free; the calling
  // thread also reports them, in order, as soon as each is done, so progress
  // and cancel stay on the calling thread and no thread waits for a round.
  const std::size_t total = compared.size();
  const std::size_t chunks = (total + kChunk - 1) / kChunk;
  threads = std::max(1, threads);
  std::vector<std::vector<TDuplicatePair>> rows(total);
  std::vector<std::atomic<bool>> done(chunks);
  std::vector<TImpl::TScratch> scratch(static_cast<std::size_t>(threads));
  for (auto& sc : scratch) sc.Peq.assign(static_cast<std::size_t>(std::max(1, m.Alphabet)), 0);
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
  std::atomic<long long> verified{0};
  const auto compute = [&](std::size_t c, TImpl::TScratch& sc, long long& local) {
    const std::size_t first = c * kChunk;
    m.Chunk(compared.data() + first, std::min(kChunk, total - first), isCompared, sc, rows.data() + first, local);
    done[c].store(true, std::memory_order_release);
    done[c].notify_one();
  };

  std::vector<TDuplicatePair> result;
  {
    std::vector<std::jthread> pool;
    struct TStopGuard {
      std::atomic<bool>& flag;
      ~TStopGuard() { flag = true; }
    } guard{stop};  // destroyed before the pool joins
    for (int t = 1; t < threads && static_cast<std::size_t>(t) < chunks; ++t) {
      pool.emplace_back([&, t] {
        long long local = 0;
        for (std::size_t c = next++; c < chunks && !stop; c = next++) compute(c, scratch[static_cast<std::size_t>(t)], local);
        verified += local;
      });
    }
    long long local = 0;
    bool cancelled = false;
    for (std::size_t reported = 0; reported < chunks && !cancelled;) {
      if (!done[reported].load(std::memory_order_acquire)) {
        const std::size_t c = next++;
        if (c < chunks) {
          compute(c, scratch[0], local);
        } else {
          done[reported].wait(false, std::memory_order_acquire);
        }
        continue;
      }
      const std::size_t first = reported * kChunk;
      const std::size_t last = std::min(total, first + kChunk);
      for (std::size_t k = first; k < last; ++k) {
        if (progress && progress(static_cast<int>(k))) {
          cancelled = true;
          break;
        }
        result.insert(result.end(), rows[k].begin(), rows[k].end());
      }
      ++reported;
    }
    verified += local;
  }
  lastVerified_ = verified;
  return result;
}

std::vector<TDuplicatePair> NaiveDuplicatePairs(const std::vector<std::string>& texts,
                                                const std::vector<std::string>& groups,
                                                const std::vector<int>& compared) {
  std::vector<char> processed(texts.size(), 0);
  std::vector<TDuplicatePair> out;
  for (const int i : compared) {
    for (int j = 0; j < static_cast<int>(texts.size()); ++j) {
      if (j == i || (j < i && processed[static_cast<std::size_t>(j)])) continue;
      if (!groups.empty() && groups[static_cast<std::size_t>(i)] != groups[static_cast<std::size_t>(j)]) continue;
      const double value = CompStr(texts[static_cast<std::size_t>(i)], texts[static_cast<std::size_t>(j)]);
      if (value >= kDuplicateThreshold) out.push_back({i, j, value});
    }
    processed[static_cast<std::size_t>(i)] = 1;
  }
  return out;
}
