// "Markierte kopieren nach ..." and "Brennen auf CD vorbereiten": copies of the
// songs' files in a folder of the user's choice.

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/database/bulkcommands.h"
#include "core/database/filemove.h"
#include "core/database/musicdatabase.h"
#include "core/database/filecopy.h"
#include "core/database/songkeys.h"
#include "platform/filesync.h"
#include "toolsapi/paths.h"

namespace fs = std::filesystem;

namespace {

// Creates missing parent folders as well. An error, or a path that exists but is not a folder,
// throws.
void MakeFolder(const std::string& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec || !fs::is_directory(folder, ec))
    throw EMusicDatabaseException("Der Ordner " + folder + " kann nicht angelegt werden.");
}

// Adds the copied files to the burn folder's playlist (an M3U list with names
// relative to it), keeping the entries of earlier runs.
void WriteBurnList(const std::string& folder, const std::vector<std::pair<std::string, TID3Tag>>& files) {
  const std::string list = BSA(folder) + kBurnListName;
  std::string text;
  {
    // A missing final newline in the old list is added so the first new entry starts its own line.
    std::ifstream old(list, std::ios::binary);
    if (old) {
      std::ostringstream s;
      s << old.rdbuf();
      text = s.str();
      if (!text.empty() && text.back() != '\n') text += '\n';
    }
  }
  // The header is written only when there was no list or it was empty.
  if (text.empty()) text = "#EXTM3U\n";
  for (const auto& [name, tag] : files) {
    // Each entry is an EXTINF line with the length and "artist - title", followed by the file name
    // relative to the folder.
    text += "#EXTINF:" + std::to_string(tag.Length) + "," + tag.Artist + " - " + tag.Title + "\n";
    text += name + "\n";
  }
  TFileBeside out(list);
  // A failure to open, write, set the mode or commit throws.
  if (out.Fd() < 0 || !WriteFully(out.Fd(), text.data(), text.size()) || !ChangeMode(out.Fd(), 0644) ||
      !out.Commit())
    throw EMusicDatabaseException("Die Liste " + list + " kann nicht geschrieben werden.");
}

}  // namespace

// Returns true only for a completed copy. Source and target being the same file, or equivalent
// failing, returns false without copying.
bool TMusicDatabase::CopySongTo(const std::string& path, const std::string& target, bool bulk) {
  std::error_code ec;
  if (fs::equivalent(path, target, ec)) return false;
  // The question whether to replace a file there has been asked before.
  const auto progress = [&](std::uint64_t done, std::uint64_t size) {
    // Progress is counted in KiB. Only a bulk run can stop the copy here, when SubProgress reports
    // a cancel.
    return !(bulk && SubProgress(static_cast<int>(done / 1024), static_cast<int>(size / 1024), false));
  };
  const TCopyResult result = CopyFileBeside(path, target, TCopyReplace::rpReplace, TCopyMode::cmSource, progress);
  if (result == TCopyResult::crCopied) return true;
  // Only a failed copy warns. Declining to go on during a bulk run sets cancelRequested_, which
  // RunBulk checks right after this step.
  if (result == TCopyResult::crFailed && !messages_.WarnMessage(CopyFailedText(path, target)) && bulk)
    cancelRequested_ = true;
  return false;
}

int TMusicDatabase::CopyMarkedTo(const std::string& folder) {
  const std::vector<std::string> keys = SelectedKeys(kSelectMarked);
  if (keys.empty()) return 0;
  CheckBusy();
  std::string dir = folder;
  // An empty folder argument asks the user. A cancelled dialog, or a dialog that returns an empty
  // folder, copies nothing.
  if (dir.empty() && !messages_.SelectDirectoryEx(kCopyCaption, dir, kCopyPrompt)) return 0;
  if (dir.empty()) return 0;
  MakeFolder(dir);
  // With one song, RunBulk calls the step directly, without progress or cancel.
  const bool bulk = keys.size() > 1;
  return RunBulk(keys, bulk, kCopyCaption, [&](const std::string& key) {
    std::string path;
    // ResolveKey may ask for the medium. A key that cannot be resolved skips the song.
    if (!ResolveKey(key, true, path) || path.empty()) return false;
    const std::string name = ExtractFileName(path);
    const std::string target = BSA(dir) + name;
    std::error_code ec;
    if (fs::exists(target, ec)) {
      // A target that is the source itself is skipped before any overwrite question.
      if (fs::equivalent(path, target, ec)) return false;
      if (messages_.MessageBox(OverwriteQuestionText(name), kCopyCaption, TMsgButtons::mbYesNo,
                               TMsgIcon::miQuestion) != TModalResult::mrYes)
        return false;
    }
    // The existing file is replaced only by a complete copy.
    return CopySongTo(path, target, bulk);
  });
}

// Like CopyMarkedTo, but each file gets a free name instead of an overwrite question, and copied
// files are added to the burn list.
int TMusicDatabase::PrepareBurn(int selection, const std::string& folder) {
  const std::vector<std::string> keys = SelectedKeys(selection);
  if (keys.empty()) return 0;
  CheckBusy();
  std::string dir = folder;
  if (dir.empty() && !messages_.SelectDirectoryEx(kBurnCaption, dir, kBurnPrompt)) return 0;
  if (dir.empty()) return 0;
  MakeFolder(dir);
  std::vector<std::pair<std::string, TID3Tag>> copied;
  const bool bulk = keys.size() > 1;
  const int count = RunBulk(keys, bulk, kBurnCaption, [&](const std::string& key) {
    const int index = IndexOfFile(key);
    if (index < 0) return false;
    const TID3Tag tag = Songs(index);
    // A song whose key is a CD key is asked about individually. Answering no skips it.
    if (IsCDKey(key) && messages_.MessageBox(AlreadyOnCDText(ExtractFileName(key)), kBurnCaption,
                                             TMsgButtons::mbYesNo, TMsgIcon::miQuestion) != TModalResult::mrYes)
      return false;
    std::string path;
    if (!ResolveKey(key, true, path) || path.empty()) return false;
    // Two songs of the same name both go on the CD: the second one gets " (1)".
    const std::string target = FreeFileName(BSA(dir) + ExtractFileName(path));
    // An empty result from FreeFileName skips the song.
    if (target.empty() || !CopySongTo(path, target, bulk)) return false;
    // Records the name actually used, possibly with a suffix, with the tag read before copying.
    copied.emplace_back(ExtractFileName(target), tag);
    return true;
  });
  // The list is written once after the run, only if something was copied, and not at all when
  // RunBulk throws.
  if (!copied.empty()) WriteBurnList(dir, copied);
  return count;
}
