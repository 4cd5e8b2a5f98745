#include "core/database/duplicates.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <thread>
#include <unordered_map>

#include "toolsapi/compstr.h"
#include "toolsapi/text.h"

// Bounds used for pruning. CompStr(a, b) = 100 * (1 - d / L) with d the
// Levenshtein distance of the code point sequences and L = max(|a|, |b|).
// s >= 60 needs d <= 0.4 L, i.e. 5 d <= 2 L, so d <= Dmax(L) = floor(2 L / 5).
// (A pair with 5 d > 2 L lies at least 20/L points below 60, far beyond
// rounding, so this integer test never drops a listed pair.)
//  - Length: d >= | |a| - |b| |, so the shorter text has at least 3/5 of the
//    longer one's length.
//  - Characters: d >= L - common, with common the size of the multiset
//    intersection of the two texts' characters.
//  - Bigrams (q-gram lemma, q = 2): the texts share at least
//    L - 1 - 2 d bigram occurrences; at d <= Dmax(L) at least
//    T(L) = L - 1 - 2 Dmax(L).
// Characters and bigrams are counted in 32 hashed buckets each; merging
// buckets only raises the counted intersection, so the bounds stay valid.
// Candidates come from an index of bigrams (prefix filter): when the texts
// share at least T bigram occurrences, one of the first n - T + 1 bigram
// occurrences of the compared text, in order of rising collection frequency,
// occurs in the partner, so only those bigrams' song lists need a walk.

namespace {

constexpr int kBuckets = 32;

int MaxDistance(int longest) { return 2 * longest / 5; }
int MinShared(int longest) { return longest - 1 - 2 * MaxDistance(longest); }

std::vector<char32_t> CodePoints(std::string_view utf8) {
  std::vector<char32_t> out;
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const auto b = static_cast<unsigned char>(utf8[pos]);
    if (b < 0x80) {
      out.push_back(b);
      ++pos;
    } else {
      out.push_back(NextUtf8Char(utf8, pos));
    }
  }
  return out;
}

std::uint32_t Mix(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  return static_cast<std::uint32_t>(x);
}

struct TSong {
  int Length = 0;  // code points
  int Group = 0;
  bool Signed = false;  // counts fit the byte buckets
  std::uint8_t Chars[kBuckets] = {};
  std::uint8_t Bigrams[kBuckets] = {};
  std::vector<std::uint32_t> Probe;  // bigram ids, rarest first (occurrences)
};

int SharedCount(const std::uint8_t* a, const std::uint8_t* b) {
  int sum = 0;
  for (int k = 0; k < kBuckets; ++k) sum += std::min(a[k], b[k]);
  return sum;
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
  std::vector<TSong> Songs;
  std::vector<int> Order;      // songs by (group, length, index)
  std::vector<int> PosOf;      // song -> place in Order
  std::vector<std::vector<int>> Postings;  // bigram id -> places, ascending

  // Places of the songs of `group` with lengths in [lo, hi].
  std::pair<int, int> Window(int group, int lo, int hi) const {
    const auto less = [&](int place, std::pair<int, int> key) {
      const TSong& s = Songs[static_cast<std::size_t>(Order[static_cast<std::size_t>(place)])];
      return std::pair(s.Group, s.Length) < key;
    };
    auto lower = [&](std::pair<int, int> key) {
      int l = 0, r = static_cast<int>(Order.size());
      while (l < r) {
        const int m = (l + r) / 2;
        if (less(m, key)) l = m + 1; else r = m;
      }
      return l;
    };
    return {lower({group, lo}), lower({group, hi + 1})};
  }

  bool Passes(const TSong& a, const TSong& b) const {
    const int longest = std::max(a.Length, b.Length);
    const int dmax = MaxDistance(longest);
    if (std::abs(a.Length - b.Length) > dmax) return false;
    if (!a.Signed || !b.Signed) return true;
    if (longest - SharedCount(a.Chars, b.Chars) > dmax) return false;
    if (SharedCount(a.Bigrams, b.Bigrams) < MinShared(longest)) return false;
    return true;
  }

  // Partners of song s (ascending) that reach the threshold, skipping the
  // compared songs below s. `stamp` is scratch of one int per place.
  void Partners(int s, const std::vector<char>& isCompared, std::vector<int>& stamp, int& stampValue,
                std::vector<int>& cand, std::vector<TDuplicatePair>& out, long long& verified) const {
    const TSong& a = Songs[static_cast<std::size_t>(s)];
    const int ls = a.Length;
    const int lo = (3 * ls + 4) / 5;  // ceil(3 ls / 5)
    const int hi = 5 * ls / 3;
    const auto [from, to] = Window(a.Group, lo, hi);
    int need = 1 << 30;
    for (int l = lo; l <= hi; ++l) need = std::min(need, MinShared(std::max(ls, l)));
    cand.clear();
    const int grams = static_cast<int>(a.Probe.size());
    if (need <= 0 || grams == 0) {
      for (int p = from; p < to; ++p) cand.push_back(Order[static_cast<std::size_t>(p)]);
    } else {
      ++stampValue;
      const int prefix = std::min(grams, grams - need + 1);
      for (int k = 0; k < prefix; ++k) {
        if (k > 0 && a.Probe[static_cast<std::size_t>(k)] == a.Probe[static_cast<std::size_t>(k - 1)]) continue;
        const auto& list = Postings[a.Probe[static_cast<std::size_t>(k)]];
        auto it = std::lower_bound(list.begin(), list.end(), from);
        for (; it != list.end() && *it < to; ++it) {
          if (stamp[static_cast<std::size_t>(*it)] == stampValue) continue;
          stamp[static_cast<std::size_t>(*it)] = stampValue;
          cand.push_back(Order[static_cast<std::size_t>(*it)]);
        }
      }
    }
    std::sort(cand.begin(), cand.end());
    for (const int j : cand) {
      if (j == s || (j < s && isCompared[static_cast<std::size_t>(j)])) continue;
      if (!Passes(a, Songs[static_cast<std::size_t>(j)])) continue;
      ++verified;
      const double value = CompStr(Texts[static_cast<std::size_t>(s)], Texts[static_cast<std::size_t>(j)]);
      if (value >= kDuplicateThreshold) out.push_back({s, j, value});
    }
  }
};

TDuplicateFinder::TDuplicateFinder(std::vector<std::string> texts, std::vector<std::string> groups)
    : impl_(new TImpl) {
  TImpl& m = *impl_;
  m.Texts = std::move(texts);
  const std::size_t n = m.Texts.size();
  m.Songs.resize(n);
  std::unordered_map<std::string, int> groupIds;
  std::unordered_map<std::uint64_t, std::uint32_t> gramIds;
  std::vector<std::vector<std::uint32_t>> grams(n);
  std::vector<int> frequency;
  for (std::size_t i = 0; i < n; ++i) {
    TSong& song = m.Songs[i];
    if (!groups.empty()) song.Group = groupIds.emplace(groups[i], static_cast<int>(groupIds.size())).first->second;
    const std::vector<char32_t> cps = CodePoints(m.Texts[i]);
    song.Length = static_cast<int>(cps.size());
    song.Signed = cps.size() <= 255;
    for (std::size_t k = 0; k < cps.size(); ++k) {
      if (song.Signed) ++song.Chars[Mix(cps[k]) % kBuckets];
      if (k + 1 < cps.size()) {
        const std::uint64_t gram = (static_cast<std::uint64_t>(cps[k]) << 32) | cps[k + 1];
        if (song.Signed) ++song.Bigrams[Mix(gram * 31 + 7) % kBuckets];
        const auto id = gramIds.emplace(gram, static_cast<std::uint32_t>(gramIds.size())).first->second;
        grams[i].push_back(id);
      }
    }
    std::vector<std::uint32_t> distinct = grams[i];
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    frequency.resize(gramIds.size(), 0);
    for (const auto id : distinct) ++frequency[id];
  }
  for (std::size_t i = 0; i < n; ++i) {
    auto& probe = m.Songs[i].Probe;
    probe = std::move(grams[i]);
    std::sort(probe.begin(), probe.end(), [&](std::uint32_t x, std::uint32_t y) {
      return std::pair(frequency[x], x) < std::pair(frequency[y], y);
    });
  }
  m.Order.resize(n);
  std::iota(m.Order.begin(), m.Order.end(), 0);
  std::sort(m.Order.begin(), m.Order.end(), [&](int x, int y) {
    const TSong& a = m.Songs[static_cast<std::size_t>(x)];
    const TSong& b = m.Songs[static_cast<std::size_t>(y)];
    return std::tuple(a.Group, a.Length, x) < std::tuple(b.Group, b.Length, y);
  });
  m.PosOf.resize(n);
  m.Postings.resize(gramIds.size());
  for (std::size_t p = 0; p < n; ++p) {
    const int s = m.Order[p];
    m.PosOf[static_cast<std::size_t>(s)] = static_cast<int>(p);
    std::vector<std::uint32_t> distinct = m.Songs[static_cast<std::size_t>(s)].Probe;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    for (const auto id : distinct) m.Postings[id].push_back(static_cast<int>(p));
  }
}

TDuplicateFinder::~TDuplicateFinder() { delete impl_; }

std::vector<TDuplicatePair> TDuplicateFinder::Search(const std::vector<int>& compared, int threads,
                                                     const std::function<bool(int)>& progress) const {
  const TImpl& m = *impl_;
  const std::size_t n = m.Texts.size();
  // Two compared songs meet once, from the lower index: song s skips the
  // compared songs before it.
  std::vector<char> isCompared(n, 0);
  for (const int s : compared) isCompared[static_cast<std::size_t>(s)] = 1;

  std::vector<TDuplicatePair> result;
  std::atomic<long long> verified{0};
  const std::size_t total = compared.size();
  const std::size_t block = 256;
  threads = std::max(1, threads);
  std::vector<std::vector<TDuplicatePair>> rows(block);
  for (std::size_t start = 0; start < total; start += block) {
    const std::size_t count = std::min(block, total - start);
    std::atomic<std::size_t> next{0};
    const auto worker = [&] {
      std::vector<int> stamp(n, 0);
      int stampValue = 0;
      std::vector<int> cand;
      long long local = 0;
      for (std::size_t k = next++; k < count; k = next++) {
        const int s = compared[start + k];
        rows[k].clear();
        m.Partners(s, isCompared, stamp, stampValue, cand, rows[k], local);
      }
      verified += local;
    };
    if (threads == 1 || count < 2) {
      worker();
    } else {
      std::vector<std::jthread> pool;
      for (int t = 1; t < threads; ++t) pool.emplace_back(worker);
      worker();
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
