#include "core/database/duplicates.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <thread>
#include <tuple>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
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
//     multiset intersection of the two texts' characters.
//  3. Bigrams (q-gram lemma, q = 2): one edit destroys at most two bigrams, so
//     the texts share at least L - 1 - 2 d bigram occurrences, at d <= Dmax(L)
//     at least L - 1 - 2 Dmax(L).
//  4. Distance: Myers' bit-parallel distance, stopped as soon as the last row
//     can no longer come back to Dmax(L) (it falls by at most one per column).
// Characters and bigrams are counted in 64 buckets each; merging buckets only
// raises the counted intersection, so 2 and 3 stay necessary conditions.
//
// Songs are kept sorted by (group, length, index), so the partners of a song
// within the length bound are one contiguous run. The compared songs are
// taken in chunks: each song of the run is loaded once per chunk and tested
// against the chunk's songs whose length window holds it.

namespace {

constexpr int kBuckets = 64;
// Byte counters hold the counts of texts up to this length; longer texts skip
// the count filters.
constexpr int kCountedLength = 255;
// Myers' distance in one machine word; longer texts go to CompStr directly.
constexpr int kWordLength = 64;
// Compared songs per work item, and work items between two progress reports.
constexpr std::size_t kChunk = 128;
constexpr std::size_t kChunksPerRound = 4;

int MaxDistance(int longest) { return 2 * longest / 5; }
int MinShared(int longest) { return longest - 1 - 2 * MaxDistance(longest); }
int ShortestPartner(int length) { return (3 * length + 4) / 5; }
int LongestPartner(int length) { return 5 * length / 3; }

std::uint32_t Mix(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  return static_cast<std::uint32_t>(x);
}

struct alignas(64) TSignature {
  std::uint8_t Chars[kBuckets] = {};
  std::uint8_t Grams[kBuckets] = {};
};

// Size of the bucket-wise intersection (sum of minima) of two count tables.
inline int SharedCount(const std::uint8_t* a, const std::uint8_t* b) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  __m128i sum = zero;
  for (int k = 0; k < kBuckets; k += 16) {
    const __m128i x = _mm_load_si128(reinterpret_cast<const __m128i*>(a + k));
    const __m128i y = _mm_load_si128(reinterpret_cast<const __m128i*>(b + k));
    sum = _mm_add_epi64(sum, _mm_sad_epu8(_mm_min_epu8(x, y), zero));
  }
  return _mm_cvtsi128_si32(sum) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(sum, sum));
#else
  int sum = 0;
  for (int k = 0; k < kBuckets; ++k) sum += std::min(a[k], b[k]);
  return sum;
#endif
}

// Levenshtein distance of pattern (match masks in peq, length m <= 64) and
// text, or limit + 1 once it is certain to exceed limit.
int BoundedDistance(const std::uint64_t* peq, int m, const std::uint32_t* text, int n, int limit) {
  const std::uint64_t last = std::uint64_t{1} << (m - 1);
  std::uint64_t pv = m == kWordLength ? ~std::uint64_t{0} : (std::uint64_t{1} << m) - 1;
  std::uint64_t mv = 0;
  int score = m;
  for (int k = 0; k < n; ++k) {
    const std::uint64_t eq = peq[text[k]];
    const std::uint64_t xv = eq | mv;
    const std::uint64_t xh = (((eq & pv) + pv) ^ pv) | eq;
    std::uint64_t ph = mv | ~(xh | pv);
    std::uint64_t mh = pv & xh;
    score += static_cast<int>((ph & last) != 0) - static_cast<int>((mh & last) != 0);
    if (score - (n - 1 - k) > limit) return limit + 1;
    ph = (ph << 1) | 1;
    mh <<= 1;
    pv = mh | ~(xv | ph);
    mv = ph & xv;
  }
  return score;
}

}  // namespace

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
  // Per song: code points as dense character ids (most frequent first).
  std::vector<std::uint32_t> Ids;
  std::vector<std::size_t> IdStart;
  std::vector<int> Length;
  std::vector<int> GroupOf;
  int Alphabet = 0;
  // Per place in the order (group, length, index).
  std::vector<int> Song;
  std::vector<int> Len;
  std::vector<int> Group;
  std::vector<TSignature> Sig;
  std::vector<int> PlaceOf;

  struct TScratch {
    std::vector<std::uint64_t> Peq;
    std::vector<std::vector<int>> Candidates;
    std::vector<int> Local;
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
    const int chunkMin = *std::min_element(songs, songs + count);
    const int chunkMax = *std::max_element(songs, songs + count);
    scratch.Candidates.resize(count);
    for (std::size_t k = 0; k < count; ++k) scratch.Candidates[k].clear();

    std::size_t a = 0;
    while (a < count) {
      const int group = Group[static_cast<std::size_t>(place(local[a]))];
      std::size_t b = a;
      while (b < count && Group[static_cast<std::size_t>(place(local[b]))] == group) ++b;
      const int firstLen = Len[static_cast<std::size_t>(place(local[a]))];
      const int lastLen = Len[static_cast<std::size_t>(place(local[b - 1]))];
      const int from = Lower(group, ShortestPartner(firstLen));
      const int to = Lower(group, LongestPartner(lastLen) + 1);
      std::size_t low = a, high = a;
      for (int p = from; p < to; ++p) {
        const int lj = Len[static_cast<std::size_t>(p)];
        while (high < b && Len[static_cast<std::size_t>(place(local[high]))] <= LongestPartner(lj)) ++high;
        while (low < high && Len[static_cast<std::size_t>(place(local[low]))] < ShortestPartner(lj)) ++low;
        if (low == high) continue;
        const int j = Song[static_cast<std::size_t>(p)];
        if (j < chunkMin && isCompared[static_cast<std::size_t>(j)]) continue;
        const bool inside = j <= chunkMax;
        const TSignature& sj = Sig[static_cast<std::size_t>(p)];
        for (std::size_t c = low; c < high; ++c) {
          const int k = local[c];
          const int s = songs[k];
          if (inside && (j == s || (j < s && isCompared[static_cast<std::size_t>(j)]))) continue;
          const int ps = place(k);
          const int ls = Len[static_cast<std::size_t>(ps)];
          const int longest = std::max(ls, lj);
          if (longest <= kCountedLength) {
            const TSignature& si = Sig[static_cast<std::size_t>(ps)];
            if (longest - SharedCount(si.Chars, sj.Chars) > MaxDistance(longest)) continue;
            if (SharedCount(si.Grams, sj.Grams) < MinShared(longest)) continue;
          }
          scratch.Candidates[static_cast<std::size_t>(k)].push_back(j);
        }
      }
      a = b;
    }

    for (std::size_t k = 0; k < count; ++k) {
      const auto& cand = scratch.Candidates[k];
      const int s = songs[k];
      const int m = Length[static_cast<std::size_t>(s)];
      const std::uint32_t* pattern = Ids.data() + IdStart[static_cast<std::size_t>(s)];
      const bool bitParallel = m > 0 && m <= kWordLength;
      if (bitParallel) {
        for (int i = 0; i < m; ++i) scratch.Peq[pattern[i]] |= std::uint64_t{1} << i;
      }
      for (const int j : cand) {
        const int n = Length[static_cast<std::size_t>(j)];
        if (bitParallel && n > 0) {
          const int limit = MaxDistance(std::max(m, n));
          if (BoundedDistance(scratch.Peq.data(), m, Ids.data() + IdStart[static_cast<std::size_t>(j)], n, limit) > limit) {
            continue;
          }
        }
        ++verified;
        const double value = CompStr(Texts[static_cast<std::size_t>(s)], Texts[static_cast<std::size_t>(j)]);
        if (value >= kDuplicateThreshold) rows[k].push_back({s, j, value});
      }
      if (bitParallel) {
        for (int i = 0; i < m; ++i) scratch.Peq[pattern[i]] = 0;
      }
      // Candidates come in length order; the rows go in partner order.
      std::sort(rows[k].begin(), rows[k].end(),
                [](const TDuplicatePair& x, const TDuplicatePair& y) { return x.Song2 < y.Song2; });
    }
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
  m.IdStart.resize(n);
  std::unordered_map<std::string, int> groupIds;
  std::vector<TSignature> signature(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (!groups.empty()) m.GroupOf[i] = groupIds.emplace(groups[i], static_cast<int>(groupIds.size())).first->second;
    m.IdStart[i] = m.Ids.size();
    for (const char32_t c : cps[i]) m.Ids.push_back(idOf[c]);
    const int len = static_cast<int>(cps[i].size());
    m.Length[i] = len;
    if (len > kCountedLength) continue;
    // data() + offset: an empty text may start at the end of the ids.
    const std::uint32_t* ids = m.Ids.data() + m.IdStart[i];
    for (int k = 0; k < len; ++k) {
      ++signature[i].Chars[ids[k] % kBuckets];
      if (k + 1 < len) {
        ++signature[i].Grams[Mix((static_cast<std::uint64_t>(ids[k]) << 32) | ids[k + 1]) % kBuckets];
      }
    }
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
  m.Sig.resize(n);
  m.PlaceOf.resize(n);
  for (std::size_t p = 0; p < n; ++p) {
    const auto s = static_cast<std::size_t>(m.Song[p]);
    m.Len[p] = m.Length[s];
    m.Group[p] = m.GroupOf[s];
    m.Sig[p] = signature[s];
    m.PlaceOf[s] = static_cast<int>(p);
  }
}

TDuplicateFinder::~TDuplicateFinder() { delete impl_; }

std::vector<TDuplicatePair> TDuplicateFinder::Search(const std::vector<int>& compared, int threads,
                                                     const std::function<bool(int)>& progress) const {
  const TImpl& m = *impl_;
  const std::size_t n = m.Texts.size();
  std::vector<char> isCompared(n, 0);
  for (const int s : compared) isCompared[static_cast<std::size_t>(s)] = 1;

  std::vector<TDuplicatePair> result;
  std::atomic<long long> verified{0};
  const std::size_t total = compared.size();
  const std::size_t round = kChunk * kChunksPerRound;
  threads = std::max(1, threads);
  std::vector<std::vector<TDuplicatePair>> rows(round);
  std::vector<TImpl::TScratch> scratch(static_cast<std::size_t>(threads));
  for (auto& s : scratch) s.Peq.assign(static_cast<std::size_t>(std::max(1, m.Alphabet)), 0);
  for (std::size_t start = 0; start < total; start += round) {
    const std::size_t count = std::min(round, total - start);
    const std::size_t chunks = (count + kChunk - 1) / kChunk;
    for (std::size_t k = 0; k < count; ++k) rows[k].clear();
    std::atomic<std::size_t> next{0};
    const auto worker = [&](std::size_t t) {
      long long local = 0;
      for (std::size_t c = next++; c < chunks; c = next++) {
        const std::size_t first = c * kChunk;
        m.Chunk(compared.data() + start + first, std::min(kChunk, count - first), isCompared, scratch[t],
                rows.data() + first, local);
      }
      verified += local;
    };
    if (threads == 1 || chunks < 2) {
      worker(0);
    } else {
      std::vector<std::jthread> pool;
      for (int t = 1; t < threads; ++t) pool.emplace_back(worker, static_cast<std::size_t>(t));
      worker(0);
    }
    for (std::size_t k = 0; k < count; ++k) {
      if (progress && progress(static_cast<int>(start + k))) {
        lastVerified_ = verified;
        return result;
      }
      result.insert(result.end(), rows[k].begin(), rows[k].end());
    }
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
