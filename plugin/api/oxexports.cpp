// The 42 exports of oxmpeg.OXP: handle checks, the info strings, and the
// forwarding to the player's engine. No exception leaves an export.

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "abi/oxapi.h"
#include "plugin/engine/ox_engine.h"
#include "platform/audiooutput.h"

namespace {

// OXGetName, OXGetExts and OXGetAbout hand these texts out through CopyInfo, which copies them
// only into a buffer that holds the text and its terminator.
constexpr const char kName[] = "Audio MPEG";
constexpr const char kExts[] = "*.mp1;*.mp2;*.mp3";
constexpr const char kAbout[] = "oxmpeg 1.20 – MPEG-Audio-Decoder für Layer I, II und III, von Zub";

// Copies `text` when the buffer holds it with its terminator; the size
// variable receives the text's length either way.
std::uint8_t CopyInfo(const char* text, char* buffer, std::int32_t* size) {
  // Without a size variable there is nothing to report, so the call answers 0 and leaves the
  // buffer untouched.
  if (!size) return 0;
  const auto length = static_cast<std::int32_t>(std::strlen(text));
  // On entry *size is the buffer's capacity including the terminator: a 10-character text needs
  // *size of at least 11. A null buffer never fits, so a caller can pass null just to learn the
  // length.
  const bool fits = buffer && *size - 1 >= length;
  if (fits) std::memcpy(buffer, text, static_cast<std::size_t>(length) + 1);
  *size = length;
  return fits ? 1 : 0;
}

// A handle is accepted only when it is non-null and its Magic equals OX_MAGIC. OXDeInitModule sets
// Magic to 0 when it releases a handle.
TOxEngine* EngineOf(OXHANDLE player) {
  if (!player || player->Magic != OX_MAGIC) return nullptr;
  return player->Engine;
}

// Runs `f` on the player's engine; a bad handle or an exception answers `bad`.
template <typename R, typename F>
R With(OXHANDLE player, R bad, F&& f) {
  TOxEngine* engine = EngineOf(player);
  if (!engine) return bad;
  try {
    // The callback's result is converted to R. Any exception from the engine becomes `bad`, so no
    // exception crosses the C boundary.
    return static_cast<R>(f(*engine));
  } catch (...) {
    return bad;
  }
}

// A callback result of true becomes 1 and false becomes 0. A bad handle or an exception also
// answers 0.
template <typename F>
std::uint8_t Bool(OXHANDLE player, F&& f) {
  return With<std::uint8_t>(player, 0, [&](TOxEngine& e) { return f(e) ? 1 : 0; });
}

// The plug-in has no window of its own: the null-device notice of its outputs
// goes to the host's stderr.
[[maybe_unused]] const bool kFallbackSinkInstalled = [] {
  // The sink is installed while this file's statics are initialised, before any export can run.
  SetAudioFallbackSink([](const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); });
  return true;
}();

}  // namespace

extern "C" {

OXAPI uint8_t OXGetName(char* buffer, int32_t* size) { return CopyInfo(kName, buffer, size); }
OXAPI uint8_t OXGetExts(char* buffer, int32_t* size) { return CopyInfo(kExts, buffer, size); }
OXAPI uint8_t OXGetAbout(char* buffer, int32_t* size) { return CopyInfo(kAbout, buffer, size); }
// The version needs no handle.
OXAPI int32_t OXGetVersion(void) { return OX_VERSION; }

OXAPI OXHANDLE OXInitModule(void) {
  try {
    // The host's handle is the address of the engine's Record. EngineOf follows the record's
    // Engine field back to the engine that owns it.
    auto engine = std::make_unique<TOxEngine>();
    return &engine.release()->Record();
  } catch (...) {
    // If allocation or construction fails, the host gets a null handle instead of an exception.
    return nullptr;
  }
}

OXAPI uint8_t OXDeInitModule(OXHANDLE player) {
  // An unknown or already released handle answers 0 and nothing is touched.
  TOxEngine* engine = EngineOf(player);
  if (!engine) return 0;
  // Ownership is taken before Close, so the engine is deleted on return even when Close throws.
  std::unique_ptr<TOxEngine> owned(engine);
  try {
    // Errors while closing are swallowed so that the release still completes.
    owned->Close();
  } catch (...) {
  }
  // Clearing Magic makes EngineOf reject this record from now on.
  owned->Record().Magic = 0;
  return 1;
}

// Integer queries answer -1 for a bad handle or an exception; otherwise the engine's value passes
// through.
OXAPI int32_t OXLastError(OXHANDLE player) {
  return With<int32_t>(player, -1, [](TOxEngine& e) { return e.TakeLastError(); });
}

OXAPI int32_t OXGetPlayerMode(OXHANDLE player) {
  return With<int32_t>(player, -1, [](TOxEngine& e) { return e.PlayerMode(); });
}

OXAPI uint8_t OXSetInputName(OXHANDLE player, const char* name) {
  return Bool(player, [&](TOxEngine& e) { return e.SetInputName(name); });
}

OXAPI uint8_t OXSetInputMode(OXHANDLE player, int32_t mode) {
  return Bool(player, [&](TOxEngine& e) { return e.SetInputMode(mode); });
}

// The five input callbacks and the user pointer are handed to the engine as one TOxInputCallbacks
// record.
OXAPI uint8_t OXSetInCB(OXHANDLE player, OXInOpenCB open, OXInCloseCB close, OXInSizeCB size,
                        OXInSeekCB seek, OXInReadCB read, void* user) {
  return Bool(player, [&](TOxEngine& e) {
    return e.SetInCB(TOxInputCallbacks{open, close, size, seek, read, user});
  });
}

OXAPI uint8_t OXSetOutputName(OXHANDLE player, const char* name) {
  return Bool(player, [&](TOxEngine& e) { return e.SetOutputName(name); });
}

OXAPI uint8_t OXSetOutputMode(OXHANDLE player, int32_t mode) {
  return Bool(player, [&](TOxEngine& e) { return e.SetOutputMode(mode); });
}

OXAPI uint8_t OXSetOutCB(OXHANDLE player, OXOutDataCB data, OXOutNotifyCB notify, void* user) {
  return Bool(player, [&](TOxEngine& e) { return e.SetOutCB(data, notify, user); });
}

// Any nonzero byte counts as on.
OXAPI uint8_t OXUseOutCB(OXHANDLE player, uint8_t on) {
  return Bool(player, [&](TOxEngine& e) { return e.UseOutCB(on != 0); });
}

OXAPI uint8_t OXSetOutputDev(OXHANDLE player, int32_t device) {
  return Bool(player, [&](TOxEngine& e) { return e.SetOutputDev(device); });
}

OXAPI uint8_t OXSetDevNum(OXHANDLE player, int32_t device) {
  return Bool(player, [&](TOxEngine& e) { return e.SetDevNum(device); });
}

OXAPI uint8_t OXSetWindow(OXHANDLE player, void* window) {
  return Bool(player, [&](TOxEngine& e) { return e.SetWindow(window); });
}

OXAPI uint8_t OXSetBuffers(OXHANDLE player, int32_t count, int32_t size) {
  return Bool(player, [&](TOxEngine& e) { return e.SetBuffers(count, size); });
}

OXAPI uint8_t OXSetLimits(OXHANDLE player, int32_t startMs, int32_t endMs) {
  return Bool(player, [&](TOxEngine& e) { return e.SetLimits(startMs, endMs); });
}

OXAPI uint8_t OXSetPriority(OXHANDLE player, int32_t priority) {
  return Bool(player, [&](TOxEngine& e) { return e.SetPriority(priority); });
}

// The value is ignored: every valid handle answers 1.
OXAPI uint8_t OXSetExtras(OXHANDLE player, int32_t) {
  return Bool(player, [](TOxEngine&) { return true; });
}

OXAPI uint8_t OXOpen(OXHANDLE player) {
  return Bool(player, [](TOxEngine& e) { return e.Open(); });
}

OXAPI uint8_t OXInitStream(OXHANDLE player) {
  return Bool(player, [](TOxEngine& e) { return e.InitStream(); });
}

OXAPI uint8_t OXPlay(OXHANDLE player) {
  return Bool(player, [](TOxEngine& e) { return e.Play(); });
}

OXAPI uint8_t OXPause(OXHANDLE player) {
  return Bool(player, [](TOxEngine& e) { return e.Pause(); });
}

OXAPI uint8_t OXResume(OXHANDLE player) {
  return Bool(player, [](TOxEngine& e) { return e.Resume(); });
}

OXAPI uint8_t OXStop(OXHANDLE player) {
  return Bool(player, [](TOxEngine& e) { return e.Stop(); });
}

OXAPI uint8_t OXClose(OXHANDLE player) {
  return Bool(player, [](TOxEngine& e) { return e.Close(); });
}

// A bad handle or an exception answers -1; otherwise the engine's size passes through.
OXAPI int32_t OXGetSize(OXHANDLE player) {
  return With<int32_t>(player, -1, [](TOxEngine& e) { return e.GetSize(); });
}

OXAPI int32_t OXGetPos(OXHANDLE player) {
  return With<int32_t>(player, -1, [](TOxEngine& e) { return e.GetPos(); });
}

OXAPI uint8_t OXCanSetPos(OXHANDLE player) {
  return Bool(player, [](TOxEngine& e) { return e.CanSetPos(); });
}

OXAPI uint8_t OXSetPos(OXHANDLE player, int32_t ms) {
  return Bool(player, [&](TOxEngine& e) { return e.SetPos(ms); });
}

// Pausing is reported as available for every valid handle; only a bad handle answers 0.
OXAPI uint8_t OXCanPause(OXHANDLE player) {
  return Bool(player, [](TOxEngine&) { return true; });
}

OXAPI uint8_t OXGetInfo1(OXHANDLE player, OXStreamInfo* info, int32_t* size) {
  return Bool(player, [&](TOxEngine& e) { return e.GetInfo1(info, size); });
}

OXAPI uint8_t OXGetInfo2(OXHANDLE player, const char** block) {
  return Bool(player, [&](TOxEngine& e) { return e.GetInfo2(block); });
}

OXAPI uint8_t OXSetVolume(OXHANDLE player, uint32_t volume) {
  return Bool(player, [&](TOxEngine& e) { return e.SetVolume(volume); });
}

OXAPI uint8_t OXGetVolume(OXHANDLE player, uint32_t* volume) {
  return Bool(player, [&](TOxEngine& e) { return e.GetVolume(volume); });
}

OXAPI uint8_t OXCanSetVolume(OXHANDLE player, uint8_t* separate) {
  return Bool(player, [&](TOxEngine& e) { return e.CanSetVolume(separate); });
}

// An equaliser is always reported for a valid handle. A null `has` is simply not written.
OXAPI uint8_t OXHasEQ(OXHANDLE player, uint8_t* has) {
  return Bool(player, [&](TOxEngine&) {
    if (has) *has = 1;
    return true;
  });
}

// The host receives the engine's table pointer together with the fixed channel and band counts.
// Null out-pointers are skipped, and the call answers 1 for a valid handle.
OXAPI uint8_t OXEQ(OXHANDLE player, double** table, int32_t* channels, int32_t* bands) {
  return Bool(player, [&](TOxEngine& e) {
    if (table) *table = e.EqTable();
    if (channels) *channels = kEqChannels;
    if (bands) *bands = kEqBands;
    return true;
  });
}

// UseEQ gives no result of its own, so a valid handle answers 1 unless the engine throws.
OXAPI uint8_t OXUseEQ(OXHANDLE player, uint8_t on) {
  return Bool(player, [&](TOxEngine& e) {
    e.UseEQ(on != 0);
    return true;
  });
}

}  // extern "C"
