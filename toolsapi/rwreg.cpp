/*
 * Keeps one settings key in memory as a map of typed values, loaded from the key's file at
 * construction and written back after changes. Every W, DeleteValue, Clear, Merge and LoadFromFile
 * goes through Changed, which writes at once or, inside BeginUpdate/EndUpdate, leaves the write
 * pending for the outermost EndUpdate or the destructor. WriteOwnFile takes the file's lock,
 * rereads the file and applies only the names in changed_, so values other programs wrote survive
 * and enter values_. baseline_ holds what this object last read or wrote, and replaceAll_ marks a
 * write that replaces the whole file.
 */
#include "toolsapi/rwreg.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <sys/stat.h>

#include "platform/filelock.h"
#include "toolsapi/folders.h"
#include "toolsapi/streams.h"

namespace {

namespace fs = std::filesystem;

// Owner-only read and write, handed to WriteFileAtomic for the key's own file; exported files get
// 0644 instead.
constexpr mode_t kSettingsFileMode = 0600;
// Other programs hold a settings file's lock only while they write it.
constexpr std::int64_t kSettingsLockWaitMs = 10000;

// Lengths must match first; then each byte is compared through std::tolower after conversion to
// unsigned char.
bool EqualsNoCase(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Reads a whole file; nullopt when it does not exist, throws when it cannot be read.
std::optional<std::string> ReadSettingsText(const std::string& fileName, bool& tooLarge) {
  std::error_code ec;
  // A file whose existence cannot be checked counts as missing here, since exists with an
  // error_code returns false on failure.
  if (!fs::exists(fileName, ec)) return std::nullopt;
  const auto size = fs::file_size(fileName, ec);
  // When the size cannot be read the file is read anyway. An oversized file gives an empty text
  // with tooLarge set, and every caller tests tooLarge before parsing.
  if (!ec && size > kMaxSettingsFileSize) {
    tooLarge = true;
    return std::string{};
  }
  std::ifstream in(fileName, std::ios::binary);
  if (!in)
    throw ERWRegException("Die Einstellungen in " + fileName + " können nicht gelesen werden (" +
                          std::strerror(errno) + ")");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::optional<std::int64_t> AsSigned(const TRegValue& v) {
  if (auto i = std::get_if<std::int64_t>(&v)) return *i;
  if (auto u = std::get_if<std::uint64_t>(&v)) {
    // A uint64 above INT64_MAX does not fit and counts as missing; a bool reads as 0 or 1; strings
    // and binary values give nullopt.
    if (*u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return static_cast<std::int64_t>(*u);
    return std::nullopt;
  }
  if (auto b = std::get_if<bool>(&v)) return *b ? 1 : 0;
  return std::nullopt;
}

std::optional<std::uint64_t> AsUnsigned(const TRegValue& v) {
  if (auto u = std::get_if<std::uint64_t>(&v)) return *u;
  if (auto i = std::get_if<std::int64_t>(&v)) {
    if (*i >= 0) return static_cast<std::uint64_t>(*i);
    return std::nullopt;
  }
  if (auto b = std::get_if<bool>(&v)) return *b ? 1u : 0u;
  return std::nullopt;
}

// A 32-bit quantity: any number from INT32_MIN to UINT32_MAX, as a DWORD.
std::optional<std::uint32_t> As32Bits(const TRegValue& v) {
  // Example: int64 -1 and uint64 4294967295 both give 0xFFFFFFFF, which R(int32) reads as -1;
  // 4294967296 and -2147483649 give nullopt.
  if (auto s = AsSigned(v); s && *s >= std::numeric_limits<std::int32_t>::min() &&
                            *s <= static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max()))
    return static_cast<std::uint32_t>(*s);
  return std::nullopt;
}

}  // namespace

std::string SettingsFileForKey(const std::string& key) {
  std::vector<std::string> parts;
  std::string part;
  // The appended "\" flushes the last component. Repeated separators give empty parts, which are
  // dropped, and NUL bytes are left out.
  for (char c : key + "\\") {
    if (c == '\\' || c == '/') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else if (c != '\0') {
      part += c;
    }
  }
  std::size_t first = 0;
  // "Software" is dropped only as the first component, and "Zub" only right after it or as the
  // first, so "\Zub\X" and "\Software\Zub\X" both give Zub/X.conf.
  if (first < parts.size() && EqualsNoCase(parts[first], "Software")) ++first;
  if (first < parts.size() && EqualsNoCase(parts[first], "Zub")) ++first;
  std::string path = GetConfigDir() + "Zub/";
  // An empty key, or one made only of these two prefixes, maps to Default.conf.
  if (first >= parts.size()) return path + "Default.conf";
  for (std::size_t i = first; i < parts.size(); ++i) {
    const std::string& p = parts[i];
    // "." and ".." become "_" so that no component names the current or the parent folder.
    path += (p == "." || p == "..") ? std::string("_") : p;
    path += i + 1 < parts.size() ? "/" : ".conf";
  }
  return path;
}

TRWReg::TRWReg(const std::string& key) : TRWReg(key, SettingsFileForKey(key)) {}

TRWReg::TRWReg(const std::string& key, const std::string& fileName) : key_(key), fileName_(fileName) {
  bool tooLarge = false;
  auto text = ReadSettingsText(fileName_, tooLarge);
  // An oversized file leaves the object empty, and its status tells why.
  if (tooLarge) {
    status_.tooLarge = true;
  } else if (text) {
    TSettingsContent content = ParseSettings(*text);
    values_ = std::move(content.values);
    keptLines_ = std::move(content.keptLines);
    status_ = content.status;
  }
  // baseline_ starts as what was read, so a W that stores the value already in the file does not
  // count as this object's change.
  baseline_ = values_;
}

TRWReg::~TRWReg() {
  // An update left open by an exception still saves what it changed.
  if (pending_) {
    try {
      WriteOwnFile();
    } catch (const std::exception& e) {
      if (messages_ != nullptr) messages_->ErrMessage(e.what());
    }
  }
}

const TRegValue* TRWReg::Find(const std::string& name) const {
  auto it = values_.find(name);
  return it == values_.end() ? nullptr : &it->second;
}

bool TRWReg::R(const std::string& name, std::string& value) const {
  const TRegValue* v = Find(name);
  // A value of another kind counts as missing and leaves value unchanged.
  if (!v || !std::holds_alternative<std::string>(*v)) return false;
  value = std::get<std::string>(*v);
  return true;
}

bool TRWReg::R(const std::string& name, std::int32_t& value) const {
  const TRegValue* v = Find(name);
  if (!v) return false;
  auto bits = As32Bits(*v);
  if (!bits) return false;
  value = static_cast<std::int32_t>(*bits);
  return true;
}

bool TRWReg::R(const std::string& name, std::uint32_t& value) const {
  const TRegValue* v = Find(name);
  if (!v) return false;
  auto bits = As32Bits(*v);
  if (!bits) return false;
  value = *bits;
  return true;
}

bool TRWReg::R(const std::string& name, std::int64_t& value) const {
  const TRegValue* v = Find(name);
  if (!v) return false;
  auto s = AsSigned(*v);
  if (!s) return false;
  value = *s;
  return true;
}

bool TRWReg::R(const std::string& name, std::uint64_t& value) const {
  const TRegValue* v = Find(name);
  if (!v) return false;
  auto u = AsUnsigned(*v);
  if (!u) return false;
  value = *u;
  return true;
}

bool TRWReg::R(const std::string& name, bool& value) const {
  const TRegValue* v = Find(name);
  if (!v) return false;
  // A bool is taken as is. A number counts as true when not 0: AsUnsigned covers non-negative
  // values and AsSigned the negative ones, so int -5 reads as true.
  if (auto b = std::get_if<bool>(v)) {
    value = *b;
    return true;
  }
  if (auto u = AsUnsigned(*v)) {
    value = *u != 0;
    return true;
  }
  if (auto s = AsSigned(*v)) {
    value = *s != 0;
    return true;
  }
  return false;
}

bool TRWReg::R(const std::string& name, TRegBinary& value) const {
  const TRegValue* v = Find(name);
  if (!v || !std::holds_alternative<TRegBinary>(*v)) return false;
  value = std::get<TRegBinary>(*v);
  return true;
}

bool TRWReg::R(const std::string& name, void* buffer, std::size_t size) const {
  const TRegValue* v = Find(name);
  if (!v) return false;
  auto bin = std::get_if<TRegBinary>(v);
  if (!bin || bin->size() != size) return false;
  if (size) std::memcpy(buffer, bin->data(), size);
  return true;
}

std::string TRWReg::R2(const std::string& name, const std::string& def) const {
  // R leaves value untouched on failure, so def comes back for a missing value or one of another
  // kind; the number overloads below work the same way.
  std::string value = def;
  R(name, value);
  return value;
}

std::string TRWReg::R2(const std::string& name, const char* def) const {
  // A null def reads as an empty string.
  return R2(name, std::string(def ? def : ""));
}

std::int32_t TRWReg::R2(const std::string& name, std::int32_t def) const {
  R(name, def);
  return def;
}

std::uint32_t TRWReg::R2(const std::string& name, std::uint32_t def) const {
  R(name, def);
  return def;
}

std::int64_t TRWReg::R2(const std::string& name, std::int64_t def) const {
  R(name, def);
  return def;
}

std::uint64_t TRWReg::R2(const std::string& name, std::uint64_t def) const {
  R(name, def);
  return def;
}

bool TRWReg::R2(const std::string& name, bool def) const {
  R(name, def);
  return def;
}

void TRWReg::Store(const std::string& name, TRegValue value) {
  const auto known = baseline_.find(name);
  // A name becomes a change only when the new value differs from the baseline. Storing the value
  // already read still writes the file, but that name keeps whatever the file holds then.
  if (known == baseline_.end() || known->second != value) changed_.insert(name);
  values_[name] = std::move(value);
  Changed();
}

void TRWReg::W(const std::string& name, const std::string& value) { Store(name, value); }
void TRWReg::W(const std::string& name, const char* value) { Store(name, std::string(value ? value : "")); }
// 32-bit values are stored as the 64-bit kind of the same sign, so the int64 and uint64 forms read
// them too.
void TRWReg::W(const std::string& name, std::int32_t value) { Store(name, std::int64_t{value}); }
void TRWReg::W(const std::string& name, std::uint32_t value) { Store(name, std::uint64_t{value}); }
void TRWReg::W(const std::string& name, std::int64_t value) { Store(name, value); }
void TRWReg::W(const std::string& name, std::uint64_t value) { Store(name, value); }
void TRWReg::W(const std::string& name, bool value) { Store(name, value); }
void TRWReg::W(const std::string& name, const TRegBinary& value) { Store(name, value); }
void TRWReg::W(const std::string& name, const void* buffer, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  Store(name, TRegBinary(bytes, bytes + size));
}

void TRWReg::Merge(const std::map<std::string, TRegValue>& values) {
  // The batch turns all values into one write; EndUpdate writes only at the outermost level.
  BeginUpdate();
  for (const auto& [name, value] : values) Store(name, value);
  EndUpdate();
}

bool TRWReg::ValueExists(const std::string& name) const { return Find(name) != nullptr; }

bool TRWReg::DeleteValue(const std::string& name) {
  // Deleting a missing name writes nothing. A deleted name enters changed_, so the next write also
  // erases it from the file.
  if (values_.erase(name) == 0) return false;
  changed_.insert(name);
  Changed();
  return true;
}

std::vector<std::string> TRWReg::ValueNames() const {
  std::vector<std::string> names;
  for (const auto& entry : values_) names.push_back(entry.first);
  return names;
}

void TRWReg::Clear() {
  values_.clear();
  keptLines_.clear();
  // replaceAll_ makes WriteOwnFile skip the reread, so values other programs added go too; the
  // kept unreadable lines are dropped as well.
  replaceAll_ = true;
  Changed();
}

void TRWReg::BeginUpdate() { ++updateDepth_; }

void TRWReg::EndUpdate() {
  // Extra EndUpdate calls do not drive the depth below 0. pending_ is cleared only after a
  // successful write, so a failed write stays pending for the destructor.
  if (updateDepth_ > 0) --updateDepth_;
  if (updateDepth_ == 0 && pending_) {
    WriteOwnFile();
    pending_ = false;
  }
}

void TRWReg::Changed() {
  // Inside an update only the mark is set. Outside one the write happens now, and any exception
  // reaches the caller of W.
  if (updateDepth_ > 0) {
    pending_ = true;
    return;
  }
  WriteOwnFile();
  pending_ = false;
}

void TRWReg::WriteOwnFile() {
  std::error_code ec;
  const fs::path folder = fs::path(fileName_).parent_path();
  // Errors here are ignored; WriteFile creates the folder again and reports a failure.
  if (!folder.empty()) fs::create_directories(folder, ec);
  // The lock object lives until this function returns, so it covers both the reread and the write.
  // An empty Error() after a failed Lock means another program held the lock, not that the lock
  // file failed.
  TFileLock lock(TFileLock::LockFileFor(fileName_));
  if (!lock.Lock(kSettingsLockWaitMs)) {
    const std::string holder = lock.HolderName();
    throw ERWRegException("Die Einstellungen konnten nicht gespeichert werden. " +
                          (lock.Error().empty()
                               ? fileName_ + " wird gerade von einem anderen Programm" +
                                     (holder.empty() ? std::string() : " (" + holder + ")") + " geschrieben."
                               : "Die Sperrdatei " + lock.FileName() + " kann nicht angelegt werden (" +
                                     lock.Error() + ")"));
  }
  std::map<std::string, TRegValue> merged;
  std::vector<std::string> kept;
  bool tooLarge = false;
  std::optional<std::string> text;
  // With replaceAll_ the file's current content is not wanted, so it is not read.
  if (!replaceAll_) {
    try {
      text = ReadSettingsText(fileName_, tooLarge);
    } catch (const ERWRegException&) {
      // Unreadable now: our values are all there is to write.
    }
  }
  // The file's values are the base, and only names in changed_ are overlaid from values_, deleted
  // names being erased. Example: if another program wrote Volume=5 and this object changed only
  // Theme, the file keeps Volume=5 and values_ picks it up.
  if (text && !tooLarge) {
    TSettingsContent content = ParseSettings(*text);
    merged = std::move(content.values);
    kept = std::move(content.keptLines);
    for (const auto& name : changed_) {
      const auto ours = values_.find(name);
      if (ours == values_.end()) merged.erase(name);
      else merged[name] = ours->second;
    }
  } else {
    // With no readable file, or a too large one, only this object's values and kept lines are
    // written.
    merged = values_;
    kept = keptLines_;
  }
  // values_ and keptLines_ take the merged state because WriteFile formats the members. On failure
  // they are restored, so the object is as it was before the call.
  const auto saved = values_;
  const auto savedKept = keptLines_;
  values_ = std::move(merged);
  keptLines_ = std::move(kept);
  try {
    WriteFile(fileName_);
  } catch (...) {
    values_ = saved;
    keptLines_ = savedKept;
    throw;
  }
  // Only changed names move the baseline to what was written; with replaceAll_ every name does.
  for (const auto& name : changed_) {
    const auto ours = values_.find(name);
    if (ours == values_.end()) baseline_.erase(name);
    else baseline_[name] = ours->second;
  }
  if (replaceAll_) baseline_ = values_;
  changed_.clear();
  replaceAll_ = false;
}

void TRWReg::WriteFile(const std::string& fileName) const {
  try {
    const fs::path folder = fs::path(fileName).parent_path();
    if (!folder.empty()) {
      std::error_code ec;
      fs::create_directories(folder, ec);
      if (ec) throw EWriteError("Der Ordner " + folder.string() + " kann nicht angelegt werden (" + ec.message() + ")");
    }
    // fault_ is passed through so that tests can make the atomic write fail.
    WriteFileAtomic(fileName, FormatSettings(key_, values_, keptLines_), kSettingsFileMode, fault_);
  } catch (const std::exception& e) {
    // Every failure, a folder that cannot be made included, reaches the caller as ERWRegException
    // with the same prefix.
    throw ERWRegException(std::string("Die Einstellungen konnten nicht gespeichert werden. ") + e.what());
  }
}

// Exports values_ and keptLines_ as they are in memory, without lock or reread.
void TRWReg::SaveToFile(const std::string& fileName) const { WriteFile(fileName); }

TSettingsStatus TRWReg::LoadFromFile(const std::string& fileName) {
  bool tooLarge = false;
  auto text = ReadSettingsText(fileName, tooLarge);
  // Unlike the constructor, which starts empty, this treats a missing file as an error.
  if (!text) throw ERWRegException("Die Datei " + fileName + " existiert nicht.");
  TSettingsStatus status;
  if (tooLarge) {
    status.tooLarge = true;
    return status;  // nothing imported, the key stays as it was
  }
  TSettingsContent content = ParseSettings(*text);
  values_ = std::move(content.values);
  keptLines_.clear();  // lines the import could not read are not this key's
  replaceAll_ = true;
  // Changed writes the whole key right away unless an update is open.
  Changed();
  return content.status;
}

void SaveRegKey(const std::string& key, const std::string& fileName) {
  TRWReg reg(key);
  reg.SaveToFile(fileName);
}

TSettingsStatus LoadRegKey(const std::string& key, const std::string& fileName) {
  TRWReg reg(key);
  return reg.LoadFromFile(fileName);
}

std::string UserKeyOfFileKey(const std::string& fileKey) {
  std::string key = fileKey;
  const std::size_t cut = key.find_first_of("\\/");
  const std::string root = key.substr(0, cut);
  // Only a first component that looks like a registry root is examined ("HKEY_" is matched with
  // its case, the short forms without). Any other key is returned as is.
  if (root.rfind("HKEY_", 0) == 0 || EqualsNoCase(root, "HKCU") || EqualsNoCase(root, "HKLM")) {
    if (!EqualsNoCase(root, "HKEY_CURRENT_USER") && !EqualsNoCase(root, "HKCU"))
      throw ERWRegException("Der Schlüssel " + fileKey + " gehört nicht zu den Einstellungen des Benutzers.");
    // The cut keeps the separator, so "HKEY_CURRENT_USER\Software\Zub\X" gives "\Software\Zub\X",
    // which SettingsFileForKey accepts. A root alone gives "", and the check below throws.
    key = cut == std::string::npos ? std::string() : key.substr(cut);
  }
  if (key.find_first_not_of("\\/") == std::string::npos)
    throw ERWRegException("Die Datei nennt keinen Schlüssel, in den sie importiert werden kann.");
  return key;
}

void SaveRegKeyEx(const std::string& fileName, const std::string& fileKey, const std::string& sourceKey) {
  const TRWReg source(sourceKey);
  try {
    // The exported file gets mode 0644 and no injected fault, and its section line names fileKey
    // rather than sourceKey.
    WriteFileAtomic(fileName, FormatSettings(fileKey, source.Values()), 0644, {});
  } catch (const std::exception& e) {
    throw ERWRegException("Die Datei " + fileName + " konnte nicht geschrieben werden. " + e.what());
  }
}

TSettingsStatus LoadRegKey(const std::string& fileName) {
  bool tooLarge = false;
  auto text = ReadSettingsText(fileName, tooLarge);
  if (!text) throw ERWRegException("Die Datei " + fileName + " existiert nicht.");
  // An oversized file is an error here, while the key's own LoadRegKey only reports it in the
  // status.
  if (tooLarge) throw ERWRegException("Die Datei " + fileName + " ist zu groß für eine Einstellungsdatei.");
  TSettingsContent content = ParseSettings(*text);
  TRWReg reg(UserKeyOfFileKey(content.key));
  // Merge stores each value in one write, so names the file does not mention stay in the key.
  reg.Merge(content.values);
  return content.status;
}

void DeleteRegKey(const std::string& key) {
  const std::string file = SettingsFileForKey(key);
  std::error_code ec;
  // std::filesystem::remove reports no error for a missing file, so only a real failure throws.
  fs::remove(file, ec);
  if (ec) throw ERWRegException("Die Einstellungen in " + file + " können nicht gelöscht werden (" + ec.message() + ")");
  // The whole key goes: its lock file with it.
  fs::remove(file + ".lock", ec);
  // Subkeys live in the folder named after the key.
  const fs::path sub = fs::path(file).replace_extension();
  // replace_extension() drops ".conf", turning Zub/Melvox3.conf into the folder Zub/Melvox3;
  // remove_all of a missing folder is no error.
  fs::remove_all(sub, ec);
  if (ec) throw ERWRegException("Die Einstellungen in " + sub.string() + " können nicht gelöscht werden (" + ec.message() + ")");
}
