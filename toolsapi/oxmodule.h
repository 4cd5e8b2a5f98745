#pragma once
// One loaded decoder plug-in: the library handle (closed with the last
// reference) and its 42 OX functions, resolved when it is loaded.

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "abi/oxapi.h"

// Failures of the plug-in manager and its players, with a German message.
class TOxSException : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

struct TOxFunctions {
  decltype(&OXGetName) GetName;
  decltype(&OXGetExts) GetExts;
  decltype(&OXGetAbout) GetAbout;
  decltype(&OXGetVersion) GetVersion;
  decltype(&OXInitModule) InitModule;
  decltype(&OXDeInitModule) DeInitModule;
  decltype(&OXLastError) LastError;
  decltype(&OXGetPlayerMode) GetPlayerMode;
  decltype(&OXSetInputName) SetInputName;
  decltype(&OXSetInputMode) SetInputMode;
  decltype(&OXSetInCB) SetInCB;
  decltype(&OXSetOutputName) SetOutputName;
  decltype(&OXSetOutputMode) SetOutputMode;
  decltype(&OXSetOutCB) SetOutCB;
  decltype(&OXUseOutCB) UseOutCB;
  decltype(&OXSetOutputDev) SetOutputDev;
  decltype(&OXSetDevNum) SetDevNum;
  decltype(&OXSetWindow) SetWindow;
  decltype(&OXSetBuffers) SetBuffers;
  decltype(&OXSetLimits) SetLimits;
  decltype(&OXSetPriority) SetPriority;
  decltype(&OXSetExtras) SetExtras;
  decltype(&OXOpen) Open;
  decltype(&OXInitStream) InitStream;
  decltype(&OXPlay) Play;
  decltype(&OXPause) Pause;
  decltype(&OXResume) Resume;
  decltype(&OXStop) Stop;
  decltype(&OXClose) Close;
  decltype(&OXGetSize) GetSize;
  decltype(&OXGetPos) GetPos;
  decltype(&OXCanSetPos) CanSetPos;
  decltype(&OXSetPos) SetPos;
  decltype(&OXCanPause) CanPause;
  decltype(&OXGetInfo1) GetInfo1;
  decltype(&OXGetInfo2) GetInfo2;
  decltype(&OXSetVolume) SetVolume;
  decltype(&OXGetVolume) GetVolume;
  decltype(&OXCanSetVolume) CanSetVolume;
  decltype(&OXHasEQ) HasEQ;
  decltype(&OXEQ) EQ;
  decltype(&OXUseEQ) UseEQ;
};

class TOxModule {
public:
  // Loads the library at `path` and resolves every function; throws
  // TOxSException naming the file and what is wrong.
  static std::shared_ptr<TOxModule> Load(const std::string& path);
  ~TOxModule();
  TOxModule(const TOxModule&) = delete;
  TOxModule& operator=(const TOxModule&) = delete;

  const TOxFunctions& Fn() const { return fn_; }
  const std::string& Path() const { return path_; }
  const std::string& Name() const { return name_; }
  // The extensions from OXGetExts, lower case with their dot (".mp3").
  const std::vector<std::string>& Extensions() const { return extensions_; }
  // `extension` with or without its dot, any case.
  bool ClaimsExtension(std::string extension) const;

private:
  TOxModule() = default;

  void* handle_ = nullptr;
  std::string path_;
  std::string name_;
  std::vector<std::string> extensions_;
  TOxFunctions fn_{};
};

// An info string of the plug-in (OXGetName, OXGetExts, OXGetAbout), asked for
// its length first.
std::string ReadOxInfo(decltype(&OXGetName) fn);
