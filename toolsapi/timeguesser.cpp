/*
 * Turns a progress source into time estimates and a formatted text. A timer, enabled only between
 * Start and Stop, calls Refresh, which reads Source, appends a (tick, position) frame to a window
 * of at most FrameCount frames, asks Guess for rates taken from the window's first and last frame,
 * and renders the results through FormatIndexed. FormatIndexed walks the format, lets ParseSpec
 * read each specifier, and lets FormatOne check the argument's kind and print it padded by Pad.
 * Reset clears the window and restarts the elapsed clock; Start calls it before enabling the
 * timer.
 */
#include "toolsapi/timeguesser.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

struct TSpec {
  bool leftAlign = false;
  int width = -1;
  int precision = -1;
  char type = 0;
};

// Parses "[index:][-][width][.prec]type" after a "%"; `pos` is past the "%".
// Returns false when the text is no specifier.
bool ParseSpec(const std::string& f, std::size_t& pos, int& index, TSpec& spec) {
  // Reads a run of digits, clamped at 9999 so a long run cannot overflow; without a digit it
  // returns false and leaves pos alone.
  auto number = [&](int& out) {
    if (pos >= f.size() || f[pos] < '0' || f[pos] > '9') return false;
    long v = 0;
    while (pos < f.size() && f[pos] >= '0' && f[pos] <= '9') {
      v = std::min<long>(v * 10 + (f[pos] - '0'), 9999);
      ++pos;
    }
    out = static_cast<int>(v);
    return true;
  };
  const std::size_t start = pos;
  int n = -1;
  // A leading number is an index only when a colon follows: in "%2:5d" 2 is the index and 5 the
  // width, while "%5d" rewinds so 5 is read again as the width.
  if (number(n)) {
    if (pos < f.size() && f[pos] == ':') {
      index = n;
      ++pos;
    } else {
      pos = start;  // a width, not an index
    }
  }
  if (pos < f.size() && f[pos] == '-') {
    spec.leftAlign = true;
    ++pos;
  }
  number(spec.width);
  if (pos < f.size() && f[pos] == '.') {
    ++pos;
    if (!number(spec.precision)) return false;
  }
  if (pos >= f.size()) return false;
  // Setting bit 0x20 lowers an ASCII letter, so "%D" counts as "%d".
  const char t = static_cast<char>(f[pos] | 0x20);
  if (t != 'd' && t != 'f' && t != 's' && t != 'u') return false;
  spec.type = t;
  ++pos;
  return true;
}

std::string Pad(std::string text, const TSpec& spec) {
  // Width counts bytes; text already that long is returned unchanged.
  if (spec.width > 0 && static_cast<int>(text.size()) < spec.width) {
    const std::string fill(static_cast<std::size_t>(spec.width) - text.size(), ' ');
    text = spec.leftAlign ? text + fill : fill + text;
  }
  return text;
}

bool FormatOne(const TSpec& spec, const TFormatArg& arg, std::string& out) {
  char buf[64];
  // Precision -1 becomes 1, and 7 with ".2" prints "07".
  if (spec.type == 'd' || spec.type == 'u') {
    const auto* v = std::get_if<std::int64_t>(&arg);
    if (!v) return false;
    // A precision is the least number of digits, as in C.
    std::snprintf(buf, sizeof buf, "%.*lld", std::max(spec.precision, 1), static_cast<long long>(*v));
  } else if (spec.type == 'f') {
    double d;
    // A float specifier also accepts an integer argument; precision defaults to 2 and is capped at
    // 18.
    if (const auto* v = std::get_if<double>(&arg)) d = *v;
    else if (const auto* i = std::get_if<std::int64_t>(&arg)) d = static_cast<double>(*i);
    else return false;
    std::snprintf(buf, sizeof buf, "%.*f", spec.precision < 0 ? 2 : std::min(spec.precision, 18), d);
  } else {
    const auto* v = std::get_if<std::string>(&arg);
    if (!v) return false;
    std::string s = spec.precision >= 0 ? v->substr(0, static_cast<std::size_t>(spec.precision)) : *v;
    out += Pad(std::move(s), spec);
    return true;
  }
  out += Pad(buf, spec);
  return true;
}

// Whole minutes and the seconds of the last minute of a duration.
std::pair<std::int64_t, std::int64_t> MinSec(double seconds) {
  // Rounds first and treats negative durations as 0: 125.6 becomes 126, giving 2 minutes and 6
  // seconds.
  const auto s = static_cast<std::int64_t>(std::max(0.0, std::round(seconds)));
  return {s / 60, s % 60};
}

}  // namespace

std::string FormatIndexed(const std::string& format, const std::vector<TFormatArg>& args) {
  std::string out;
  int next = 0;
  for (std::size_t i = 0; i < format.size();) {
    if (format[i] != '%') {
      out += format[i++];
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == '%') {
      out += '%';
      i += 2;
      continue;
    }
    std::size_t pos = i + 1;
    int index = -1;
    TSpec spec;
    // A "%" that starts no specifier is copied alone and scanning resumes right after it.
    if (!ParseSpec(format, pos, index, spec)) {
      out += format[i++];
      continue;
    }
    // Unindexed specifiers continue after the last one used, so in "%3:d %d" the second takes
    // argument 4.
    if (index < 0) index = next;
    next = index + 1;
    if (index >= static_cast<int>(args.size()) || !FormatOne(spec, args[index], out)) {
      out.append(format, i, pos - i);
    }
    i = pos;
  }
  return out;
}

TTimeGuesser::TTimeGuesser(TComponent* owner, TRuntime& runtime) : TComponent(owner), runtime_(runtime) {
  timer_ = new TTimer(this, runtime_);
  timer_->SetEnabled(false);
  timer_->SetInterval(refreshInterval_);
  timer_->OnTimer = [this](TComponent*) { Refresh(); };
}

TTimeGuesser::~TTimeGuesser() { BeginDestruction(); }

void TTimeGuesser::SetRefreshInterval(std::uint32_t ms) {
  refreshInterval_ = std::max<std::uint32_t>(ms, 1);
  timer_->SetInterval(refreshInterval_);
}

void TTimeGuesser::SetFrameCount(int value) {
  // A rate needs two frames, hence the floor of 2; surplus frames go from the front, so cutting 50
  // frames to 10 keeps the newest 10.
  frameCount_ = std::max(value, 2);
  if (static_cast<int>(frames_.size()) > frameCount_) {
    frames_.erase(frames_.begin(), frames_.end() - frameCount_);
  }
}

void TTimeGuesser::Start() {
  running_ = true;
  // Reset runs before the timer starts so the first tick sees no frames of an earlier run.
  Reset();
  timer_->SetEnabled(true);
}

void TTimeGuesser::Stop() {
  running_ = false;
  timer_->SetEnabled(false);
}

void TTimeGuesser::Reset() {
  frames_.clear();
  max_ = 0;
  startTick_ = runtime_.TickCount();
  text_.clear();
}

void TTimeGuesser::Refresh() {
  std::int64_t position = 0, max = 0;
  if (Source) Source(position, max);
  // A new maximum or a step back is a new run of the bar: old frames say nothing about it.
  if (max != max_ || (!frames_.empty() && position < frames_.back().position)) frames_.clear();
  max_ = max;
  frames_.push_back({runtime_.TickCount(), position});
  if (static_cast<int>(frames_.size()) > frameCount_) frames_.erase(frames_.begin());

  const TTimeGuess g = Guess();
  const auto [remMin, remSec] = MinSec(g.RemainingSec);
  const auto [totMin, totSec] = MinSec(g.TotalSec);
  const auto [perMin, perSec] = MinSec(g.SecPerUnit);
  const auto [elMin, elSec] = MinSec(g.ElapsedSec);
  // The argument order fixes the indices of the header's table: index 6 is a double, 9 and 10 are
  // strings, the rest are integers.
  text_ = FormatIndexed(format_, {remMin, remSec, totMin, totSec, perMin, perSec, g.UnitsPerSec, elMin, elSec,
                                  unitName_, unitsName_});
  if (OnChange) OnChange(this, text_);
}

TTimeGuess TTimeGuesser::Guess() const {
  TTimeGuess g;
  g.ElapsedSec = static_cast<double>(runtime_.TickCount() - startTick_) / 1000.0;
  if (frames_.size() >= 2) {
    const TFrame& a = frames_.front();
    const TFrame& b = frames_.back();
    const double units = static_cast<double>(b.position - a.position);
    const double secs = static_cast<double>(b.tick - a.tick) / 1000.0;
    // Example: first frame at tick 1000, position 10; last at tick 3000, position 50; max 250.
    // That is 40 units in 2 s: 20 units/s, 0.05 s per unit, and 200 × 0.05 = 10 s remaining.
    if (units > 0 && secs > 0) {
      g.RateKnown = true;
      g.UnitsPerSec = units / secs;
      g.SecPerUnit = secs / units;
      // A position past the maximum counts as 0 units left.
      g.RemainingSec = static_cast<double>(std::max<std::int64_t>(max_ - b.position, 0)) * g.SecPerUnit;
    }
  }
  g.TotalSec = g.RateKnown ? g.ElapsedSec + g.RemainingSec : 0;
  return g;
}
