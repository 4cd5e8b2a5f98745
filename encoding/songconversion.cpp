/*
 * Converts songs of the music database to Wave, MP3 or WMA and puts the new files in place of the
 * old. Prepare fixes the target format, asking when none is set, and builds the needed encoder
 * once. ConvertSongs runs ConvertSong for each chosen song under one progress display and stops at
 * the first failure or cancel. ConvertSong finds the source (a cache copy for CD songs), has
 * ConvertFile produce the target, checks it against the source, deletes the source and updates the
 * database. stopReason_ keeps why a run stopped.
 */
#include "encoding/songconversion.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include "core/database/viewlinks.h"
#include "core/playback/ondixplaysound.h"
#include "core/playback/playsound.h"
#include "metadata/readid3tag.h"
#include "metadata/saveid3tag.h"
#include "platform/filesync.h"
#include "toolsapi/oxplayer.h"
#include "toolsapi/paths.h"
#include "toolsapi/text.h"

namespace {

namespace fs = std::filesystem;

// Indexed by Format: Prepare sets Format to the list choice plus one, so Wave, MP3 and WMA pick
// entries 1 to 3.
constexpr const char* kExtensions[] = {"", ".wav", ".mp3", ".wma"};


// A name beside `target` for a file in the making.
std::string PartName(const std::string& target, const char* what) {
  // A hidden name in target's folder, kept apart between processes by the process id. Target
  // /m/a.mp3, what "wave" and pid 42 give /m/.a.mp3.melvox-wave-42.mp3.
  const fs::path p(target);
  return (p.parent_path() / ("." + p.filename().string() + ".melvox-" + what + "-" + std::to_string(::getpid()) +
                             p.extension().string()))
      .string();
}

void Remove(const std::string& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

TID3Tag ReadTag(const std::string& file) {
  TID3Tag tag;
  TReadID3TagOptions options;
  options.FailIfNotExists = true;
  options.FullScan = true;
  ReadID3Tag(file, tag, options);
  return tag;
}

// The record's tag part with the format part of `format`.
TID3Tag WithFormatOf(const TID3Tag& record, const TID3Tag& format, const std::string& file) {
  // Starts from the new file's tag, so its format fields such as FormatText and Length stay. It
  // then takes the listed user fields from the database record and the new file name.
  TID3Tag tag = format;
  tag.FileName = file;
  tag.Title = record.Title;
  tag.Artist = record.Artist;
  tag.Album = record.Album;
  tag.Year = record.Year;
  tag.Comment = record.Comment;
  tag.Genre = record.Genre;
  tag.Track = record.Track;
  tag.PlayCount = record.PlayCount;
  tag.PreviewPos = record.PreviewPos;
  tag.Flags = record.Flags;
  tag.MainGenre = record.MainGenre;
  tag.HasFlag8 = record.HasFlag8;
  tag.AddTime = record.AddTime;
  return tag;
}

}  // namespace

TSongConversion::TSongConversion(TMusicDatabase& db, TMessageFunctions& messages) : db_(db), messages_(messages) {}

TSongConversion::~TSongConversion() = default;

bool TSongConversion::Prepare() {
  if (Format == mfNone) {
    // Preselects the last format used: MP3 gives 1, WMA gives 2, anything else gives Wave at 0.
    int choice = db_.LastMusicFormat == mfMP3 ? 1 : db_.LastMusicFormat == mfWMA ? 2 : 0;
    if (!messages_.ChooseItem("Konvertieren", "Zielformat:", {"Wave", "MP3", "WMA"}, choice)) return false;
    if (choice < 0 || choice > 2) return false;
    Format = static_cast<TMusicFormat>(choice + 1);
    db_.LastMusicFormat = Format;
  }
  // Each encoder is built once and kept. EMp3Encoder is rethrown as ESongConversion, so callers
  // catch one kind of error.
  if (Format == mfMP3 && !mp3_) {
    try {
      mp3_ = std::make_unique<TBladeEncLibrary>(BladeEncFile);
    } catch (const EMp3Encoder& e) {
      throw ESongConversion(e.what());
    }
  }
  if (Format == mfWMA && !wma_) {
    wma_ = std::make_unique<TWMAEncoder>();
    if (!WMAScript.empty()) wma_->ScriptName = WMAScript;
    const TWMAEncoderSettings& s = db_.WMAEncoderSettings;
    wma_->Codec = static_cast<TCodec>(s.Codec < kCodecCount ? s.Codec : 0);
    wma_->Bitrate = s.Bitrate;
    wma_->Quality = s.Quality;
    wma_->SampleRateKHz = s.SampleRateKHz;
    wma_->Channels = s.Channels;
    wma_->BitDepth = s.BitDepth;
    wma_->Use2Pass = s.Use2Pass;
    wma_->AppendID3Tag = true;
    // SubProgress returning true means the user cancelled, and that is passed on to the encoder.
    wma_->OnWait = [this](TWMAEncoder& e, int percent) {
      if (db_.SubProgress(percent, 100)) e.Cancel();
    };
    // Refused before any song is touched, with the reason (the encoder itself would only say "no file").
    std::error_code ec;
    // Each failed check resets wma_, so the next Prepare builds and checks the encoder again.
    if (wma_->ScriptName.empty() || !fs::exists(wma_->ScriptName, ec)) {
      wma_.reset();
      throw ESongConversion("Der WMA-Encoder wmcmd wurde nicht gefunden. Konvertieren in WMA ist nicht möglich.");
    }
    const char* codec = CodecInfo(wma_->Codec).ScriptCodec;
    if (!EncoderCanMake(wma_->Codec)) {
      wma_.reset();
      throw ESongConversion(std::string("Den Codec ") + codec +
                            " kann der WMA-Encoder auf diesem System nicht erzeugen. Konvertieren in WMA ist nicht möglich.");
    }
    if (!wma_->IsValidSetting()) {
      const std::string setting = wma_->SettingText();
      wma_.reset();
      throw ESongConversion(std::string("Die WMA-Einstellungen ") + codec + " " + setting +
                            " sind ungültig. Konvertieren in WMA ist nicht möglich.");
    }
  }
  return true;
}

// which is kSelectAll, kSelectMarked or one song index. Songs are collected by file name and found
// again by name before each conversion, since conversions change the database; a name no longer
// present is skipped.
int TSongConversion::ConvertSongs(int which) {
  stopReason_.clear();
  if (!Prepare()) return 0;
  std::vector<std::string> keys;
  for (int i = 0; i < db_.Count(); ++i) {
    const bool chosen = which == kSelectAll ||
                        (which == kSelectMarked && db_.SongListView() != nullptr && db_.SongListView()->IsSelected(i)) ||
                        which == i;
    if (chosen) keys.push_back(db_.Songs(i).FileName);
  }
  if (keys.empty()) return 0;
  db_.CheckBusy();
  db_.StartProgress("Konvertieren", true);
  int converted = 0;
  try {
    for (std::size_t k = 0; k < keys.size(); ++k) {
      if (db_.Progress(static_cast<int>(k), static_cast<int>(keys.size()), 0, 100)) {
        stopReason_ = "Das Konvertieren wurde abgebrochen.";
        break;
      }
      int index = -1;
      for (int i = 0; i < db_.Count() && index < 0; ++i)
        if (db_.Songs(i).FileName == keys[k]) index = i;
      if (index < 0) continue;
      // A false from ConvertSong ends the whole run, with stopReason_ saying why.
      if (!ConvertSong(index)) break;
      ++converted;
    }
  } catch (...) {
    db_.EndProgress(true);
    throw;
  }
  db_.EndProgress(true);
  return converted;
}

bool TSongConversion::ConvertSong(int index) {
  const TID3Tag record = db_.Songs(index);
  const std::string key = record.FileName;
  std::string source = key;
  const bool cdSong = !key.empty() && key[0] == ':';
  // Keys starting with ':' are CD songs. The CachedCopy callback, when set, takes precedence over
  // the database's cache path.
  if (cdSong) {
    // A CD song only from its copy in the song cache; the CD is never touched.
    std::optional<std::string> copy;
    if (CachedCopy) {
      copy = CachedCopy(key);
    } else if (std::string path; db_.GetCachePath(record, path)) {
      copy = path;
    }
    if (!copy) {
      stopReason_ = "Der Song " + key + " liegt auf einer CD und hat keine Kopie im Song-Cache; das Konvertieren wurde beendet.";
      return false;
    }
    source = *copy;
  }
  // A source already carrying the format's extension gives itself back, for example a .wav song
  // with Wave as target.
  const std::string target = ChangeFileExt(source, kExtensions[Format]);
  // Already in the target format: nothing to do.
  if (target == source) return true;
  const TID3Tag before = ReadTag(source);
  db_.ReleaseOpenedFile(key);
  TID3Tag tag = record;
  if (!ConvertFile(source, tag)) {
    if (stopReason_.empty()) stopReason_ = "Das Konvertieren von " + source + " wurde abgebrochen.";
    return false;
  }

  // The new file must stand for the old one before the old one goes.
  const TID3Tag after = ReadTag(target);
  std::error_code ec;
  // Complete means the target exists, has a recognised format and has a length within 1 of the
  // source's: 215 against 216 passes, 215 against 217 fails.
  const bool complete = fs::exists(target, ec) && !after.FormatText.empty() && after.Length > 0 &&
                        std::abs(static_cast<int>(after.Length) - static_cast<int>(before.Length)) <= 1;
  if (!complete) {
    Remove(target);
    stopReason_ = "Die konvertierte Datei " + target + " ist unvollständig.";
    messages_.ErrMessage("Die konvertierte Datei " + target + " ist unvollständig; " + source +
                         " bleibt erhalten. Das Konvertieren wurde beendet.");
    return false;
  }
  // A source that cannot be removed is only reported; the conversion still counts.
  fs::permissions(source, fs::perms::owner_write, fs::perm_options::add, ec);
  Remove(source);
  if (fs::exists(source, ec)) messages_.ErrMessage("Kann die Datei " + source + " nicht löschen");

  TID3Tag updated = WithFormatOf(record, after, target);
  // WMA targets get no tag written here; their encoder was set up with AppendID3Tag in Prepare.
  if (Format != mfWMA) SaveID3Tag(target, updated, false, false);
  // A converted cache copy leaves the CD song's key as it is; its format follows.
  if (source == key) db_.ReplaceSongFile(index, target);
  // The cache entry names the new copy from now on.
  if (cdSong) db_.SetCacheFile(key, target);
  db_.UpdateMP3(target, index, true, updated);
  return true;
}

bool TSongConversion::ConvertFile(const std::string& source, TID3Tag& tag) {
  // Prepare runs again so that a direct call works without ConvertSongs. Once format and encoder
  // exist it simply returns true; a declined format choice returns false.
  if (!Prepare()) return false;
  const std::string target = ChangeFileExt(source, kExtensions[Format]);
  switch (Format) {
    case mfWave: return ToWave(source, target);
    case mfMP3: {
      if (SameTextI(fs::path(source).extension().string(), ".wav")) return ToMp3(source, target);
      // Any other song is first made into a WAV file.
      const std::string wave = PartName(target, "wave") + ".wav";
      try {
        // The temporary WAVE is removed on success, failure and exception alike. The && skips
        // encoding when decoding was cancelled.
        const bool done = ToWave(source, wave) && ToMp3(wave, target);
        Remove(wave);
        return done;
      } catch (...) {
        Remove(wave);
        throw;
      }
    }
    case mfWMA: {
      bool done = false;
      try {
        done = wma_->Encode(source, target, tag.Title, tag.Artist);
      } catch (const EWMAEncoder& e) {
        throw ESongConversion(e.what());
      }
      // false with a LastError is an encoder failure and is raised; false without one is a cancel.
      if (!done && !wma_->LastError().empty()) throw ESongConversion(wma_->LastError());
      return done;
    }
    default: return false;
  }
}

bool TSongConversion::ToMp3(const std::string& source, const std::string& target) {
  TMp3Settings settings;
  settings.Bitrate = db_.MP3EncoderSettings.Bitrate;
  settings.SampleRate = db_.MP3EncoderSettings.SampleRate;
  settings.Channels = Mp3ChannelCount(db_.MP3EncoderSettings.Channels);
  try {
    // SubProgress true means cancel, so the result is negated for the encoder's callback. The max
    // guards against a zero total: 500 of 1000 bytes reports 50.
    return EncodeWaveToMp3(*mp3_, source, target, settings, [this](std::uint64_t done, std::uint64_t total) {
      return !db_.SubProgress(static_cast<int>(done * 100 / std::max<std::uint64_t>(total, 1)), 100);
    });
  } catch (const EMp3Encoder& e) {
    throw ESongConversion(e.what());
  }
}

bool TSongConversion::ToWave(const std::string& source, const std::string& target) {
  // Decodes by playing the file with only the Ondix backend and no autoplay, with the player given
  // the part file as its output name.
  TPlaySound ps(nullptr, db_.Runtime(), messages_);
  ps.SetUseFMOD(false);
  ps.SetUseMCI(false);
  ps.SetUseWinAmp(false);
  ps.SetUseOndix(true);
  ps.SetPlayExtern(false);
  ps.SetAutoPlay(false);
  ps.SetFileName(source);
  auto* engine = dynamic_cast<TOndixPlaySound*>(ps.Backend());
  if (engine == nullptr || engine->Player() == nullptr)
    throw ESongConversion("Die Datei " + source + " kann nicht mit dem Decoder-Plug-in gelesen werden");
  const std::string part = PartName(target, "wave");
  engine->Player()->SetOutputMode(1);
  engine->Player()->SetOutputName(part);
  ps.Play();
  // Polls every 100 ms, processing runtime messages between polls, until playback is closed or
  // stopped. Progress is position over length in thousandths, with length at least 1. A cancel
  // stops, closes and deletes the part file.
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    db_.Runtime().ProcessMessages();
    const TPSStatus status = ps.Status();
    if (status == TPSStatus::psClosed || status == TPSStatus::psStopped) break;
    const std::uint32_t length = ps.Length();
    if (db_.SubProgress(static_cast<int>(ps.Position() / 1000), static_cast<int>(std::max<std::uint32_t>(length / 1000, 1)))) {
      ps.Stop();
      ps.Close();
      Remove(part);
      return false;
    }
  }
  ps.Close();
  std::error_code ec;
  // The part file is renamed onto target only after playback ends, so target never holds a partial
  // decoding; a failed rename removes the part.
  if (!fs::exists(part, ec)) throw ESongConversion("Die Datei " + target + " wurde nicht geschrieben");
  fs::rename(part, target, ec);
  if (ec) {
    Remove(part);
    throw ESongConversion("Die Datei " + target + " kann nicht angelegt werden (" + ec.message() + ")");
  }
  return true;
}
