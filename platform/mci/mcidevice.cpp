/*
 * Plays one file through a GStreamer playbin with MCI-like commands. Open builds the pipeline with
 * the file's URI, audio-only flags and an audio sink taken from SetDefaultAudioSink, the
 * environment or autoaudiosink, and prerolls it to PAUSED. Bus messages are read by DrainBus,
 * either from a runtime watch on the bus descriptor or at the start of Play, Seek, Position and
 * Mode; end of stream and errors set ended_. Mode is derived from ended_, the requested state and
 * stopped_.
 */
#include "platform/mci/mcidevice.h"

#include <gst/gst.h>

#include <cstdlib>
#include <mutex>

#include "platform/runtime.h"

namespace {

// playbin's flags: audio only, volume in software.
constexpr guint kPlayFlagAudio = 0x02;
constexpr guint kPlayFlagSoftVolume = 0x10;
// The longest a command waits for the pipeline to reach its state.
constexpr GstClockTime kStateWait = 10 * GST_SECOND;

// The sink chosen by SetDefaultAudioSink, shared by all devices of the process and read and
// written only under gSinkMutex.
std::mutex gSinkMutex;
std::string gSink;

struct TGstInit {
  bool ok = false;
  std::string why;
};

const TGstInit& GstInit() {
  // Initialised once on first use; a failure is kept with its reason and not retried.
  static const TGstInit init = [] {
    TGstInit r;
    GError* err = nullptr;
    r.ok = gst_init_check(nullptr, nullptr, &err) != FALSE;
    if (!r.ok) {
      r.why = err != nullptr ? err->message : "GStreamer kann nicht gestartet werden.";
      if (err != nullptr) g_error_free(err);
    }
    return r;
  }();
  return init;
}

bool HasFactory(const char* name) {
  GstElementFactory* f = gst_element_factory_find(name);
  if (f == nullptr) return false;
  gst_object_unref(f);
  return true;
}

// Non-positive times give 0 and anything beyond 32 bits is clamped: 1500000000 ns gives 1500.
std::uint32_t NsToMs(gint64 ns) {
  if (ns <= 0) return 0;
  const gint64 ms = ns / GST_MSECOND;
  return ms > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<std::uint32_t>(ms);
}

}  // namespace

struct TMciDevice::TPipeline {
  GstElement* playbin = nullptr;
  GstBus* bus = nullptr;
  GstState target = GST_STATE_NULL;

  TPipeline() = default;
  TPipeline(const TPipeline&) = delete;
  TPipeline& operator=(const TPipeline&) = delete;
  ~TPipeline() {
    // The pipeline is brought to NULL before its references go, so it stops streaming before it is
    // freed.
    if (playbin != nullptr) gst_element_set_state(playbin, GST_STATE_NULL);
    if (bus != nullptr) gst_object_unref(bus);
    if (playbin != nullptr) gst_object_unref(playbin);
  }
};

TMciDevice::TMciDevice(TRuntime* runtime) : runtime_(runtime) {}

TMciDevice::~TMciDevice() { Close(); }

void TMciDevice::SetDefaultAudioSink(const std::string& description) {
  std::lock_guard lock(gSinkMutex);
  gSink = description;
}

std::string TMciDevice::DefaultAudioSink() {
  std::lock_guard lock(gSinkMutex);
  if (!gSink.empty()) return gSink;
  if (const char* env = std::getenv("MELVOX_GST_AUDIOSINK"); env != nullptr && *env != '\0') return env;
  return "autoaudiosink";
}

bool TMciDevice::Available(std::string* why) {
  const TGstInit& init = GstInit();
  if (!init.ok) {
    if (why != nullptr) *why = init.why;
    return false;
  }
  if (!HasFactory("playbin")) {
    if (why != nullptr) *why = "Das GStreamer-Element \"playbin\" fehlt (gstreamer1.0-plugins-base).";
    return false;
  }
  return true;
}

bool TMciDevice::DeviceTypeSupported(const std::string& deviceType, std::string* why) {
  if (!Available(why)) return false;
  if (deviceType == kMciCDAudio) {
    if (why != nullptr) *why = "Audio-CD-Titel (.cda) können nicht über ihren Dateinamen geöffnet werden.";
    return false;
  }
  if (deviceType == kMciSequencer) {
    // MIDI needs a parser and a synthesiser plug-in.
    if (!HasFactory("midiparse") || !(HasFactory("fluiddec") || HasFactory("wildmididec"))) {
      if (why != nullptr) *why = "Für MIDI-Dateien ist kein GStreamer-Synthesizer installiert.";
      return false;
    }
  }
  return true;
}

bool TMciDevice::IsOpen() const { return pipe_ != nullptr; }

bool TMciDevice::Open(const std::string& path, const std::string& deviceType) {
  // Any earlier file is closed first, so a failed Open leaves the device closed with error_
  // telling why.
  Close();
  error_.clear();
  ended_ = false;
  stopped_ = true;
  if (!DeviceTypeSupported(deviceType, &error_)) return false;

  auto pipe = std::make_unique<TPipeline>();
  GstElement* playbin = gst_element_factory_make("playbin", nullptr);
  if (playbin == nullptr) {
    error_ = "Das GStreamer-Element \"playbin\" fehlt.";
    return false;
  }
  // Sinking the floating reference makes pipe the owner, so every early return below frees the
  // playbin through ~TPipeline.
  pipe->playbin = GST_ELEMENT(gst_object_ref_sink(playbin));

  GError* err = nullptr;
  gchar* uri = gst_filename_to_uri(path.c_str(), &err);
  if (uri == nullptr) {
    error_ = err != nullptr ? err->message : "Ungültiger Dateiname.";
    if (err != nullptr) g_error_free(err);
    return false;
  }
  g_object_set(pipe->playbin, "uri", uri, "flags", kPlayFlagAudio | kPlayFlagSoftVolume, nullptr);
  g_free(uri);

  const std::string sinkText = DefaultAudioSink();
  GstElement* sink = gst_parse_launch(sinkText.c_str(), &err);
  // gst_parse_launch can hand back an element together with an error; both cases count as failure.
  if (sink == nullptr || err != nullptr) {
    error_ = "Audio-Ausgabe \"" + sinkText + "\" nicht verfügbar" + (err != nullptr ? std::string(": ") + err->message : "");
    if (err != nullptr) g_error_free(err);
    if (sink != nullptr) gst_object_unref(sink);
    return false;
  }
  g_object_set(pipe->playbin, "audio-sink", sink, nullptr);  // playbin takes the floating reference

  pipe->bus = gst_element_get_bus(pipe->playbin);
  // pipe_ is set before SetState, which works on it; a failed preroll drops it again.
  pipe_ = std::move(pipe);
  if (!SetState(GST_STATE_PAUSED, true)) {
    pipe_.reset();
    return false;
  }
  // Without a runtime no watch is set up, and bus messages are seen only when a command drains the
  // bus.
  if (runtime_ != nullptr) {
    GPollFD pfd{};
    gst_bus_get_pollfd(pipe_->bus, &pfd);
    watch_ = runtime_->WatchReadable(pfd.fd, [this] { DrainBus(); });
  }
  return true;
}

void TMciDevice::Close() {
  // The watch goes first so its callback cannot reach a pipeline that is being freed.
  watch_.reset();
  pipe_.reset();
  ended_ = false;
  stopped_ = true;
}

bool TMciDevice::DrainBus() {
  if (!pipe_) return true;
  bool ok = true;
  // gst_bus_pop never blocks; only end of stream and errors are acted on, the last error's text
  // winning.
  while (GstMessage* msg = gst_bus_pop(pipe_->bus)) {
    switch (GST_MESSAGE_TYPE(msg)) {
      case GST_MESSAGE_EOS: ended_ = true; break;
      case GST_MESSAGE_ERROR: {
        GError* err = nullptr;
        gchar* debug = nullptr;
        gst_message_parse_error(msg, &err, &debug);
        error_ = err != nullptr ? err->message : "Unbekannter GStreamer-Fehler.";
        if (err != nullptr) g_error_free(err);
        g_free(debug);
        ended_ = true;
        ok = false;
        break;
      }
      default: break;
    }
    gst_message_unref(msg);
  }
  return ok;
}

bool TMciDevice::SetState(int state, bool wait) {
  if (!pipe_) return false;
  const auto target = static_cast<GstState>(state);
  // The target is recorded even when the change fails, and Mode reports from it rather than from
  // the state reached.
  pipe_->target = target;
  GstStateChangeReturn r = gst_element_set_state(pipe_->playbin, target);
  // Waits up to ten seconds only when asked; a change still pending after that counts as success.
  if (r == GST_STATE_CHANGE_ASYNC && wait) r = gst_element_get_state(pipe_->playbin, nullptr, nullptr, kStateWait);
  if (r == GST_STATE_CHANGE_FAILURE) {
    // The pipeline's own error message is preferred; the generic text is used only when the bus
    // holds none.
    error_.clear();
    DrainBus();
    if (error_.empty()) error_ = "Die Datei kann nicht abgespielt werden.";
    return false;
  }
  return true;
}

bool TMciDevice::Play() {
  if (!pipe_) return false;
  DrainBus();
  // A finished file is rewound first, so Play after the end starts again from the beginning.
  if (ended_ && !Seek(0)) return false;
  stopped_ = false;
  // PLAYING is not waited for, so Play returns before the state change completes.
  return SetState(GST_STATE_PLAYING, false);
}

bool TMciDevice::Pause() {
  if (!pipe_) return false;
  stopped_ = false;
  return SetState(GST_STATE_PAUSED, true);
}

bool TMciDevice::Stop() {
  if (!pipe_) return false;
  // Stop leaves the pipeline paused at its position; only stopped_ tells it apart from Pause, and
  // it is set only once the state change succeeded.
  if (!SetState(GST_STATE_PAUSED, true)) return false;
  stopped_ = true;
  return true;
}

bool TMciDevice::Seek(std::uint32_t ms) {
  if (!pipe_) return false;
  DrainBus();
  const auto flags = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
  if (!gst_element_seek_simple(pipe_->playbin, GST_FORMAT_TIME, flags, static_cast<gint64>(ms) * GST_MSECOND)) {
    error_ = "Die Position " + std::to_string(ms) + " ms kann nicht angesprungen werden.";
    return false;
  }
  // ended_ is cleared only after the seek was accepted, so a failed seek leaves an ended file
  // ended.
  ended_ = false;
  // A flushing seek prerolls again; wait so that position queries see it.
  gst_element_get_state(pipe_->playbin, nullptr, nullptr, kStateWait);
  return true;
}

std::optional<std::uint32_t> TMciDevice::Position() {
  if (!pipe_) return std::nullopt;
  DrainBus();
  gint64 pos = 0;
  // A failed query gives 0 rather than nullopt; nullopt only means no file is open.
  if (!gst_element_query_position(pipe_->playbin, GST_FORMAT_TIME, &pos)) return 0;
  return NsToMs(pos);
}

std::optional<std::uint32_t> TMciDevice::Length() {
  if (!pipe_) return std::nullopt;
  gint64 len = 0;
  // Like Position, 0 when the duration cannot be queried; the bus is not drained here.
  if (!gst_element_query_duration(pipe_->playbin, GST_FORMAT_TIME, &len)) return 0;
  return NsToMs(len);
}

TMciMode TMciDevice::Mode() {
  if (!pipe_) return TMciMode::mmNotReady;
  DrainBus();
  // An ended or failed file reads as stopped whatever was requested; otherwise a requested PLAYING
  // reads as playing, and a paused pipeline as stopped or paused according to stopped_.
  if (ended_) return TMciMode::mmStop;
  if (pipe_->target == GST_STATE_PLAYING) return TMciMode::mmPlay;
  return stopped_ ? TMciMode::mmStop : TMciMode::mmPause;
}
