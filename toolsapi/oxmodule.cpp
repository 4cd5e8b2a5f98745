/*
 * Wraps one decoder plug-in library. Load opens it with dlopen, resolves every OX export into a
 * TOxFunctions table, and then asks the plug-in for its name and extension list through
 * ReadOxInfo. The module owns the handle and closes it in its destructor, so the function pointers
 * are usable only while the TOxModule lives; shared_ptr holders keep it alive.
 */
#include "toolsapi/oxmodule.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>

#include "toolsapi/paths.h"

namespace {

// A longer info string is not taken from a plug-in.
constexpr std::int32_t kMaxInfoLength = 4096;

// "*.mp1;*.mp2;*.mp3" → ".mp1", ".mp2", ".mp3".
std::vector<std::string> ParseExtensions(const std::string& list) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // The "<=" also visits the text after a trailing ";", yielding one more, empty item. Only
  // results longer than one character are kept.
  while (start <= list.size()) {
    std::size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    std::string item = list.substr(start, end - start);
    if (item.starts_with("*")) item.erase(0, 1);
    item = NormalizedFileExt(item);
    if (item.size() > 1) out.push_back(item);
    start = end + 1;
  }
  return out;
}

}  // namespace

std::string ReadOxInfo(decltype(&OXGetName) fn) {
  std::int32_t size = 0;
  // The first call, with no buffer, only asks for the length; its return value is ignored.
  fn(nullptr, &size);
  if (size < 0 || size > kMaxInfoLength) return {};
  std::string text(static_cast<std::size_t>(size) + 1, '\0');
  std::int32_t room = size + 1;
  if (!fn(text.data(), &room)) return {};
  // The plug-in may rewrite room, so clamping to 0..size keeps the text within what was allocated.
  // For example, size 10 with room set to 11 still gives 10 characters.
  text.resize(static_cast<std::size_t>(std::clamp(room, 0, size)));
  return text;
}

std::shared_ptr<TOxModule> TOxModule::Load(const std::string& path) {
  // Plain new is used because the constructor is private. If a later step throws, this only
  // reference goes away and the destructor closes any handle already opened.
  std::shared_ptr<TOxModule> m(new TOxModule());
  m->path_ = path;
  // RTLD_NOW reports unresolved symbols here rather than at a later call. RTLD_LOCAL keeps the
  // plug-in's OX names from resolving symbols of libraries loaded later.
  m->handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!m->handle_) {
    const char* why = dlerror();
    throw TOxSException("Das Plug-in \"" + path + "\" kann nicht geladen werden: " +
                        (why ? why : "unbekannter Fehler"));
  }
  const auto resolve = [&](auto& slot, const char* name) {
    dlerror();
    void* sym = dlsym(m->handle_, name);
    // A null address counts as a missing function.
    if (!sym) {
      throw TOxSException("Das Plug-in \"" + path + "\" ist ungültig: die Funktion " + name +
                          " fehlt.");
    }
    // The symbol is cast to the slot's own pointer type, so each entry gets the signature declared
    // in oxapi.h.
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(sym);
  };
  TOxFunctions& f = m->fn_;
  resolve(f.GetName, "OXGetName");
  resolve(f.GetExts, "OXGetExts");
  resolve(f.GetAbout, "OXGetAbout");
  resolve(f.GetVersion, "OXGetVersion");
  resolve(f.InitModule, "OXInitModule");
  resolve(f.DeInitModule, "OXDeInitModule");
  resolve(f.LastError, "OXLastError");
  resolve(f.GetPlayerMode, "OXGetPlayerMode");
  resolve(f.SetInputName, "OXSetInputName");
  resolve(f.SetInputMode, "OXSetInputMode");
  resolve(f.SetInCB, "OXSetInCB");
  resolve(f.SetOutputName, "OXSetOutputName");
  resolve(f.SetOutputMode, "OXSetOutputMode");
  resolve(f.SetOutCB, "OXSetOutCB");
  resolve(f.UseOutCB, "OXUseOutCB");
  resolve(f.SetOutputDev, "OXSetOutputDev");
  resolve(f.SetDevNum, "OXSetDevNum");
  resolve(f.SetWindow, "OXSetWindow");
  resolve(f.SetBuffers, "OXSetBuffers");
  resolve(f.SetLimits, "OXSetLimits");
  resolve(f.SetPriority, "OXSetPriority");
  resolve(f.SetExtras, "OXSetExtras");
  resolve(f.Open, "OXOpen");
  resolve(f.InitStream, "OXInitStream");
  resolve(f.Play, "OXPlay");
  resolve(f.Pause, "OXPause");
  resolve(f.Resume, "OXResume");
  resolve(f.Stop, "OXStop");
  resolve(f.Close, "OXClose");
  resolve(f.GetSize, "OXGetSize");
  resolve(f.GetPos, "OXGetPos");
  resolve(f.CanSetPos, "OXCanSetPos");
  resolve(f.SetPos, "OXSetPos");
  resolve(f.CanPause, "OXCanPause");
  resolve(f.GetInfo1, "OXGetInfo1");
  resolve(f.GetInfo2, "OXGetInfo2");
  resolve(f.SetVolume, "OXSetVolume");
  resolve(f.GetVolume, "OXGetVolume");
  resolve(f.CanSetVolume, "OXCanSetVolume");
  resolve(f.HasEQ, "OXHasEQ");
  resolve(f.EQ, "OXEQ");
  resolve(f.UseEQ, "OXUseEQ");
  m->name_ = ReadOxInfo(f.GetName);
  m->extensions_ = ParseExtensions(ReadOxInfo(f.GetExts));
  return m;
}

TOxModule::~TOxModule() {
  if (handle_) dlclose(handle_);
}

bool TOxModule::ClaimsExtension(std::string extension) const {
  if (extension.empty()) return false;
  // This is normalised the same way as the stored list, so "MP3" and ".mp3" both match ".mp3".
  extension = NormalizedFileExt(extension);
  return std::find(extensions_.begin(), extensions_.end(), extension) != extensions_.end();
}
