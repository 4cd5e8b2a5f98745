/*
 * Drives one player of a decoder plug-in. Settings are stored in fields first. Once Init has
 * loaded the module through the owning TOxPlayerMan and created the player handle, Init replays
 * the stored settings and later setters forward at once. Transport calls go through Fn, which
 * throws until Init has run. Each refused call goes through Check, which turns the plug-in's
 * LastError code into a German TOxSException.
 */
#include "toolsapi/oxplayer.h"

#include "toolsapi/oxplayerman.h"

std::string OxErrorText(int code) {
  switch (code) {
    case OX_ERR_NONE: return "kein Fehler";
    case OX_ERR_MODE: return "im aktuellen Zustand nicht erlaubt";
    case OX_ERR_STREAM: return "der Datenstrom kann nicht vorbereitet werden";
    case OX_ERR_INPUT: return "die Eingabe kann nicht geöffnet oder gelesen werden oder enthält keine gültigen MPEG-Rahmen";
    case OX_ERR_OUTPUT: return "die Ausgabe kann nicht geöffnet oder beschrieben werden";
    case OX_ERR_NO_CALLBACKS: return "die Ausgaberückrufe sind nicht gesetzt";
    default: return "unbekannter Fehler";
  }
}

TOxPlayer::TOxPlayer(TOxPlayerMan& man) : man_(man) {}

TOxPlayer::~TOxPlayer() {
  // This runs in the body, before module_ is released, so the library is still loaded when its
  // DeInitModule is called.
  if (player_) module_->Fn().DeInitModule(player_);
}

const TOxFunctions& TOxPlayer::Fn() const {
  if (!player_) throw TOxSException("Das Plug-in \"" + plugInFile_ + "\" ist nicht geladen.");
  return module_->Fn();
}

void TOxPlayer::Check(bool ok, const char* what) {
  if (ok) return;
  // The code is read from the plug-in before throwing; it is -1 when there is no player.
  const int code = player_ ? module_->Fn().LastError(player_) : -1;
  throw TOxSException(std::string(what) + " mit \"" + plugInFile_ + "\" fehlgeschlagen: " +
                      OxErrorText(code) + " (Fehler " + std::to_string(code) + ").");
}

void TOxPlayer::Init() {
  if (player_) return;
  if (plugInFile_.empty()) throw TOxSException("Für den Spieler ist kein Plug-in angegeben.");
  // The module and handle stay in locals until InitModule succeeds. A throw here therefore leaves
  // player_ null so Init can be called again, and the local reference then releases the module.
  std::shared_ptr<TOxModule> module = man_.LoadModule(plugInFile_);
  OXHANDLE player = module->Fn().InitModule();
  if (!player) {
    throw TOxSException("Das Plug-in \"" + plugInFile_ + "\" kann keinen Spieler anlegen.");
  }
  module_ = std::move(module);
  player_ = player;
  const TOxFunctions& f = module_->Fn();
  // The stored settings are replayed in this order. An empty output name is not sent, and a
  // refusal throws with player_ already set.
  Check(f.SetInputMode(player_, inputMode_), "Eingabeart setzen");
  Check(f.SetOutputMode(player_, outputMode_), "Ausgabeart setzen");
  if (!outputName_.empty()) Check(f.SetOutputName(player_, outputName_.c_str()), "Ausgabedatei setzen");
  Check(f.SetDevNum(player_, device_), "Ausgabegerät setzen");
  Check(f.SetLimits(player_, startMs_, endMs_), "Grenzen setzen");
  ApplyBuffers();
}

void TOxPlayer::ApplyBuffers() {
  // Before Init this only stores the values. Both buffer setters share it, so count and size
  // always reach the plug-in as a pair.
  if (player_) Check(module_->Fn().SetBuffers(player_, buffersCount_, bufferSize_), "Puffer setzen");
}

void TOxPlayer::SetInputMode(int mode) {
  inputMode_ = mode;
  if (player_) Check(Fn().SetInputMode(player_, mode), "Eingabeart setzen");
}

void TOxPlayer::SetOutputMode(int mode) {
  outputMode_ = mode;
  if (player_) Check(Fn().SetOutputMode(player_, mode), "Ausgabeart setzen");
}

void TOxPlayer::SetOutputName(const std::string& name) {
  outputName_ = name;
  if (player_) Check(Fn().SetOutputName(player_, name.c_str()), "Ausgabedatei setzen");
}

void TOxPlayer::SetBuffersCount(int count) {
  buffersCount_ = count;
  ApplyBuffers();
}

void TOxPlayer::SetBufferSize(int size) {
  bufferSize_ = size;
  ApplyBuffers();
}

void TOxPlayer::SetDevNum(int device) {
  device_ = device;
  if (player_) Check(Fn().SetDevNum(player_, device), "Ausgabegerät setzen");
}

void TOxPlayer::SetLimits(int startMs, int endMs) {
  startMs_ = startMs;
  endMs_ = endMs;
  if (player_) Check(Fn().SetLimits(player_, startMs, endMs), "Grenzen setzen");
}

// Unlike the settings above, the input name is not stored, and Fn throws before Init.
void TOxPlayer::SetInputName(const std::string& name) {
  Check(Fn().SetInputName(player_, name.c_str()), "Eingabedatei setzen");
}

void TOxPlayer::Open() { Check(Fn().Open(player_), "Öffnen"); }
void TOxPlayer::InitStream() { Check(Fn().InitStream(player_), "Vorbereiten des Datenstroms"); }
void TOxPlayer::Play() { Check(Fn().Play(player_), "Abspielen"); }
void TOxPlayer::Pause() { Check(Fn().Pause(player_), "Anhalten"); }
void TOxPlayer::Resume() { Check(Fn().Resume(player_), "Fortsetzen"); }
void TOxPlayer::Stop() { Check(Fn().Stop(player_), "Stoppen"); }
void TOxPlayer::Close() { Check(Fn().Close(player_), "Schließen"); }

int TOxPlayer::GetSize() { return player_ ? module_->Fn().GetSize(player_) : -1; }
int TOxPlayer::GetPosition() { return player_ ? module_->Fn().GetPos(player_) : -1; }
bool TOxPlayer::SetPosition(int ms) { return player_ && module_->Fn().SetPos(player_, ms); }
int TOxPlayer::GetPlayerMode() { return player_ ? module_->Fn().GetPlayerMode(player_) : -1; }
int TOxPlayer::LastError() { return player_ ? module_->Fn().LastError(player_) : -1; }

OXStreamInfo TOxPlayer::GetStreamInfo() {
  OXStreamInfo info{};
  // The plug-in gets the struct's size, so it knows how much it may fill; any fields it leaves
  // alone stay zero.
  std::int32_t size = sizeof info;
  Check(Fn().GetInfo1(player_, &info, &size), "Lesen der Datenstromangaben");
  return info;
}
