#pragma once
// Shared by the plug-in tests: the built oxmpeg.OXP loaded with dlopen, test
// songs made once per run with lame and twolame, the decoder core's own PCM of
// a file, and waiting for player modes.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/testfiles.h"
#include "toolsapi/oxmodule.h"

namespace plugintest {

using testsupport::Bytes;

// The plug-in, loaded once for the whole run.
const TOxFunctions& Ox();

struct TSongs {
  std::string Tagged44;    // 3 s, 44.1 kHz, 128 kbit/s Layer III with an ID3v1 tag
  std::string Plain44;     // the same without a tag
  std::string Long44;      // 4 s, 44.1 kHz, for real-time playback
  std::string Rate48;      // 2 s, 48 kHz Layer III
  std::string Mpeg2;       // 2 s, 22.05 kHz MPEG-2 Layer III, mono
  std::string Layer2;      // 2 s, 48 kHz Layer II (twolame)
};
// Made on first use; empty names when lame is missing.
const TSongs& Songs();
bool HaveEncoders();

// The decoder core's PCM of a file (16-bit stereo, little-endian bytes),
// without a leading Xing or VBRI header frame.
Bytes CorePcm(const std::string& file, bool halfRate = false);

// Polls OXGetPlayerMode until it answers `mode` or `timeout` passes; true
// when it did. A finished state is consumed by the poll.
bool WaitForMode(OXHANDLE h, int mode, std::chrono::milliseconds timeout);

// A player handle released with OXDeInitModule.
struct THandleDeleter {
  void operator()(TOxPlayerRecord* h) const { Ox().DeInitModule(h); }
};
using TPlayer = std::unique_ptr<TOxPlayerRecord, THandleDeleter>;
TPlayer NewPlayer();

// Collects what output callbacks receive.
struct TOutputSink {
  std::mutex Mutex;
  std::vector<int> Notifies;
  std::vector<Bytes> Blocks;
  int Rate = 0, Bits = 0, Channels = 0;
  bool AnswerNotify = true;
  bool AnswerData = true;
  int FailDataAfter = -1;  // answer false from this block on
  std::function<void()> OnData;  // runs on the calling thread, inside the callback

  Bytes All();
  std::size_t NotifyCount();
  static std::uint8_t Data(const void* buffer, std::int32_t bits, std::int32_t channels,
                           std::int32_t rate, std::int32_t bytes, void* user);
  static std::uint8_t Notify(std::int32_t code, void* user);
};

// Sets up file input and output mode `outputMode`, opens and prepares the stream.
void OpenSong(OXHANDLE h, const std::string& file, int outputMode);

}  // namespace plugintest
