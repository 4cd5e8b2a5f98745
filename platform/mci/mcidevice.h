#pragma once
// TMciDevice: the media-control commands the media-device engine sends, over
// GStreamer. One device plays one file: a playbin restricted to audio (no video
// window, also for video files), its sink chosen by SetDefaultAudioSink.
//
// Commands run on the caller's thread. Open waits (bounded) until the file is
// prerolled, so its length is known afterwards. The pipeline's bus is read
// when the caller asks for the mode or position, and, with a runtime, whenever
// a message arrives (through the bus's descriptor, no polling loop); the end of
// the stream turns the mode to stopped, an error into ErrorText.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class TRuntime;
class TFdWatch;

// The device modes a status query answers (the values media control uses).
enum class TMciMode : std::uint16_t {
  mmNotReady = 524, mmStop = 525, mmPlay = 526, mmRecord = 527, mmSeek = 528, mmPause = 529, mmOpen = 530
};

// Device types the media-device engine names.
inline constexpr const char* kMciWaveAudio = "waveaudio";
inline constexpr const char* kMciCDAudio = "CDAudio";
inline constexpr const char* kMciAVIVideo = "AVIVideo";
inline constexpr const char* kMciSequencer = "Sequencer";
inline constexpr const char* kMciMPEGVideo = "MPEGVideo";

class TMciDevice {
public:
  // `runtime` (optional) watches the bus; without it the bus is read on demand.
  explicit TMciDevice(TRuntime* runtime = nullptr);
  ~TMciDevice();
  TMciDevice(const TMciDevice&) = delete;
  TMciDevice& operator=(const TMciDevice&) = delete;

  // The sink every device made afterwards plays to: a GStreamer element
  // description ("autoaudiosink" by default; "fakesink sync=true" plays silently
  // in real time). $MELVOX_GST_AUDIOSINK overrides the default.
  static void SetDefaultAudioSink(const std::string& description);
  static std::string DefaultAudioSink();
  // True when GStreamer could be initialised and has the elements a type needs.
  static bool Available(std::string* why = nullptr);
  static bool DeviceTypeSupported(const std::string& deviceType, std::string* why = nullptr);

  // Each command: true on success, otherwise ErrorText() says why.
  bool Open(const std::string& path, const std::string& deviceType);
  void Close();
  bool IsOpen() const;
  bool Play();
  bool Pause();
  // Stops where it is (the mode becomes stop); Seek(0) rewinds.
  bool Stop();
  // Moves to `ms`; the play state stays as it was.
  bool Seek(std::uint32_t ms);
  std::optional<std::uint32_t> Position();
  std::optional<std::uint32_t> Length();
  TMciMode Mode();
  const std::string& ErrorText() const { return error_; }

private:
  struct TPipeline;
  // Takes every pending bus message; false when an error was among them.
  bool DrainBus();
  bool SetState(int state, bool wait);

  TRuntime* runtime_;
  std::unique_ptr<TPipeline> pipe_;
  std::unique_ptr<TFdWatch> watch_;
  std::string error_;
  bool ended_ = false;
  bool stopped_ = true;
};
