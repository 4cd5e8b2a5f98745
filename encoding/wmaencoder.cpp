/*
 * Runs the WMA encoder script as a child process to turn one audio file into WMA. Encode first
 * checks the input, the script and the setting. It then builds an argument vector from the
 * settings and the input's tag, spawns the script with its output and error streams on two
 * non-blocking pipes, and polls every 100 ms. On each pass it reports the percent read from the
 * output to OnWait, until the child ends or Cancel is set. A produced file then gets the source's
 * tag texts and counters written over its own format part.
 */
#include "encoding/wmaencoder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "metadata/readid3tag.h"
#include "metadata/saveid3tag.h"
#include "toolsapi/oxplayerman.h"
#include "toolsapi/paths.h"
#include "toolsapi/text.h"

// The parent's environment, handed unchanged to the spawned script.
extern char** environ;

namespace {

constexpr const char* kScriptFile = "wmcmd";

// Both ends of a pipe, closed on every way out.
struct TPipe {
  // -1 marks an end that is already closed, so both the destructor and CloseWrite skip it.
  int fd[2] = {-1, -1};
  TPipe() {
    // O_CLOEXEC keeps the parent's ends out of the child; the child gets the write ends only
    // through the dup2 actions onto descriptors 1 and 2, which clear that flag on the copies.
    if (::pipe2(fd, O_CLOEXEC) != 0) throw EWMAEncoder("Fehler beim Starten der Konsole");
  }
  ~TPipe() {
    for (int f : fd)
      if (f >= 0) ::close(f);
  }
  void CloseWrite() {
    ::close(fd[1]);
    fd[1] = -1;
  }
};

// Reads what is there without waiting.
void Drain(int fd, std::string& into) {
  char buffer[4096];
  for (;;) {
    // The read ends are non-blocking, so read returns -1 once nothing is pending and 0 at end of
    // file; both end the loop.
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return;
    // Once the text passes 65536 bytes, only its last 4096 are kept: at 65600 bytes the first
    // 61504 are erased.
    into.append(buffer, static_cast<std::size_t>(n));
    // The last screenful is all that is read back.
    if (into.size() > 65536) into.erase(0, into.size() - 4096);
  }
}

int PercentOf(const std::string& output) {
  // Only the last 512 characters are looked at, so the newest progress text decides.
  std::string screen = output.size() > 512 ? output.substr(output.size() - 512) : output;
  screen = Trim(screen);
  // The number is whatever follows the last '|' after trimming: "pass 1 | 42" gives 42, while "|
  // 42%", "| 1000" or no bar at all gives 0.
  const std::size_t bar = screen.rfind('|');
  if (bar == std::string::npos) return 0;
  const std::string number = Trim(screen.substr(bar + 1));
  if (number.empty() || number.size() > 3) return 0;
  for (char c : number)
    if (c < '0' || c > '9') return 0;
  // At most three digits reach this point, so stoi cannot overflow.
  return std::stoi(number);
}

}  // namespace

std::string EscapeScriptText(const std::string& text) {
  // Examples: "" becomes "-", "-live" becomes " -live", and say "hi" becomes say ''hi''.
  if (text.empty()) return "-";
  std::string out = text[0] == '-' ? " " + text : text;
  return ReplaceAll(out, "\"", "''");
}

// An empty or missing ScriptName makes Encode return false without starting anything.
TWMAEncoder::TWMAEncoder() { ScriptName = FindModuleFile(kScriptFile); }

bool TWMAEncoder::IsValidSetting() const {
  return IsValidWMASetting(Codec, Bitrate, Quality, SampleRateKHz, Channels, BitDepth);
}

std::string TWMAEncoder::SettingText() const {
  const TCodecInfo& info = CodecInfo(Codec);
  // Quality codecs write "Q" and the quality, the others the bit rate; quality 75, 44 kHz, 2
  // channels, 24 bits on a codec with bit depth gives "Q75_44_2_24".
  std::string s = info.QualityForm ? "Q" + std::to_string(Quality) : std::to_string(Bitrate);
  s += "_" + std::to_string(SampleRateKHz) + "_" + std::to_string(Channels);
  if (info.WithBitDepth) s += "_" + std::to_string(BitDepth);
  return s;
}

std::vector<std::string> TWMAEncoder::Arguments(const std::string& input, const std::string& output,
                                                const std::string& title, const std::string& artist,
                                                const TID3Tag& tag) const {
  const TCodecInfo& info = CodecInfo(Codec);
  // The -rating value carries the play count, then album and year on CRLF-separated lines.
  const std::string rating = std::to_string(tag.PlayCount) + "\r\nAlbum: " + tag.Album + "\r\nYear: " + tag.Year;
  // Use2Pass picks one of the codec's two mode numbers; the four free texts go through
  // EscapeScriptText, the paths and the rating do not.
  return {"-a_codec",     info.ScriptCodec,
          "-a_mode",      std::to_string(Use2Pass ? info.TwoPassMode : info.OnePassMode),
          "-a_setting",   SettingText(),
          "-audioonly",   "-author",
          EscapeScriptText(artist), "-title",
          EscapeScriptText(title),  "-copyright",
          EscapeScriptText(Copyright), "-description",
          EscapeScriptText(tag.Comment), "-rating",
          rating,         "-input",
          input,          "-output",
          output};
}

bool TWMAEncoder::Encode(const std::string& inputFile, std::string outputFile, const std::string& title,
                         const std::string& artist) {
  // Reset on entry so that a cancel left from an earlier run does not stop this one.
  lastError_.clear();
  cancelled_ = false;
  if (outputFile.empty()) outputFile = ChangeFileExt(inputFile, ".wma");
  std::error_code ec;
  if (!std::filesystem::is_regular_file(inputFile, ec) || ScriptName.empty() ||
      !std::filesystem::exists(ScriptName, ec) || !IsValidSetting())
    return false;
  TID3Tag tag;
  TReadID3TagOptions options;
  // Read with default options; the tag supplies the comment, play count, album and year for the
  // arguments.
  ReadID3Tag(inputFile, tag, options);

  std::vector<std::string> args = Arguments(inputFile, outputFile, title, artist, tag);
  // argv[0] is the script path itself, which posix_spawn uses as the file to run.
  args.insert(args.begin(), ScriptName);
  std::vector<char*> argv;
  // argv points into the strings of args, which must stay alive until posix_spawn returns.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  TPipe out, err;
  ::fcntl(out.fd[0], F_SETFL, O_NONBLOCK);
  ::fcntl(err.fd[0], F_SETFL, O_NONBLOCK);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out.fd[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err.fd[1], 2);
  // Standard input comes from /dev/null, so the script reads end of file instead of the program's
  // input.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // Both pipes are closed by TPipe's destructor as this throw unwinds.
  if (rc != 0) throw EWMAEncoder("Fehler beim Starten der Konsole");
  out.CloseWrite();
  err.CloseWrite();

  std::string screen, errors;
  int status = 0;
  for (;;) {
    pollfd fds[2] = {{out.fd[0], POLLIN, 0}, {err.fd[0], POLLIN, 0}};
    ::poll(fds, 2, 100);
    Drain(out.fd[0], screen);
    Drain(err.fd[0], errors);
    // With WNOHANG this returns 0 while the script runs, so the loop keeps polling.
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done < 0 && errno != EINTR) throw EWMAEncoder("Fehler bei Warten auf Konsole");
    if (done == pid) break;
    if (OnWait) OnWait(*this, PercentOf(screen));
    // On cancel the script is signalled and reaped, then its partial output is removed, retrying
    // up to 40 times 25 ms apart while the file still exists.
    if (cancelled_) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, &status, 0);
      for (int i = 0; i < 40 && std::filesystem::exists(outputFile, ec); ++i) {
        std::filesystem::remove(outputFile, ec);
        if (std::filesystem::exists(outputFile, ec)) std::this_thread::sleep_for(std::chrono::milliseconds(25));
      }
      return false;
    }
  }
  // Output written between the last pass and the child's exit is read here.
  Drain(out.fd[0], screen);
  Drain(err.fd[0], errors);
  if (OnWait) OnWait(*this, 100);
  // Success needs a normal exit with status 0 and an existing output file; a signal or a non-zero
  // code both count as failure.
  const bool produced = WIFEXITED(status) && WEXITSTATUS(status) == 0 && std::filesystem::exists(outputFile, ec);
  if (!produced) {
    lastError_ = Trim(errors);
    return false;
  }
  if (AppendID3Tag) {
    TID3Tag source;
    TReadID3TagOptions again;
    again.FailIfNotExists = true;
    // Read again with FailIfNotExists set, unlike the read for the arguments.
    ReadID3Tag(inputFile, source, again);
    // The new file's own format part, the source's tag texts and counters.
    TID3Tag target;
    TReadID3TagOptions own;
    own.FailIfNotExists = true;
    // The output's own tag supplies its format part, which is kept while the fields below are
    // overwritten from the source.
    ReadID3Tag(outputFile, target, own);
    target.Title = source.Title;
    target.Artist = source.Artist;
    target.Album = source.Album;
    target.Year = source.Year;
    target.Comment = source.Comment;
    target.Genre = source.Genre;
    target.Track = source.Track;
    target.PlayCount = source.PlayCount;
    target.PreviewPos = source.PreviewPos;
    target.Flags = source.Flags;
    target.MainGenre = source.MainGenre;
    target.HasFlag8 = source.HasFlag8;
    SaveID3Tag(outputFile, target, false, false);
  }
  return true;
}
