/*
 * Runs one player's state machine on the host's calls. Setters store settings under
 * settingsMutex_, gated by the mode in record_. Open creates the input and decoder, and InitStream
 * reads the first frame and any VBR header to fix the frame duration, length estimate and output
 * rate. Play starts the decode thread and waits until it has opened or failed its output. Pause,
 * Resume, Stop and SetPos talk to that thread only through record_'s flags and the seek events.
 * Positions come from a heard origin plus the current output's played frames, both read under
 * positionMutex_.
 */
#include "plugin/engine/ox_engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/audiooutput.h"
#include "plugin/engine/frame_timing.h"
#include "plugin/engine/vbr_header.h"

TOxEngine::TOxEngine() {
  // Gives the shared record a way back to its engine; the equaliser table starts at 1.0 in every
  // band.
  record_.Engine = this;
  eq_.fill(1.0);
}

// Close stops and joins a running thread before the members it uses are destroyed.
TOxEngine::~TOxEngine() { Close(); }

// Returns false so that callers can write `return Fail(...)`.
bool TOxEngine::Fail(std::int32_t error) {
  lastError_.store(error);
  return false;
}

bool TOxEngine::ModeIn(std::initializer_list<std::int32_t> modes, std::int32_t& mode) const {
  mode = record_.Mode.load();
  return std::find(modes.begin(), modes.end(), mode) != modes.end();
}

bool TOxEngine::CheckMode(std::initializer_list<std::int32_t> modes) {
  std::int32_t mode;
  if (ModeIn(modes, mode)) return true;
  return Fail(OX_ERR_MODE);
}

TOxSettings TOxEngine::SettingsCopy() const {
  std::lock_guard lock(settingsMutex_);
  return settings_;
}

std::int32_t TOxEngine::PlayerMode() {
  std::int32_t mode = record_.Mode.load();
  if (mode == OX_MODE_FINISHED) {
    // A finished state is reported once.
    record_.Mode.compare_exchange_strong(mode, OX_MODE_OPENED);
    return OX_MODE_FINISHED;
  }
  return mode;
}

// --- settings ---------------------------------------------------------------

bool TOxEngine::SetInputName(const char* name) {
  // Allowed only in mode 0, the mode Open requires, so the input settings cannot change under an
  // opened input.
  if (!CheckMode({0})) return false;
  std::lock_guard lock(settingsMutex_);
  settings_.InputName = name ? name : "";
  return true;
}

bool TOxEngine::SetInputMode(std::int32_t mode) {
  if (!CheckMode({0})) return false;
  // An unknown mode returns false without recording an error.
  if (mode != 0 && mode != 1) return false;
  std::lock_guard lock(settingsMutex_);
  settings_.InputMode = static_cast<TOxInputMode>(mode);
  return true;
}

bool TOxEngine::SetInCB(const TOxInputCallbacks& callbacks) {
  if (!CheckMode({0})) return false;
  std::lock_guard lock(settingsMutex_);
  settings_.InputCallbacks = callbacks;
  return true;
}

bool TOxEngine::SetOutputName(const char* name) {
  // The output settings are taken by Play's copy, so a change in modes 0 to 3 applies at the next
  // Play.
  if (!CheckMode({0, 1, 2, 3})) return false;
  std::lock_guard lock(settingsMutex_);
  settings_.OutputName = name ? name : "";
  return true;
}

bool TOxEngine::SetOutputMode(std::int32_t mode) {
  if (!CheckMode({0, 1, 2, 3})) return false;
  if (mode < 0 || mode > 3) return false;
  std::lock_guard lock(settingsMutex_);
  settings_.OutputMode = static_cast<TOxOutputMode>(mode);
  return true;
}

bool TOxEngine::SetOutCB(OXOutDataCB data, OXOutNotifyCB notify, void* user) {
  if (!CheckMode({0, 1, 2, 3})) return false;
  std::lock_guard lock(settingsMutex_);
  settings_.Data = data;
  settings_.Notify = notify;
  settings_.DataUser = user;
  return true;
}

bool TOxEngine::UseOutCB(bool on) {
  if (!CheckMode({0, 1, 2, 3})) return false;
  tapOn_.store(on);
  return true;
}

bool TOxEngine::SetOutputDev(std::int32_t device) {
  // SetDevNum writes the same field but is allowed in more modes.
  if (!CheckMode({0})) return false;
  std::lock_guard lock(settingsMutex_);
  settings_.DeviceNumber = device;
  return true;
}

bool TOxEngine::SetDevNum(std::int32_t device) {
  if (!CheckMode({0, 1, 2, 3})) return false;
  std::lock_guard lock(settingsMutex_);
  settings_.DeviceNumber = device;
  return true;
}

bool TOxEngine::SetWindow(void* window) {
  if (!CheckMode({0, 1, 2, 3})) return false;
  std::lock_guard lock(settingsMutex_);
  settings_.Window = window;
  return true;
}

bool TOxEngine::SetBuffers(std::int32_t count, std::int32_t size) {
  if (!CheckMode({0, 1})) return false;
  std::lock_guard lock(settingsMutex_);
  // A count or size of 0 or less keeps the old value; for example, count 1000 becomes 256, size
  // 100 becomes 1024, and size 8 MiB becomes 4 MiB.
  if (count > 0) settings_.BufferCount = std::min<std::uint32_t>(static_cast<std::uint32_t>(count), kMaxBufferCount);
  if (size > 0) {
    settings_.BufferSize = std::clamp<std::uint32_t>(static_cast<std::uint32_t>(size), kMinBufferSize,
                                                     kMaxBufferSize);
  }
  return true;
}

bool TOxEngine::SetLimits(std::int32_t startMs, std::int32_t endMs) {
  std::lock_guard lock(settingsMutex_);
  // There is no mode check. For example, start -50 becomes 0, end 0 or -1 stays as "no end", and
  // start 5000 with end 3000 gives end 5000.
  settings_.StartMs = std::max(startMs, 0);
  settings_.EndMs = (endMs == 0 || endMs == -1) ? endMs : std::max(endMs, settings_.StartMs);
  return true;
}

bool TOxEngine::SetPriority(std::int32_t priority) {
  {
    std::lock_guard lock(settingsMutex_);
    // The value is stored in every mode; only a running thread gets it now, and ThreadMain applies
    // the stored value when it starts.
    settings_.Priority = priority;
  }
  const std::int32_t mode = record_.Mode.load();
  if (mode != OX_MODE_PLAYING && mode != OX_MODE_PAUSED) return true;
  if (threadId_.load() == 0) return true;
  return ApplyPriority(priority);
}

// --- input and stream -------------------------------------------------------

bool TOxEngine::Open() {
  if (!CheckMode({0})) return false;
  // One copy is taken, so setters called meanwhile cannot change the input mode or name halfway
  // through.
  const TOxSettings s = SettingsCopy();
  try {
    if (s.InputMode == TOxInputMode::imCallbacks) {
      input_ = TOxInput::OpenCallbacks(s.InputCallbacks);
    } else {
      if (s.InputName.empty()) return Fail(OX_ERR_INPUT);
      input_ = TOxInput::OpenFile(s.InputName);
    }
    decoder_ = std::make_unique<TMpegDecoder>(*input_);
  } catch (const std::exception&) {
    // Both are dropped on failure, so the player never keeps an input without its decoder.
    decoder_.reset();
    input_.reset();
    return Fail(OX_ERR_INPUT);
  }
  // The old stream figures go; InitStream must run again before any size, position or Play.
  stream_.reset();
  frameCounter_.store(0);
  totalFrames_.store(0);
  record_.Mode.store(OX_MODE_OPENED);
  return true;
}

bool TOxEngine::InitStream() {
  if (!CheckMode({OX_MODE_OPENED, OX_MODE_FINISHED})) return false;
  // A thread that ended by itself may still be running its cleanup, which rewinds the decoder, so
  // it is joined before the decoder is used here.
  JoinThread();
  const TOxSettings s = SettingsCopy();
  TStreamInfo info;
  try {
    // Default options while the first frame is probed; the half-rate option can only be chosen
    // from that frame's rate.
    decoder_->SetOptions({});
    decoder_->Rewind();
    std::vector<std::int16_t> pcm(kMaxFramePcm);
    const TDecodedFrame f = decoder_->DecodeFrame(pcm);
    if (f.status != TDecodeStatus::Frame) {
      decoder_->Rewind();
      return Fail(OX_ERR_INPUT);
    }
    info.First = decoder_->Header();
    info.FirstFramePos = decoder_->FramePosition();
  } catch (const std::exception&) {
    decoder_->Rewind();
    return Fail(OX_ERR_INPUT);
  }
  info.FrameMs = FrameDurationMs(info.First.rateIndex);
  // An invalid rate index gives a duration of 0, and every frame and millisecond conversion would
  // then fail.
  if (info.FrameMs <= 0.0) return Fail(OX_ERR_STREAM);
  // This size-based estimate stands unless a VBR header gives the true frame count.
  std::int64_t total = EstimatedFrames(input_->Size(), info.First);
  info.FrameBytes = FrameLengthWithoutPadding(info.First);
  try {
    if (const std::optional<TVbrHeader> vbr = ReadVbrHeaderAt(info.FirstFramePos, info.First)) {
      // The header frame holds no audio: playing and positions begin behind it.
      const std::uint64_t headerFrame = 4 + static_cast<std::uint64_t>(info.First.bodyLength);
      info.FirstFramePos += headerFrame;
      total = vbr->Frames;
      // The header's byte count runs from the header frame on.
      const std::uint64_t size = static_cast<std::uint64_t>(std::max<std::int64_t>(input_->Size(), 0));
      // For example, a header counting 5,000,000 bytes over 10,000 frames, with a 418-byte header
      // frame, gives (5,000,000 − 418) / 10,000 ≈ 499.96 bytes per frame, which SeekToFrame uses
      // to turn a frame number into an offset.
      const std::uint64_t audioBytes =
          vbr->Bytes > headerFrame ? vbr->Bytes - headerFrame
                                   : (size > info.FirstFramePos ? size - info.FirstFramePos : 0);
      if (audioBytes > 0) info.FrameBytes = static_cast<double>(audioBytes) / vbr->Frames;
    }
  } catch (const std::exception&) {
    // Unreadable here means unreadable for the decoder too; it reports that.
  }
  // Wave-out plays streams above 47999 Hz at half rate.
  const bool halfRate = s.OutputMode == TOxOutputMode::omWaveOut &&
                        info.First.sampleRate > kHalfRateAbove;
  // For example, a 48000 Hz stream played through wave-out is decoded at 24000 Hz, while 44100 Hz
  // is left as it is.
  info.OutputRate = static_cast<std::uint32_t>(halfRate ? info.First.sampleRate / 2
                                                        : info.First.sampleRate);
  decoder_->SetOptions({.halfRate = halfRate});
  // The decoder starts at the first audio frame, behind any VBR header frame, so frame 0 of
  // playback is that frame.
  if (!decoder_->SeekToByte(info.FirstFramePos)) return Fail(OX_ERR_STREAM);
  frameCounter_.store(0);
  totalFrames_.store(total);
  {
    std::lock_guard lock(positionMutex_);
    // HeardMs reads the origin under this lock.
    SetHeardOrigin(0);
  }
  variableBitRate_.store(false);
  stream_ = info;
  record_.Mode.store(OX_MODE_READY);
  return true;
}

std::int32_t TOxEngine::GetSize() {
  std::int32_t mode;
  // Returns -1 with the error set outside modes 2 to 5. The length can grow while playing, because
  // decoding past the estimate raises it.
  if (!ModeIn({2, 3, 4, 5}, mode) || !stream_) {
    Fail(OX_ERR_MODE);
    return -1;
  }
  return FramesToMs(TotalFrames(), stream_->FrameMs);
}

std::int32_t TOxEngine::GetPos() {
  std::int32_t mode;
  if (!ModeIn({3, 4, 5}, mode) || !stream_) {
    Fail(OX_ERR_MODE);
    return -1;
  }
  // A finished stream reports its full length rather than what the last output counted.
  if (mode == OX_MODE_FINISHED) return FramesToMs(TotalFrames(), stream_->FrameMs);
  return HeardMs();
}

std::optional<TVbrHeader> TOxEngine::ReadVbrHeaderAt(std::uint64_t position, const TFrameHeader& header) {
  // The whole first frame is read, 4 header bytes plus the body. A short read passes on a shorter
  // buffer, and ReadVbrHeader decides from that.
  std::vector<std::uint8_t> frame(4 + static_cast<std::size_t>(header.bodyLength));
  if (!input_->Seek(position)) return std::nullopt;
  std::size_t got = 0;
  while (got < frame.size()) {
    const std::size_t n = input_->Read(frame.data() + got, frame.size() - got);
    if (n == 0) break;
    got += n;
  }
  frame.resize(got);
  return ReadVbrHeader(frame, header, input_->Size());
}

// Callers hold positionMutex_.
void TOxEngine::SetHeardOrigin(double frame) { heardOriginFrame_ = frame; }

// Converts the output's PCM frames into stream frames. For example, 115,200 played at 1152 samples
// per frame make 100 frames. Before the first frame is decoded the divisor is 0, and the result is
// 0.
double TOxEngine::PlayedStreamFrames() {
  std::uint64_t played = 0;
  {
    std::lock_guard outputLock(outputMutex_);
    if (output_) played = output_->PlayedFrames();
  }
  const int perFrame = outputSamplesPerFrame_.load();
  return perFrame > 0 ? static_cast<double>(played) / perFrame : 0.0;
}

// Before an output is closed or replaced, what it played moves into the origin, so the next output
// can count from zero without the position going back.
void TOxEngine::FoldPlayedIntoOrigin() { heardOriginFrame_ += PlayedStreamFrames(); }

// What the output has played, counted in the stream's frames from the origin;
// never more than has been decoded, never past the length.
std::int32_t TOxEngine::HeardMs() {
  std::lock_guard lock(positionMutex_);
  // For example, an origin of 100 frames plus 30.5 played gives 130.5 × 26.122 ≈ 3409 ms, as long
  // as at least 131 frames have been decoded.
  const double limit = static_cast<double>(std::min(frameCounter_.load(), TotalFrames()));
  const double frames = std::clamp(heardOriginFrame_ + PlayedStreamFrames(), 0.0, limit);
  return static_cast<std::int32_t>(std::min(std::round(frames * stream_->FrameMs), 2147483647.0));
}

bool TOxEngine::CanSetPos() {
  if (!CheckMode({1, 2, 3, 4, 5})) return false;
  return input_ && input_->CanSeek();
}

bool TOxEngine::GetInfo1(OXStreamInfo* info, std::int32_t* size) {
  if (!size) return false;
  // size is in and out: whenever it is given, it receives the needed size, even when the buffer is
  // too small or missing, so the host can call again.
  const bool fits = info && *size >= static_cast<std::int32_t>(sizeof(OXStreamInfo));
  *size = sizeof(OXStreamInfo);
  if (!fits) return false;
  std::int32_t mode;
  if (!ModeIn({2, 3, 4, 5}, mode) || !stream_) return Fail(OX_ERR_MODE);
  info->ChannelMode = stream_->First.mode;
  info->Layer = stream_->First.layer;
  // The header's bit-rate figure is scaled by 1000 for the host.
  info->BitRate = stream_->First.bitrate * 1000;
  info->SampleRate = stream_->First.sampleRate;
  return true;
}

bool TOxEngine::GetInfo2(const char** block) {
  if (!CheckMode({1, 2, 3, 4, 5})) return false;
  if (!block) return false;
  *block = input_ ? input_->TagBlock() : nullptr;
  return true;
}

// --- playback control -------------------------------------------------------

bool TOxEngine::Play() {
  if (!CheckMode({OX_MODE_READY})) return false;
  TThreadPlan plan;
  plan.Settings = SettingsCopy();
  // The callback output cannot work without both callbacks, so this is refused before any thread
  // starts.
  if (plan.Settings.OutputMode == TOxOutputMode::omCallback &&
      (!plan.Settings.Data || !plan.Settings.Notify)) {
    return Fail(OX_ERR_NO_CALLBACKS);
  }
  // A start limit without an end plays to the end of the input.
  const std::int32_t endMs = plan.Settings.EndMs;
  // For example, a start of 10000 ms at 26.122 ms per frame gives llround(382.8) = 383.
  plan.StartFrame = MsToFrames(plan.Settings.StartMs, stream_->FrameMs);
  plan.EndFrame = (endMs == 0 || endMs == -1) ? -1 : MsToFrames(endMs, stream_->FrameMs);

  // A thread that ended by itself is joined before thread_ is assigned again, because assigning to
  // a joinable std::thread terminates.
  JoinThread();
  record_.StopRequest.store(0);
  record_.PauseRequest.store(0);
  record_.PauseAcknowledged.store(0);
  record_.EndedByItself.store(0);
  // The events are rearmed so that a signal left over from an earlier run cannot answer this one.
  started_.Rearm();
  seekRequest_.Rearm();
  seekAnswer_.Rearm();
  startedOk_.store(false);
  // The mode is set before the thread runs, so that an end it reaches at once
  // is not overwritten.
  record_.Mode.store(OX_MODE_PLAYING);
  try {
    // The plan is captured by value, so the thread keeps its own copy of the settings.
    thread_ = std::thread([this, plan] { ThreadMain(plan); });
  } catch (const std::system_error&) {
    record_.Mode.store(OX_MODE_READY);
    return Fail(OX_ERR_STREAM);
  }
  // Blocks until ThreadMain has set started_, whether the output opened or not.
  started_.Wait();
  if (!startedOk_.load()) {
    JoinThread();
    record_.Mode.store(OX_MODE_READY);
    return false;  // the thread has set error 6
  }
  return true;
}

bool TOxEngine::Pause() {
  std::int32_t mode = record_.Mode.load();
  // The loop retries when the mode changed between the load and the exchange, or when the weak
  // exchange fails spuriously. Once the mode leaves playing and paused, the request is withdrawn.
  while (mode == OX_MODE_PLAYING || mode == OX_MODE_PAUSED) {
    record_.PauseRequest.store(1);
    if (record_.Mode.compare_exchange_weak(mode, OX_MODE_PAUSED)) return true;
  }
  record_.PauseRequest.store(0);
  return Fail(OX_ERR_MODE);
}

bool TOxEngine::Resume() {
  std::int32_t mode = record_.Mode.load();
  while (mode == OX_MODE_PLAYING || mode == OX_MODE_PAUSED) {
    // The mode switches before the request is cleared, so the thread never sees playing mode with
    // a pending pause.
    if (record_.Mode.compare_exchange_weak(mode, OX_MODE_PLAYING)) {
      record_.PauseRequest.store(0);
      return true;
    }
  }
  return Fail(OX_ERR_MODE);
}

void TOxEngine::JoinThread() {
  if (thread_.joinable()) thread_.join();
}

void TOxEngine::StopThread() {
  record_.StopRequest.store(1);
  JoinThread();
  record_.StopRequest.store(0);
  record_.PauseRequest.store(0);
  // This overrides the mode the thread set as it ended.
  record_.Mode.store(OX_MODE_OPENED);
}

bool TOxEngine::Stop() {
  const std::int32_t mode = record_.Mode.load();
  if (mode == OX_MODE_FINISHED) {
    // A thread that ended by itself still has to be joined before the player counts as opened
    // again.
    JoinThread();
    record_.Mode.store(OX_MODE_OPENED);
    return true;
  }
  if (mode != OX_MODE_PLAYING && mode != OX_MODE_PAUSED) return Fail(OX_ERR_MODE);
  StopThread();
  // A deliberate stop clears any error the thread left behind.
  lastError_.store(OX_ERR_NONE);
  return true;
}

bool TOxEngine::Close() {
  const std::int32_t mode = record_.Mode.load();
  // Close works in any mode and always succeeds.
  if (mode == OX_MODE_PLAYING || mode == OX_MODE_PAUSED) StopThread();
  JoinThread();
  decoder_.reset();
  input_.reset();
  stream_.reset();
  frameCounter_.store(0);
  record_.Mode.store(OX_MODE_CLOSED);
  return true;
}

bool TOxEngine::SetPos(std::int32_t ms) {
  if (!CheckMode({OX_MODE_PLAYING, OX_MODE_PAUSED})) return false;
  // Concurrent SetPos calls are serialised, so each one waits for the answer to its own request.
  std::lock_guard lock(seekCallMutex_);
  seekPosition_.store(ms);
  seekRequest_.Set();
  // An abandoned answer means the thread ended before it saw the request.
  if (!seekAnswer_.Wait()) return false;
  return seekResult_.load();
}

// --- volume -----------------------------------------------------------------

TAudioFormat TOxEngine::OutputFormat(const TOxSettings& settings, std::uint32_t rate) const {
  TAudioFormat format;
  // The output is always 16-bit stereo; only wave-out caps the rate at 44100.
  format.Channels = 2;
  format.BitsPerSample = 16;
  format.SampleRate = rate;
  if (settings.OutputMode == TOxOutputMode::omWaveOut) {
    format.SampleRate = std::min(format.SampleRate, kMaxWaveOutRate);
  }
  return format;
}

template <typename F>
bool TOxEngine::WithBriefDevice(F&& f) {
  const TOxSettings s = SettingsCopy();
  // With no stream yet, 44100 Hz is used.
  const std::uint32_t rate = stream_ ? stream_->OutputRate : 44100;
  try {
    auto device = OpenAudioOutput(s.DeviceNumber, OutputFormat(s, rate));
    // A volume set earlier is applied first, so a later GetVolume reads that value back.
    if (volume_) device->SetVolume(*volume_);
    const bool ok = f(*device);
    // A failure to open or close the device, or a throw from f, makes the result false.
    device->Close();
    return ok;
  } catch (const std::exception&) {
    return false;
  }
}

bool TOxEngine::SetVolume(std::uint32_t volume) {
  const TOxSettings s = SettingsCopy();
  // The WAV-file and callback modes have no volume; they answer false without recording an error.
  if (s.OutputMode == TOxOutputMode::omWavFile || s.OutputMode == TOxOutputMode::omCallback) {
    return false;
  }
  {
    std::lock_guard lock(outputMutex_);
    if (output_) {
      if (output_->SetVolume(volume)) {
        // The attenuation is kept so that the next buffered output MakeOutput creates starts at
        // this volume.
        if (s.OutputMode == TOxOutputMode::omBuffered) attenuation_.store(VolumeToAttenuation(volume));
        return true;
      }
      return Fail(OX_ERR_OUTPUT);
    }
  }
  // The buffered mode has no brief-device path, so without an open output the call is a mode
  // error.
  if (s.OutputMode == TOxOutputMode::omBuffered) return Fail(OX_ERR_MODE);
  // No device open: set it briefly; the value also applies when playing starts.
  if (!WithBriefDevice([&](TAudioDevice& d) { return d.SetVolume(volume); })) {
    return Fail(OX_ERR_OUTPUT);
  }
  // MakeOutput passes this value on to the next wave-out output.
  volume_ = volume;
  return true;
}

bool TOxEngine::GetVolume(std::uint32_t* volume) {
  if (!volume) return false;
  const TOxSettings s = SettingsCopy();
  if (s.OutputMode == TOxOutputMode::omWavFile || s.OutputMode == TOxOutputMode::omCallback) {
    return false;
  }
  {
    std::lock_guard lock(outputMutex_);
    // The output's own answer, or false with the output error set.
    if (output_) return output_->GetVolume(*volume) || Fail(OX_ERR_OUTPUT);
  }
  if (s.OutputMode == TOxOutputMode::omBuffered) return Fail(OX_ERR_MODE);
  if (!WithBriefDevice([&](TAudioDevice& d) { return d.GetVolume(*volume); })) {
    return Fail(OX_ERR_OUTPUT);
  }
  return true;
}

bool TOxEngine::CanSetVolume(std::uint8_t* separate) {
  const TOxSettings s = SettingsCopy();
  bool apart = false;
  bool can = false;
  switch (s.OutputMode) {
    // The buffered mode reports a volume control, never a separate one, even with no output open.
    case TOxOutputMode::omBuffered:
      can = true;
      break;
    case TOxOutputMode::omWaveOut: {
      std::lock_guard lock(outputMutex_);
      if (output_) {
        can = output_->CanSetVolume(apart);
        break;
      }
      can = WithBriefDevice([&](TAudioDevice& d) { return d.CanSetVolume(apart); });
      break;
    }
    default:
      break;
  }
  // 1 only when the volume can be set and the channels can be set apart.
  if (separate) *separate = can && apart ? 1 : 0;
  return can;
}
