// The decode thread of a playing player: opens the output, then reads, decodes
// and writes frame by frame until the input ends, a limit is reached or a stop
// is requested; answers seek requests and honours pause requests in between.

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "plugin/engine/frame_timing.h"
#include "plugin/engine/ox_engine.h"
#include "plugin/engine/rate_converter.h"
#include "plugin/engine/seek_sync.h"

namespace {

constexpr auto kPauseStep = std::chrono::milliseconds(77);
// Frames read after a seek until one decodes without damage (a Layer III frame
// right after a jump lacks its reservoir bytes).
constexpr int kMaxSeekWarmupFrames = 4;
// Thread priorities of the host's vocabulary (-15 idle ... 0 normal ... 15
// time critical) become nice values five apart.
constexpr int kNicePerPriorityStep = 5;

enum class TFlush { None, End, RateChange };

}  // namespace

bool TOxEngine::ApplyPriority(std::int32_t priority) const {
  const int tid = threadId_.load();
  if (tid == 0) return false;
  const int nice = std::clamp(-priority * kNicePerPriorityStep, -20, 19);
  return setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) == 0;
}

std::unique_ptr<TOxOutput> TOxEngine::MakeOutput(const TOxSettings& settings, TOxDataTap& tap) {
  TOxOutputContext context;
  context.Tap = &tap;
  context.Interrupted = [this] {
    return record_.PauseRequest.load() != 0 || record_.StopRequest.load() != 0;
  };
  context.DeviceNumber = settings.DeviceNumber;
  context.BufferCount = settings.BufferCount;
  context.BufferSize = settings.BufferSize;
  context.FrameMs = stream_->FrameMs;
  switch (settings.OutputMode) {
    case TOxOutputMode::omWaveOut: {
      const std::uint32_t volume = volume_.value_or(kAudioVolumeMax);
      return MakeWaveOutOutput(context, volume_ ? &volume : nullptr);
    }
    case TOxOutputMode::omWavFile:
      return MakeWavFileOutput(context, settings.OutputName);
    case TOxOutputMode::omBuffered:
      return MakeBufferedOutput(context, attenuation_.load());
    case TOxOutputMode::omCallback:
      break;
  }
  return MakeCallbackOutput(context);
}

bool TOxEngine::SeekToFrame(std::int64_t frame) {
  if (!stream_ || frame < 0 || frame > TotalFrames() || !input_->CanSeek()) return false;
  const std::uint64_t resume = decoder_->FramesRead() > 0
                                   ? decoder_->FramePosition() + 4 +
                                         static_cast<std::uint64_t>(decoder_->Header().bodyLength)
                                   : stream_->FirstFramePos;
  const auto restore = [&] {
    decoder_->SeekToByte(resume);
    return false;
  };
  // Frames counted as equally long (the average with a VBR header); the frame
  // search moves forward from there.
  const std::uint64_t offset =
      stream_->FirstFramePos +
      static_cast<std::uint64_t>(static_cast<double>(frame) * stream_->FrameBytes);
  const std::optional<std::uint64_t> at = FindFrameNear(*input_, offset, stream_->First);
  if (!at || !decoder_->SeekToByte(*at)) return restore();
  std::vector<std::int16_t> pcm(kMaxFramePcm);
  int read = 0;
  while (read < kMaxSeekWarmupFrames) {
    const TDecodedFrame f = decoder_->DecodeFrame(pcm);
    if (f.status != TDecodeStatus::Frame) return restore();
    ++read;
    if (!f.damaged) break;
  }
  frameCounter_.store(frame + read);
  return true;
}

void TOxEngine::ThreadMain(TThreadPlan plan) {
  threadId_.store(static_cast<int>(gettid()));
  if (plan.Settings.Priority != 0) ApplyPriority(plan.Settings.Priority);
  TOxDataTap tap(plan.Settings.Data, plan.Settings.Notify, plan.Settings.DataUser, tapOn_);

  bool opened = false;
  try {
    auto output = MakeOutput(plan.Settings, tap);
    output->Open(OutputFormat(plan.Settings, stream_->OutputRate));
    std::lock_guard lock(outputMutex_);
    output_ = std::move(output);
    opened = true;
  } catch (const std::exception&) {
    lastError_.store(OX_ERR_OUTPUT);
  }
  startedOk_.store(opened);
  if (!opened) {
    threadId_.store(0);
    seekAnswer_.Abandon();
    started_.Set();
    return;
  }
  started_.Set();

  try {
    RunLoop(plan, tap);
  } catch (const std::exception&) {
    lastError_.store(OX_ERR_OUTPUT);  // a decoder failure in the thread
  }

  const bool stopped = record_.StopRequest.load() != 0;
  std::unique_ptr<TOxOutput> output;
  {
    std::lock_guard positionLock(positionMutex_);
    FoldPlayedIntoOrigin();
    std::lock_guard lock(outputMutex_);
    output = std::move(output_);
  }
  try {
    if (stopped) output->Stop();
    output->Close();
  } catch (const std::exception&) {
    if (!stopped) lastError_.store(OX_ERR_OUTPUT);
  }
  output.reset();
  try {
    decoder_->Rewind();
  } catch (const std::exception&) {
  }
  threadId_.store(0);
  seekAnswer_.Abandon();
  record_.PauseAcknowledged.store(0);
  record_.StopRequest.store(0);
  if (!stopped) record_.EndedByItself.store(1);
  record_.Mode.store(stopped ? OX_MODE_OPENED : OX_MODE_FINISHED);
}

void TOxEngine::RunLoop(const TThreadPlan& plan, TOxDataTap& tap) {
  const std::uint32_t align = 4;  // 16-bit stereo
  const std::size_t blockBytes = std::max<std::size_t>(plan.Settings.BufferSize / align * align, align);
  std::vector<std::int16_t> pcm(kMaxFramePcm);
  std::vector<std::uint8_t> pending;  // decoded PCM not yet written, whole blocks go out
  std::vector<std::uint8_t> held;     // PCM at a new rate, for the reopened output
  TRateConverter converter;           // WAV file: frames at another rate than the file's
  pending.reserve(blockBytes + kMaxFramePcm * 2);
  TFlush flush = TFlush::None;
  std::uint32_t newRate = 0;
  std::uint32_t lastWord = 0;
  int lastBitrate = 0;

  const auto stopRequested = [&] { return record_.StopRequest.load() != 0; };
  const auto handleSeek = [&] {
    const std::int64_t target = MsToFrames(seekPosition_.load(), stream_->FrameMs);
    bool ok = false;
    // A seek that cannot succeed leaves playback as it is.
    if (target >= 0 && target <= TotalFrames() && input_->CanSeek()) {
      std::lock_guard positionLock(positionMutex_);
      output_->Stop();
      pending.clear();
      held.clear();
      flush = TFlush::None;
      try {
        ok = SeekToFrame(target);
      } catch (const std::exception&) {
        ok = false;
      }
      // The fresh output starts at the frame the decoder reads next.
      SetHeardOrigin(static_cast<double>(frameCounter_.load()));
    }
    seekResult_.store(ok);
    seekAnswer_.Set();
  };

  // Jump close to the start limit; the frames read in front of it warm the
  // decoder up (Layer III reservoir) and are skipped like all before the limit.
  if (plan.StartFrame > kMaxSeekWarmupFrames && input_->CanSeek()) {
    SeekToFrame(plan.StartFrame - kMaxSeekWarmupFrames);
  }
  {
    std::lock_guard positionLock(positionMutex_);
    SetHeardOrigin(static_cast<double>(std::max(plan.StartFrame, frameCounter_.load())));
  }

  while (!stopRequested()) {
    if (seekRequest_.TryWait()) {
      handleSeek();
      continue;
    }
    output_->Service();

    if (record_.PauseRequest.load()) {
      record_.PauseAcknowledged.store(1);
      while (record_.PauseRequest.load() && !stopRequested()) {
        if (seekRequest_.Wait(kPauseStep)) handleSeek();
        output_->Service();
      }
      record_.PauseAcknowledged.store(0);
      continue;
    }

    // Whole blocks go out first; before a flush the rest goes too.
    if (pending.size() >= blockBytes || (flush != TFlush::None && !pending.empty())) {
      const std::size_t n = std::min(pending.size(), blockBytes);
      const TWriteResult r = output_->Write(std::span<const std::uint8_t>(pending.data(), n));
      if (r == TWriteResult::Interrupted) continue;
      if (r == TWriteResult::Failed) {
        lastError_.store(OX_ERR_OUTPUT);
        return;
      }
      pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(n));
      continue;
    }

    if (flush != TFlush::None) {
      if (!output_->Idle()) {
        output_->WaitForProgress();
        continue;
      }
      if (flush == TFlush::End) return;
      // A new output rate: the drained output is closed and opened again.
      auto output = MakeOutput(plan.Settings, tap);
      {
        std::lock_guard positionLock(positionMutex_);
        FoldPlayedIntoOrigin();
        std::lock_guard lock(outputMutex_);
        output_->Close();
        output_.reset();
      }
      try {
        output->Open(OutputFormat(plan.Settings, newRate));
      } catch (const std::exception&) {
        lastError_.store(OX_ERR_OUTPUT);
        return;
      }
      {
        std::lock_guard positionLock(positionMutex_);
        std::lock_guard lock(outputMutex_);
        output_ = std::move(output);
      }
      pending.swap(held);
      held.clear();
      flush = TFlush::None;
      continue;
    }

    const bool eq = eqOn_.load();
    decoder_->SetEqualiserEnabled(eq);
    if (eq) {
      // The host writes the table directly; each frame takes its current values.
      std::array<double, kEqBands> left, right;
      std::copy_n(eq_.begin(), kEqBands, left.begin());
      std::copy_n(eq_.begin() + kEqBands, kEqBands, right.begin());
      decoder_->SetEqualiser(left, right);
    }
    TDecodedFrame f;
    try {
      f = decoder_->DecodeFrame(pcm);
    } catch (const EMpegDecoderException&) {
      lastError_.store(OX_ERR_INPUT);
      flush = TFlush::End;
      continue;
    }
    if (f.status != TDecodeStatus::Frame) {
      if (f.status == TDecodeStatus::NoSync) lastError_.store(OX_ERR_INPUT);
      // The end of the input tells the true length, whatever the estimate said.
      totalFrames_.store(frameCounter_.load());
      flush = TFlush::End;
      continue;
    }
    const std::int64_t counter = frameCounter_.fetch_add(1) + 1;
    // A length estimate that decoding passes grows with it.
    if (counter > totalFrames_.load()) totalFrames_.store(counter);
    if (plan.EndFrame >= 0 && counter > plan.EndFrame) {
      flush = TFlush::End;
      continue;
    }
    if (counter <= plan.StartFrame) continue;

    const TFrameHeader& h = decoder_->Header();
    if (h.word != lastWord) {
      if (lastBitrate != 0 && h.bitrate != lastBitrate) variableBitRate_.store(true);
      lastBitrate = h.bitrate;
      lastWord = h.word;
    }
    std::uint32_t rate = plan.Settings.RateOverride > 0
                             ? static_cast<std::uint32_t>(plan.Settings.RateOverride)
                             : static_cast<std::uint32_t>(f.format.outputRate);
    rate = OutputFormat(plan.Settings, rate).SampleRate;
    outputSamplesPerFrame_.store(f.samples);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(pcm.data());
    const std::size_t count = static_cast<std::size_t>(f.samples) * 2 * sizeof(std::int16_t);
    const std::uint32_t outputRate = output_->Format().SampleRate;
    if (rate != outputRate && plan.Settings.OutputMode == TOxOutputMode::omWavFile) {
      // A WAV file has one rate: reopening it would lose what is written, so the
      // rest of the stream is converted to the file's rate.
      if (converter.FromRate() != rate) converter.Reset(rate, outputRate);
      converter.Convert(std::span<const std::int16_t>(pcm.data(), static_cast<std::size_t>(f.samples) * 2),
                        pending);
      continue;
    }
    if (rate != outputRate) {
      held.assign(bytes, bytes + count);
      newRate = rate;
      flush = TFlush::RateChange;
      continue;
    }
    pending.insert(pending.end(), bytes, bytes + count);
  }
}
