/*
 * Keeps the program's file types in memory as a map from extension to description, filled from the
 * shared-mime-info package on construction and turned back into the package XML and a desktop
 * entry by Commit. Commit writes each file only when its text differs from the disk, removes it
 * when the text is empty, and then runs the update tool for each folder that changed through the
 * injected runner. The free functions do one-shot add and remove commits, write launcher files and
 * remove what a family program left behind. RunProgram is the default runner.
 */
#include "toolsapi/filetypes.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>

#include "toolsapi/atomicfile.h"
#include "toolsapi/folders.h"
#include "toolsapi/paths.h"
#include "toolsapi/rwreg.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr const char* kTypePrefix = "application/x-melvox-";
// Extensions other programs own too; the system's types keep priority.
const std::set<std::string> kSharedExtensions = {".m3u", ".pls", ".pl"};
// Opened with the program too, besides the program's own types.
constexpr const char* kOpenWithTypes =
    "audio/mpeg;audio/mp2;audio/x-mp2;audio/x-wav;audio/wav;audio/x-ms-wma;audio/x-mpegurl;audio/x-scpls;";

// Only characters that are safe in a MIME type name and a glob stay.
bool ValidExt(const std::string& e) {
  // The first character is taken to be the dot (MimeTypeOf's substr(1) assumes the same) and is
  // not checked, so ".mp3" passes, while "." alone or anything over 32 characters fails.
  return e.size() >= 2 && e.size() <= 32 && std::all_of(e.begin() + 1, e.end(), [](unsigned char c) {
           return std::isalnum(c) || c == '-' || c == '_';
         });
}

std::string XmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string XmlUnescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      static const std::pair<const char*, char> kEntities[] = {
          {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}};
      bool done = false;
      for (const auto& [name, ch] : kEntities) {
        // compare() clips at the end of the text, so a cut-off "&am" at the end matches nothing
        // and is copied as it stands.
        if (text.compare(i, std::char_traits<char>::length(name), name) == 0) {
          out += ch;
          // One less than the entity's length because the loop's ++i steps over its last
          // character; "a&lt;b" becomes "a<b". Unknown entities such as "&#39;" are kept
          // unchanged.
          i += std::char_traits<char>::length(name) - 1;
          done = true;
          break;
        }
      }
      if (done) continue;
    }
    out += text[i];
  }
  return out;
}

// The text between `open` and `close` after `from`; empty when missing.
std::string Between(const std::string& text, std::size_t from, const std::string& open, const std::string& close,
                    std::size_t limit) {
  const std::size_t a = text.find(open, from);
  // The opening must start before `limit` (the element's "</mime-type>"), so a field of the next
  // element is never taken for this one.
  if (a == std::string::npos || a >= limit) return {};
  const std::size_t b = text.find(close, a + open.size());
  if (b == std::string::npos || b > limit) return {};
  return text.substr(a + open.size(), b - a - open.size());
}

std::string ReadText(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Writes `text` to `file` (or removes it when empty) unless it is there already; true when changed.
bool Update(const std::string& file, const std::string& text) {
  std::error_code ec;
  const bool exists = fs::exists(file, ec);
  if (text.empty()) {
    // Empty text means "no file wanted"; an already missing file counts as unchanged.
    if (!exists) return false;
    fs::remove(file, ec);
    return true;
  }
  // Identical content is not rewritten, so Commit does not run the update tool needlessly.
  if (exists && ReadText(file) == text) return false;
  // mime/packages or applications may not exist yet in a fresh data folder.
  fs::create_directories(fs::path(file).parent_path(), ec);
  WriteFileAtomic(file, text, 0644, {});
  return true;
}

// An Exec= argument quoted as the desktop entry specification asks.
std::string DesktopQuote(const std::string& arg) {
  // Arguments with none of the reserved characters stay bare; others are wrapped in double quotes.
  if (arg.find_first_of(" \t\"'\\><~|&;$*?#()`") == std::string::npos) return arg;
  std::string out = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    out += c;
  }
  // The key's value itself escapes backslashes once more.
  std::string escaped;
  // Each backslash is doubled once more, so one backslash in the path ends up as four: the quoting
  // pass makes "\\" and this pass makes "\\\\".
  for (char c : out + "\"") {
    if (c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

std::string OneLine(std::string text) {
  // A line break would end the key's value and let the rest become further keys of the .desktop
  // file.
  std::replace_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  return text;
}

}  // namespace

int RunProgram(const std::vector<std::string>& argv) {
  if (argv.empty()) return -1;
  std::vector<char*> args;
  // posix_spawnp takes non-const char pointers; the strings stay owned by `argv` for the whole
  // call.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The tools' chatter does not belong on the program's terminal.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // The "p" variant searches PATH for args[0].
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  // A signal may interrupt the wait; only then is it retried.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // A child killed by a signal reports -1, the same as one that could not be started.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TFileTypes::TFileTypes(std::string dataHome, TProgramRunner runner)
    : dataHome_(std::move(dataHome)), runner_(std::move(runner)) {
  // Appending the slash lets PackageFile and DesktopFile concatenate paths directly; an empty
  // folder stays empty.
  if (!dataHome_.empty() && dataHome_.back() != '/') dataHome_ += '/';
  // Loading the existing package means a Commit keeps types registered in earlier sessions.
  ReadPackage();
}

void TFileTypes::SetProgram(const std::string& executable, const std::string& name, const std::string& icon) {
  executable_ = executable;
  name_ = name;
  icon_ = icon;
}

// ".mp3" gives "application/x-melvox-mp3".
std::string TFileTypes::MimeTypeOf(const std::string& ext) { return kTypePrefix + NormalizedFileExt(ext).substr(1); }

void TFileTypes::Add(const std::string& ext, const std::string& description) {
  const std::string e = NormalizedFileExt(ext);
  // Invalid extensions are dropped silently; adding an existing one replaces its description.
  if (ValidExt(e)) types_[e] = OneLine(description);
}

void TFileTypes::Remove(const std::string& ext) { types_.erase(NormalizedFileExt(ext)); }

bool TFileTypes::IsRegistered(const std::string& ext) const { return types_.count(NormalizedFileExt(ext)) > 0; }

void TFileTypes::ReadPackage() {
  const std::string text = ReadText(PackageFile());
  const std::string open = std::string("<mime-type type=\"") + kTypePrefix;
  // Searching again from at + 1 moves on to the next element carrying the program's prefix.
  for (std::size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
    std::size_t end = text.find("</mime-type>", at);
    // An unterminated element ends the scan; types read so far are kept.
    if (end == std::string::npos) break;
    // The glob without its "*" is the ".ext" key, e.g. "*.mvx" gives ".mvx".
    const std::string glob = Between(text, at, "<glob pattern=\"*", "\"", end);
    const std::string e = NormalizedFileExt(glob);
    // Entries whose glob fails ValidExt are not kept and so vanish from the package at the next
    // Commit.
    if (ValidExt(e)) types_[e] = XmlUnescape(Between(text, at, "<comment>", "</comment>", end));
  }
}

std::string TFileTypes::PackageText() const {
  // Empty text makes Update remove the package file.
  if (types_.empty()) return {};
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!-- The file types of Melvox; written by the program. -->\n"
      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
  for (const auto& [ext, description] : types_) {
    out += "  <mime-type type=\"" + MimeTypeOf(ext) + "\">\n";
    out += "    <comment>" + XmlEscape(description) + "</comment>\n";
    // Weight 10 is below the specification's default of 50, so other packages' globs for the same
    // extension win.
    out += "    <glob pattern=\"*" + ext + "\"" + (kSharedExtensions.count(ext) ? " weight=\"10\"" : "") + "/>\n";
    out += "  </mime-type>\n";
  }
  out += "</mime-info>\n";
  return out;
}

std::string TFileTypes::DesktopText() const {
  if (types_.empty()) return {};
  std::string mime;
  // The map is sorted, so the list is in extension order and stable between runs, followed by the
  // fixed open-with types.
  for (const auto& entry : types_) mime += MimeTypeOf(entry.first) + ";";
  mime += kOpenWithTypes;
  const std::string exe = executable_.empty() ? std::string("melvox") : executable_;
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" + OneLine(name_) + "\n"
         "GenericName=Musikverwaltung\n"
         "Comment=Musiksammlung verwalten, ordnen und abspielen\n"
         "Exec=" + DesktopQuote(exe) + " %f\n"
         "Icon=" + OneLine(icon_) + "\n"
         "Terminal=false\n"
         "Categories=AudioVideo;Audio;Player;\n"
         "MimeType=" + mime + "\n";
}

bool TFileTypes::Commit() {
  // Both files are updated before any tool runs; the tools' exit codes are ignored.
  const bool mimeChanged = Update(PackageFile(), PackageText());
  const bool desktopChanged = Update(DesktopFile(), DesktopText());
  // A tool that is missing or fails leaves the files for the next session's update.
  if (mimeChanged && runner_) runner_({"update-mime-database", dataHome_ + "mime"});
  if (desktopChanged && runner_) runner_({"update-desktop-database", dataHome_ + "applications"});
  return mimeChanged || desktopChanged;
}

void AddExtensionCommandToReg(const std::string& ext, const std::string& description,
                              const std::string& executable) {
  // The constructor reads the package, so the other registered types survive this commit.
  TFileTypes types(GetDataHomeDir());
  types.SetProgram(executable);
  types.Add(ext, description);
  types.Commit();
}

void RemoveExtensionFromReg(const std::string& ext) {
  TFileTypes types(GetDataHomeDir());
  types.Remove(ext);
  types.Commit();
}

void MakeLink(const std::string& linkFile, const std::string& target, const std::string& name,
              const std::string& arguments, const std::string& icon) {
  std::string exec = DesktopQuote(target);
  // Arguments are not quoted, only flattened to one line, so field codes such as "%f" pass
  // through.
  if (!arguments.empty()) exec += " " + OneLine(arguments);
  std::string text = "[Desktop Entry]\nType=Application\nName=" + OneLine(name) + "\nExec=" + exec + "\n";
  if (!icon.empty()) text += "Icon=" + OneLine(icon) + "\n";
  text += "Terminal=false\n";
  std::error_code ec;
  fs::create_directories(fs::path(linkFile).parent_path(), ec);
  WriteFileAtomic(linkFile, text, 0755, {});
}

bool UninstallZubComponents(const std::string& programFile, const std::string& launcherFolder) {
  std::error_code ec;
  if (programFile.empty()) {
    // The family's settings folder goes when no program of it keeps settings there.
    const fs::path zub = fs::path(GetConfigDir()) / "Zub";
    // The folder is removed only when empty; the result reports whether that removal succeeded.
    if (fs::is_directory(zub, ec) && fs::is_empty(zub, ec)) return fs::remove(zub, ec) && !ec;
    return true;
  }
  std::string name = fs::path(programFile).filename().string();
  // "Sonodeck.exe" gives "Sonodeck"; the extension is compared after normalising, so ".EXE" is
  // stripped too.
  if (name.size() > 4 && NormalizedFileExt(fs::path(name).extension().string()) == ".exe") name.resize(name.size() - 4);
  // Guards against names that would make the key path or launcher name point elsewhere.
  if (name.empty() || name == "." || name == "..") return false;
  bool ok = true;
  try {
    DeleteRegKey("\\Software\\Zub\\" + name);
  } catch (const ERWRegException&) {
    // A failed key removal is recorded, but the launcher is still removed.
    ok = false;
  }
  const std::string folder = launcherFolder.empty() ? GetProgramGroupDir() : launcherFolder;
  // fs::remove sets no error for a missing file, so an absent launcher counts as success.
  fs::remove(fs::path(folder) / (name + ".desktop"), ec);
  return ok && !ec;
}
