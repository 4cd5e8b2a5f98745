/*
 * Implements the shared plug-in test helpers. The plug-in is loaded once per process, and every
 * test reaches its function table through Ox(). Test songs are encoded once into a temporary
 * folder. CorePcm gives reference PCM from the decoder core to compare against what the plug-in
 * outputs. An output sink records callback blocks and notifications under a mutex. NewPlayer,
 * WaitForMode and OpenSong all go through Ox(), so the first of them to run triggers the load. The
 * songs are built on the first Songs() call and stay for the rest of the run.
 */
#include "plugin/plugin_test_support.h"

#include <gtest/gtest.h>

#include <thread>

#include "codec/mpeg/mpeg_decoder.h"
#include "plugin/engine/vbr_header.h"
#include "support/audiofiles.h"
#include "support/waitfor.h"

namespace plugintest {

using testsupport::ShellQuote;

const TOxFunctions& Ox() {
  // A function-local static is initialised once, even with several threads, and stays alive until
  // exit, so every player handle in the run shares this one module.
  static const std::shared_ptr<TOxModule> module = TOxModule::Load(MELVOX_OXMPEG_PATH);
  return module->Fn();
}

bool HaveEncoders() {
  return testsupport::HaveProgram("lame") && testsupport::HaveProgram("twolame") &&
         testsupport::HaveProgram("sox");
}

const TSongs& Songs() {
  // Declared before songs so it is constructed first; the encoded files then live for the whole
  // process.
  static testsupport::TempDir dir;
  static const TSongs songs = [] {
    TSongs s;
    // Without the encoders every name stays empty, which is why the tests check HaveEncoders and
    // skip.
    if (!HaveEncoders()) return s;
    const auto make = [&](const std::string& name, int rate, int channels, double seconds,
                          const std::string& encode) {
      const std::string out = dir.File(name);
      // Writes a tone WAV, then runs the encoder command with that WAV and the output path as its
      // last two arguments.
      testsupport::RunChecked(encode + " " + ShellQuote(testsupport::ToneWav(rate, channels, seconds)) + " " +
                              ShellQuote(out));
      return out;
    };
    s.Tagged44 = make("tagged.mp3", 44100, 2, 3.0,
                      "lame --quiet -b 128 --id3v1-only --tt Titel --ta Interpret --tl Album --ty 1999");
    s.Plain44 = make("plain.mp3", 44100, 2, 3.0, "lame --quiet -b 128");
    s.Long44 = make("long.mp3", 44100, 2, 4.0, "lame --quiet -b 128");
    s.Rate48 = make("rate48.mp3", 48000, 2, 2.0, "lame --quiet -b 160");
    s.Mpeg2 = make("mpeg2.mp3", 22050, 1, 2.0, "lame --quiet -m m -b 48");
    s.Layer2 = make("layer2.mp2", 48000, 2, 2.0, "twolame --quiet -b 192");
    return s;
  }();
  return songs;
}

Bytes CorePcm(const std::string& file, bool halfRate) {
  TMpegFileInput input(file);
  // halfRate makes the reference match the device output, which halves rates above 47999.
  TMpegDecoder decoder(input, TMpegDecoderOptions{.halfRate = halfRate});
  // One buffer of kMaxFramePcm samples is reused for every frame.
  std::vector<std::int16_t> pcm(kMaxFramePcm);
  Bytes out;
  const Bytes bytes = testsupport::ReadAll(file);
  for (bool first = true;; first = false) {
    const TDecodedFrame f = decoder.DecodeFrame(pcm);
    if (f.status != TDecodeStatus::Frame) break;
    if (first) {
      // A Xing or VBRI header frame is no audio: the plug-in does not play it.
      const std::size_t at = decoder.FramePosition();
      // Four header bytes plus the body length, clipped to what is left of the file so a cut-off
      // first frame is not read past the end; for example, a body of 413 bytes gives 417.
      const std::size_t n = std::min<std::size_t>(4 + decoder.Header().bodyLength, bytes.size() - at);
      // Only the first frame is checked; if it parses as a VBR header, it is skipped and never
      // reaches out.
      if (ReadVbrHeader(std::span(bytes.data() + at, n), decoder.Header(),
                        static_cast<std::int64_t>(bytes.size())))
        continue;
    }
    const auto* p = reinterpret_cast<const std::uint8_t*>(pcm.data());
    // Each sample is two 16-bit channels, so 4 bytes; a 1152-sample frame adds 4608 bytes.
    out.insert(out.end(), p, p + f.samples * 4);
  }
  return out;
}

bool WaitForMode(OXHANDLE h, int mode, std::chrono::milliseconds timeout) {
  // Polls every 5 ms until the timeout passes.
  return testsupport::WaitFor([&] { return Ox().GetPlayerMode(h) == mode; }, timeout, std::chrono::milliseconds(5));
}

// The deleter calls DeInitModule when the TPlayer goes out of scope.
TPlayer NewPlayer() { return TPlayer(Ox().InitModule()); }

Bytes TOutputSink::All() {
  std::lock_guard lock(Mutex);
  Bytes all;
  for (const Bytes& b : Blocks) all.insert(all.end(), b.begin(), b.end());
  return all;
}

std::size_t TOutputSink::NotifyCount() {
  std::lock_guard lock(Mutex);
  return Notifies.size();
}

std::uint8_t TOutputSink::Data(const void* buffer, std::int32_t bits, std::int32_t channels,
                               std::int32_t rate, std::int32_t bytes, void* user) {
  auto* s = static_cast<TOutputSink*>(user);
  // Runs before the lock is taken, so OnData may call the sink's locking methods such as
  // NotifyCount without deadlocking.
  if (s->OnData) s->OnData();
  std::lock_guard lock(s->Mutex);
  s->Rate = rate;
  s->Bits = bits;
  s->Channels = channels;
  const auto* p = static_cast<const std::uint8_t*>(buffer);
  s->Blocks.emplace_back(p, p + bytes);
  // With FailDataAfter = 2, the first two blocks get the AnswerData reply and the third and every
  // later block get 0; -1 turns this off.
  if (s->FailDataAfter >= 0 && static_cast<int>(s->Blocks.size()) > s->FailDataAfter) return 0;
  return s->AnswerData ? 1 : 0;
}

std::uint8_t TOutputSink::Notify(std::int32_t code, void* user) {
  auto* s = static_cast<TOutputSink*>(user);
  std::lock_guard lock(s->Mutex);
  s->Notifies.push_back(code);
  return s->AnswerNotify ? 1 : 0;
}

void OpenSong(OXHANDLE h, const std::string& file, int outputMode) {
  // An ASSERT failure here returns from OpenSong only; the calling test keeps running, but it has
  // recorded the failure.
  ASSERT_TRUE(Ox().SetInputName(h, file.c_str()));
  ASSERT_TRUE(Ox().SetOutputMode(h, outputMode));
  ASSERT_TRUE(Ox().Open(h));
  ASSERT_TRUE(Ox().InitStream(h)) << Ox().LastError(h);
}

}  // namespace plugintest
