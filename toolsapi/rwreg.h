#pragma once
// TRWReg: one settings key, kept in its own file (toolsapi/settingsfile.h).
//
// Key to file: the key's components (split at "\" or "/") without a leading
// "Software" and "Zub" give the path below $XDG_CONFIG_HOME/Zub/ (~/.config/Zub/);
// the last component names the file "<name>.conf", the others are subfolders:
//   \Software\Zub\Melvox3            -> Zub/Melvox3.conf
//   \Software\Zub\Melvox3\Desktop1   -> Zub/Melvox3/Desktop1.conf
// "." and ".." components become "_"; an empty key is "Default".
//
// The file is read when the object is made. Every W and DeleteValue writes the
// whole file atomically (temporary file, fsync, rename; mode 0600), unless
// between BeginUpdate and EndUpdate, which write once at the end.
//
// Several programs share a key's file (the manager, the player, the command
// line). A write takes the file's lock (TFileLock, "<file>.lock"), reads the
// file again and changes in it only the values this object changed: written
// with a value other than the one it had read, or deleted. Values other programs
// wrote meanwhile stay, and the object sees them afterwards. Clear and
// LoadFromFile replace the whole key. A value is
// read back by the form that wrote it; integer forms also accept the other
// integer kinds and booleans when the number fits (32-bit forms take any value
// of 32 bits, as a registry DWORD), the boolean form accepts numbers (not 0 = true).
// A value of another kind counts as missing.

#include "toolsapi/messages.h"
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "toolsapi/atomicfile.h"
#include "toolsapi/settingsfile.h"

// Settings that cannot be written (or a desktop file that cannot be read).
class ERWRegException : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The settings file of a key, as described above.
std::string SettingsFileForKey(const std::string& key);

class TRWReg {
public:
  explicit TRWReg(const std::string& key);
  // A key kept in the given file.
  TRWReg(const std::string& key, const std::string& fileName);
  ~TRWReg();
  TRWReg(const TRWReg&) = delete;
  TRWReg& operator=(const TRWReg&) = delete;

  const std::string& Key() const { return key_; }
  const std::string& FileName() const { return fileName_; }
  // What reading the file found: skipped lines, an oversized file. Reported
  // here once; the values that could be read are in place.
  const TSettingsStatus& LoadStatus() const { return status_; }

  // R: reads into `value` and returns true, or leaves it and returns false.
  bool R(const std::string& name, std::string& value) const;
  bool R(const std::string& name, std::int32_t& value) const;
  bool R(const std::string& name, std::uint32_t& value) const;
  bool R(const std::string& name, std::int64_t& value) const;
  bool R(const std::string& name, std::uint64_t& value) const;
  bool R(const std::string& name, bool& value) const;
  bool R(const std::string& name, TRegBinary& value) const;
  // Fills exactly `size` bytes; a missing value or one of another size leaves the buffer.
  bool R(const std::string& name, void* buffer, std::size_t size) const;

  // R2: the stored value or `def`.
  std::string R2(const std::string& name, const std::string& def) const;
  std::string R2(const std::string& name, const char* def) const;
  std::int32_t R2(const std::string& name, std::int32_t def) const;
  std::uint32_t R2(const std::string& name, std::uint32_t def) const;
  std::int64_t R2(const std::string& name, std::int64_t def) const;
  std::uint64_t R2(const std::string& name, std::uint64_t def) const;
  bool R2(const std::string& name, bool def) const;

  // W: stores the value; throws ERWRegException when the file cannot be written.
  void W(const std::string& name, const std::string& value);
  void W(const std::string& name, const char* value);
  void W(const std::string& name, std::int32_t value);
  void W(const std::string& name, std::uint32_t value);
  void W(const std::string& name, std::int64_t value);
  void W(const std::string& name, std::uint64_t value);
  void W(const std::string& name, bool value);
  void W(const std::string& name, const TRegBinary& value);
  void W(const std::string& name, const void* buffer, std::size_t size);

  bool ValueExists(const std::string& name) const;
  const std::map<std::string, TRegValue>& Values() const { return values_; }
  // Adds the values, replacing those of the same name (one write).
  void Merge(const std::map<std::string, TRegValue>& values);
  // Removes the value; false when there was none.
  bool DeleteValue(const std::string& name);
  std::vector<std::string> ValueNames() const;
  // Removes every value.
  void Clear();

  // Batches writes: the file is written once by the outermost EndUpdate.
  void BeginUpdate();
  void EndUpdate();

  // Test seam: a failure injected into the atomic file write.
  void SetWriteFault(TAtomicWriteFault fault) { fault_ = std::move(fault); }
  // Where a write that fails with no caller left to raise to (an update still
  // open when the store is destroyed) is reported; may be null.
  void SetMessages(TMessageFunctions* messages) { messages_ = messages; }

  // Export and import of the whole key (desktop files use the same format).
  void SaveToFile(const std::string& fileName) const;
  // Replaces all values by those of the file; returns what reading it found.
  // Throws ERWRegException when the file cannot be read.
  TSettingsStatus LoadFromFile(const std::string& fileName);

private:
  const TRegValue* Find(const std::string& name) const;
  void Store(const std::string& name, TRegValue value);
  void Changed();
  void WriteFile(const std::string& fileName) const;
  // Writes the key's own file under its lock, merged as described above.
  void WriteOwnFile();

  std::string key_;
  std::string fileName_;
  std::map<std::string, TRegValue> values_;
  // The values as read or last written by this object; a write differing from
  // them (or a delete) makes a value this object's change.
  std::map<std::string, TRegValue> baseline_;
  std::set<std::string> changed_;
  bool replaceAll_ = false;
  std::vector<std::string> keptLines_;
  TSettingsStatus status_;
  TAtomicWriteFault fault_;
  TMessageFunctions* messages_ = nullptr;
  int updateDepth_ = 0;
  bool pending_ = false;
};

// Export of one key to a file and import from one that replaces the key's values.
void SaveRegKey(const std::string& key, const std::string& fileName);
TSettingsStatus LoadRegKey(const std::string& key, const std::string& fileName);

// Export of `sourceKey` into a file that names `fileKey` as its key, so that an
// import puts the values there (a desktop is collected in a key of its own and
// exported as the main key). `fileKey` may carry the root "HKEY_CURRENT_USER\".
void SaveRegKeyEx(const std::string& fileName, const std::string& fileKey, const std::string& sourceKey);
// Import of an exported file into the key the file names, as a registry import:
// the file's values are added, replacing values of the same name; other values
// stay. Throws ERWRegException for a missing or unreadable file, a file that
// names no key or a key of another root than the current user's.
TSettingsStatus LoadRegKey(const std::string& fileName);
// Removes a key with its subkeys; a missing key is no error.
void DeleteRegKey(const std::string& key);
// The key a file names, without its "HKEY_CURRENT_USER\" root; throws as LoadRegKey.
std::string UserKeyOfFileKey(const std::string& fileKey);
