// melvox-cli encode-mp3: a 16-bit PCM WAVE file to MP3 through the encoder library.

#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "encoding/mp3encoder.h"

namespace {

constexpr const char* kUsage =
    "Aufruf: melvox-cli encode-mp3 [--bitrate KBIT] [--rate HZ] [--channels N] EINGABE.wav AUSGABE.mp3\n"
    "  Vorgabe: 128 kbit/s, 44100 Hz, 2 Kanäle; Frequenz und Kanäle müssen zur Wave-Datei passen.\n";

// Accepts up to six decimal digits only, so stoi cannot overflow; signs and empty text are
// refused.
bool ParseNumber(const std::string& text, std::int32_t& value) {
  if (text.empty() || text.size() > 6) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  value = std::stoi(text);
  return true;
}

}  // namespace

int RunEncodeMp3Command(const TArgs& args) {
  TMp3Settings settings;
  std::vector<std::string> files;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Points at the settings field the option fills, or is nullptr for any other word. The parsed
    // number lands directly in that field, so a repeated option overwrites the earlier value.
    std::int32_t* value = a == "--bitrate" ? &settings.Bitrate
                          : a == "--rate"  ? &settings.SampleRate
                          : a == "--channels" ? &settings.Channels
                                              : nullptr;
    if (value != nullptr) {
      if (i + 1 >= args.size() || !ParseNumber(args[i + 1], *value)) {
        std::fprintf(stderr, "%s erwartet eine Zahl\n%s", a.c_str(), kUsage);
        return 2;
      }
      ++i;
    } else if (!a.empty() && a[0] == '-' && a != "-") {
      std::fprintf(stderr, "Unbekannte Option: %s\n%s", a.c_str(), kUsage);
      return 2;
    } else {
      files.push_back(a);
    }
  }
  // The channel count is checked only after parsing, so --channels 3 just prints the usage text
  // and returns 2.
  if (files.size() != 2 || (settings.Channels != 1 && settings.Channels != 2)) {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  try {
    // The library object is created for this call and lives for the whole encoding. An encoder
    // error returns 1.
    TBladeEncLibrary library;
    EncodeWaveToMp3(library, files[0], files[1], settings);
  } catch (const EMp3Encoder& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
