#pragma once
// TWMAEncoder: one audio file to WMA by running the encoder script (our
// `wmcmd` over ffmpeg) with an argument vector (no shell), reading its
// progress lines "... | NN" from a pipe, and afterwards writing the source's
// tag into the new file.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "encoding/wmasettings.h"
#include "metadata/id3tag.h"

class TWMAEncoder {
public:
  TWMAEncoder();

  // ---- Settings
  std::string ScriptName;  // default: wmcmd from the module folders, else empty
  TCodec Codec = TCodec::cCBRStandard;
  bool Use2Pass = true;
  std::string Copyright = "Kodiert mit Melvox";
  bool AppendID3Tag = true;
  std::uint16_t Bitrate = 64;
  std::uint8_t Quality = 25;
  std::uint8_t SampleRateKHz = 44;
  std::uint8_t Channels = 2;
  std::uint8_t BitDepth = 16;
  // Progress in percent, every 100 ms while the script runs and 100 at its end.
  std::function<void(TWMAEncoder& sender, int percent)> OnWait;

  // True when an entry of the codec's list matches the settings.
  bool IsValidSetting() const;
  // "64_44_2", "Q75_44_2", "192_48_2_24".
  std::string SettingText() const;
  // The script's arguments after its name, texts escaped.
  std::vector<std::string> Arguments(const std::string& input, const std::string& output, const std::string& title,
                                     const std::string& artist, const TID3Tag& tag) const;

  // True when a file was produced. An empty output becomes the input with ".wma".
  // Raises EWMAEncoder when the script cannot be started or waited for.
  bool Encode(const std::string& inputFile, std::string outputFile, const std::string& title,
              const std::string& artist);
  // Ends a running Encode from OnWait or another thread: the script is stopped
  // and its output removed.
  void Cancel() { cancelled_ = true; }
  // What the script said when it failed (its error output), else empty.
  const std::string& LastError() const { return lastError_; }

private:
  std::atomic<bool> cancelled_ = false;
  std::string lastError_;
};

// A text for the script: empty becomes "-", a leading "-" gets a space before
// it, and every double quote becomes two single quotes.
std::string EscapeScriptText(const std::string& text);

class EWMAEncoder : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};
