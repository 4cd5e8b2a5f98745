// melvox-cli decode: decodes an MPEG audio file with the decoder core into a
// 16-bit stereo WAV file and reports frames, format and the time taken.

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <cstdlib>
#include <memory>

#include "cli/commands.h"
#include "cli/songfile.h"
#include "platform/filerecovery.h"
#include "platform/filesync.h"
#include "platform/mmio.h"
#include "codec/mpeg/mpeg_decoder.h"

namespace {

// Printed after every usage error of this command.
constexpr const char* kUsage =
    "Aufruf: melvox-cli decode [--half-rate] [--eq WERTE] DATEI AUSGABE.wav\n"
    "  --half-rate  halbe Abtastrate (nur jede zweite Ausgabeprobe)\n"
    "  --eq WERTE   Equalizer: 32 lineare Faktoren durch Kommas getrennt (für beide\n"
    "               Kanäle, Teilband 0 bis 31) oder 64 (erst 32 für links, dann 32\n"
    "               für rechts), z. B. 1,1,0.5,...\n";

// Splits the text on commas; each item must parse completely as a number from 0 to 1000, and !(v
// >= 0.0) also refuses NaN. 32 values feed both channels, while 64 give 32 for left and then 32
// for right. Any other count, an empty item or text such as "1x" returns false, and the arrays are
// written only after all checks pass.
bool ParseGains(const std::string& text, std::array<double, 32>& left,
                std::array<double, 32>& right) {
  std::vector<double> values;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    try {
      std::size_t used = 0;
      const double v = std::stod(item, &used);
      if (used != item.size() || !(v >= 0.0) || v > 1000.0) return false;
      values.push_back(v);
    } catch (const std::exception&) {
      return false;
    }
  }
  if (values.size() != 32 && values.size() != 64) return false;
  for (int i = 0; i < 32; ++i) {
    left[i] = values[i];
    right[i] = values.size() == 64 ? values[32 + i] : values[i];
  }
  return true;
}

mode_t CurrentUmask() {
  // umask can only be read by setting it, so it is set to 0 and restored at once. The value gives
  // a new output the mode open would give: 0666 minus the mask, for example 0644 with mask 022.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// The file the WAV output replaces (behind a symbolic link, the file it names)
// and its status (mode 0 when it does not exist yet). Refuses an output that is
// the input itself, under any name, or that is no regular file.
bool DecodeTarget(const std::string& input, const std::string& output, std::string& target,
                  struct stat& targetStat) {
  target = output;
  targetStat = {};
  struct stat in{}, out{};
  // An output path that cannot be stat'd counts as a new file. target stays the given name and the
  // zeroed status tells the caller there is nothing to copy mode and owner from.
  if (::stat(output.c_str(), &out) != 0) return true;
  // Comparing device and inode catches the same file under another name or link, which a name
  // comparison would miss. If the input itself cannot be stat'd, this check is skipped.
  if (::stat(input.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
    std::fprintf(stderr, "Die Ausgabedatei \"%s\" ist die Eingabedatei selbst; sie würde beim Dekodieren "
                 "zerstört.\n", output.c_str());
    return false;
  }
  if (!S_ISREG(out.st_mode)) {
    std::fprintf(stderr, "Die Ausgabedatei \"%s\" ist keine gewöhnliche Datei.\n", output.c_str());
    return false;
  }
  // realpath resolves links, so the temporary file is placed beside, and replaces, the file the
  // link names rather than the link itself. If realpath fails, the given name is kept.
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(output.c_str(), nullptr), &std::free);
  if (real) target = real.get();
  targetStat = out;
  return true;
}

}  // namespace

int RunDecodeCommand(const TArgs& args) {
  TMpegDecoderOptions options;
  bool eq = false;
  std::array<double, 32> left{}, right{};
  std::vector<std::string> files;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // Options and the two file names may come in any order, and --eq consumes the following
    // argument.
    if (args[i] == "--half-rate") {
      options.halfRate = true;
    } else if (args[i] == "--eq") {
      if (i + 1 >= args.size() || !ParseGains(args[i + 1], left, right)) {
        std::fprintf(stderr, "Ungültige Equalizer-Werte: 32 oder 64 Zahlen von 0 bis 1000 erwartet.\n%s", kUsage);
        return 2;
      }
      eq = true;
      ++i;
    } else if (args[i].starts_with("--")) {
      std::fprintf(stderr, "Unbekannte Option: %s\n%s", args[i].c_str(), kUsage);
      return 2;
    } else {
      files.push_back(args[i]);
    }
  }
  if (files.size() != 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  if (!CheckSongFile(files[0], "\"" + files[0] + "\"", true)) return 1;
  std::string target;
  struct stat targetStat{};
  if (!DecodeTarget(files[0], files[1], target, targetStat)) return 1;
  TidyFolder(FolderOfPath(target));
  // The WAV file grows beside the target and replaces it only once it is complete.
  TFileBeside temp(target);
  // An existing target passes its mode and owner on to the temporary file, while a new one gets
  // 0666 minus the umask. Any failure here stops the command before decoding starts.
  if (temp.Fd() < 0 || !(targetStat.st_mode != 0 ? KeepModeAndOwner(temp.Fd(), targetStat)
                                                  : ::fchmod(temp.Fd(), 0666 & ~CurrentUmask()) == 0)) {
    std::fprintf(stderr, "Ausgabedatei \"%s\" kann nicht angelegt werden.\n", files[1].c_str());
    return 1;
  }

  TMpegFileInput input(files[0]);
  TMpegDecoder decoder(input, options);
  if (eq) {
    decoder.SetEqualiser(left, right);
    decoder.SetEqualiserEnabled(true);
  }
  // 16-bit stereo at the output rate of the first frame: the WAV header is
  // written with that frame.
  TWaveFileWriter out;

  const auto start = std::chrono::steady_clock::now();
  // One buffer of kMaxFramePcm values is reused for every frame, and f.samples says how much of it
  // is valid.
  std::vector<std::int16_t> pcm(kMaxFramePcm);
  std::uint64_t frames = 0, damaged = 0, samples = 0;
  TMpegFormat format;
  TDecodeStatus status = TDecodeStatus::End;
  // The loop ends on the first status other than Frame. That status is kept so that a lost sync
  // can be noted after the summary.
  for (;;) {
    const TDecodedFrame f = decoder.DecodeFrame(pcm);
    status = f.status;
    if (f.status != TDecodeStatus::Frame) break;
    // The output is always 16-bit stereo: a change between mono, stereo and dual
    // channel goes on; only a new rate does not fit the one WAV file.
    if (frames > 0 && f.format.outputRate != format.outputRate) {
      // The frame number is 1-based: if the rate changes in the 11th frame, 11 is printed and 10
      // frames have been written.
      std::fprintf(stderr, "Wechsel der Abtastrate im Datenstrom bei Rahmen %llu (%d Hz); "
                   "die Ausgabe endet davor.\n",
                   static_cast<unsigned long long>(frames + 1), f.format.sampleRate);
      break;
    }
    // The first frame fixes the format and creates the WAV file at its output rate. frames == 0 is
    // also what later reveals an input without any frames.
    if (frames == 0) {
      format = f.format;
      try {
        out.Create(temp.Path(), {1, 2, static_cast<std::uint32_t>(format.outputRate), 16});
      } catch (const EMMIOError&) {
        std::fprintf(stderr, "Ausgabedatei \"%s\" kann nicht angelegt werden.\n", files[1].c_str());
        return 1;
      }
    }
    ++frames;
    if (f.damaged) ++damaged;
    try {
      // Each stereo sample takes 4 bytes, two 16-bit channels, so 1152 samples write 4608 bytes.
      out.WriteSamples({reinterpret_cast<const std::uint8_t*>(pcm.data()), static_cast<std::size_t>(f.samples) * 4});
    } catch (const EMMIOError&) {
      std::fprintf(stderr, "Schreibfehler in \"%s\".\n", files[1].c_str());
      return 1;
    }
    samples += static_cast<std::uint64_t>(f.samples);
  }
  // The measured time covers decoding and writing only, not the checks made before the loop.
  const double ms = std::chrono::duration<double, std::milli>(
                        std::chrono::steady_clock::now() - start).count();
  if (frames == 0) {
    std::fprintf(stderr, "Keine MPEG-Audio-Rahmen in \"%s\" gefunden.\n", files[0].c_str());
    return 1;
  }
  // The writer must close successfully before Commit, so the target is only replaced by a file
  // whose writing succeeded.
  bool written = true;
  try {
    out.Close();
  } catch (const EMMIOError&) {
    written = false;
  }
  if (!written || !temp.Commit()) {
    std::fprintf(stderr, "Schreibfehler in \"%s\".\n", files[1].c_str());
    return 1;
  }
  // The duration is based on the output rate; for example, 441000 samples at 44100 Hz print 10.000
  // s. format is valid here because frames > 0.
  const double seconds = static_cast<double>(samples) / format.outputRate;
  std::printf("Rahmen: %llu\n", static_cast<unsigned long long>(frames));
  if (damaged) std::printf("Beschädigte Rahmen: %llu\n", static_cast<unsigned long long>(damaged));
  std::printf("Abtastrate: %d Hz\n", format.sampleRate);
  // The output rate is printed only when it differs from the source rate, as with --half-rate.
  if (format.outputRate != format.sampleRate)
    std::printf("Ausgaberate: %d Hz\n", format.outputRate);
  std::printf("Kanäle: %d\n", format.channels);
  std::printf("Layer: %d\n", format.layer);
  std::printf("Dauer: %.3f s\n", seconds);
  std::printf("Benötigte Zeit: %.1f ms\n", ms);
  if (status == TDecodeStatus::NoSync)
    std::printf("Hinweis: Suche nach dem nächsten Rahmen erfolglos, Dekodierung beendet.\n");
  return 0;
}
