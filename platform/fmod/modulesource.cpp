/*
 * Opens tracker module files through libopenmpt and serves them to the mixer as a sound source.
 * Open checks the file, reads it whole into memory, probes and loads it, and keeps only the MOD,
 * S3M, XM and IT kinds. position_ counts frames at the rate given to Open; Read, Seek and SetOrder
 * are what move it, while the order and row queries go straight to libopenmpt.
 */
#include "platform/fmod/modulesource.h"

#include <libopenmpt/libopenmpt.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/fmod/fmod.h"

namespace {

// Modules are read whole; larger files are not modules worth playing.
constexpr std::uintmax_t kMaxModuleBytes = 64u << 20;

int TypeOf(const std::string& name) {
  if (name == "mod") return FMUSIC_TYPE_MOD;
  if (name == "s3m") return FMUSIC_TYPE_S3M;
  if (name == "xm") return FMUSIC_TYPE_XM;
  if (name == "it") return FMUSIC_TYPE_IT;
  return FMUSIC_TYPE_NONE;
}

}  // namespace

TModuleSource::TModuleSource(std::unique_ptr<openmpt::module> module, int rate, int type)
    : module_(std::move(module)), rate_(rate), type_(type) {}

TModuleSource::~TModuleSource() = default;

std::unique_ptr<TModuleSource> TModuleSource::Open(const std::string& fileName, int mixRate, TSourceError& error) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(fileName, ec)) {
    error = TSourceError::seNotFound;
    return nullptr;
  }
  // Preset so that every early return below reports a format error unless a later step overwrites
  // it.
  error = TSourceError::seFormat;
  const std::uintmax_t size = std::filesystem::file_size(fileName, ec);
  // A failed size query sets ec, and empty files are rejected as well.
  if (ec || size == 0 || size > kMaxModuleBytes) return nullptr;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  {
    std::ifstream in(fileName, std::ios::binary);
    // A short or failed read is reported as a bad file, not a format error.
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
      error = TSourceError::seBad;
      return nullptr;
    }
  }
  // Probing the header first turns non-module files into a plain format error instead of a load
  // exception.
  if (openmpt::probe_file_header(openmpt::probe_file_header_flags_modules2, bytes.data(), bytes.size()) !=
      openmpt::probe_file_header_result_success)
    return nullptr;
  try {
    std::ostringstream log;  // libopenmpt's notes are not ours to print
    auto module = std::make_unique<openmpt::module>(bytes, log);
    // Kinds outside the four mapped names give FMUSIC_TYPE_NONE and leave seFormat set.
    const int type = TypeOf(module->get_metadata("type"));
    if (type == FMUSIC_TYPE_NONE) return nullptr;
    // Played once, as a song: no repeat.
    module->set_repeat_count(0);
    error = TSourceError::seNone;
    return std::unique_ptr<TModuleSource>(new TModuleSource(std::move(module), mixRate, type));
  } catch (const std::exception&) {
    error = TSourceError::seBad;
    return nullptr;
  }
}

std::size_t TModuleSource::Read(std::int16_t* out, std::size_t frames) {
  // libopenmpt renders at rate_ and returns fewer frames only at the song's end; position_ grows
  // by exactly what was delivered.
  const std::size_t got = module_->read_interleaved_stereo(rate_, frames, out);
  position_ += got;
  return got;
}

std::uint64_t TModuleSource::Length() const {
  // Seconds times rate, for example 90.5 s at 44100 Hz gives 3991050 frames; a negative duration
  // counts as 0.
  return static_cast<std::uint64_t>(std::max(0.0, module_->get_duration_seconds()) * rate_);
}

bool TModuleSource::Seek(std::uint64_t frame) {
  // The frame becomes seconds at rate_, and position_ takes the requested frame.
  module_->set_position_seconds(static_cast<double>(frame) / rate_);
  position_ = frame;
  return true;
}

int TModuleSource::Order() const { return module_->get_current_order(); }
int TModuleSource::Row() const { return module_->get_current_row(); }
int TModuleSource::NumOrders() const { return module_->get_num_orders(); }

int TModuleSource::PatternLength(int order) const {
  // An order outside 0..NumOrders()-1 reports 0 rows.
  if (order < 0 || order >= module_->get_num_orders()) return 0;
  return module_->get_pattern_num_rows(module_->get_order_pattern(order));
}

bool TModuleSource::SetOrder(int order) {
  if (order < 0 || order >= module_->get_num_orders()) return false;
  // libopenmpt returns the new position in seconds; at rate_ it becomes the frame count that
  // Position() reports.
  const double seconds = module_->set_position_order_row(order, 0);
  position_ = static_cast<std::uint64_t>(std::max(0.0, seconds) * rate_);
  return true;
}

void TModuleSource::SetStereoSeparation(int percent) {
  module_->set_render_param(openmpt::module::RENDER_STEREOSEPARATION_PERCENT, percent);
}
