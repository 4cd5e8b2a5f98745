#pragma once
// TOxPlayer: one player of a decoder plug-in. Settings made before Init are
// kept and handed to the plug-in when Init loads it; afterwards every call goes
// straight to the plug-in's export. A call the plug-in refuses raises
// TOxSException with the plug-in's error code in a German message; GetSize,
// GetPosition and GetPlayerMode answer -1 instead, SetPosition false.

#include <cstdint>
#include <memory>
#include <string>

#include "toolsapi/oxmodule.h"

class TOxPlayerMan;

class TOxPlayer {
public:
  explicit TOxPlayer(TOxPlayerMan& man);
  // Closes the player in the plug-in (OXDeInitModule) before the module goes.
  ~TOxPlayer();
  TOxPlayer(const TOxPlayer&) = delete;
  TOxPlayer& operator=(const TOxPlayer&) = delete;

  // The plug-in's file name ("oxmpeg.OXP"), or a path.
  const std::string& PlugInFile() const { return plugInFile_; }
  void SetPlugInFile(const std::string& file) { plugInFile_ = file; }

  // Loads the plug-in and creates the player in it; once (later calls do
  // nothing). Throws TOxSException.
  void Init();
  bool Initialised() const { return player_ != nullptr; }
  bool ModuleAssigned() const { return module_ != nullptr; }
  const TOxModule* Module() const { return module_.get(); }

  void SetInputMode(int mode);
  void SetOutputMode(int mode);
  void SetOutputName(const std::string& name);
  void SetBuffersCount(int count);
  void SetBufferSize(int size);
  void SetDevNum(int device);
  void SetLimits(int startMs, int endMs);
  int OutputMode() const { return outputMode_; }

  void SetInputName(const std::string& name);
  void Open();
  void InitStream();
  void Play();
  void Pause();
  void Resume();
  void Stop();
  void Close();

  int GetSize();
  int GetPosition();
  bool SetPosition(int ms);
  int GetPlayerMode();
  int LastError();
  // Channel mode, layer, bit rate and sample rate of the prepared stream.
  OXStreamInfo GetStreamInfo();
  // The plug-in's handle for the calls this class does not forward.
  OXHANDLE Handle() const { return player_; }

private:
  void Check(bool ok, const char* what);
  const TOxFunctions& Fn() const;
  void ApplyBuffers();

  TOxPlayerMan& man_;
  std::string plugInFile_;
  std::shared_ptr<TOxModule> module_;
  OXHANDLE player_ = nullptr;
  int inputMode_ = 0, outputMode_ = 0;
  std::string outputName_;
  int buffersCount_ = 0, bufferSize_ = 0;
  int device_ = 0;
  int startMs_ = 0, endMs_ = 0;
};

// The German text of a plug-in error code.
std::string OxErrorText(int code);
