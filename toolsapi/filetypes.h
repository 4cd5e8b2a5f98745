#pragma once
// File types and launchers the freedesktop.org way, for the current user only.
//
// TFileTypes keeps the program's file types as a shared-mime-info package
// ($XDG_DATA_HOME/mime/packages/melvox.xml, one type "application/x-melvox-EXT"
// per extension with its description) and a desktop entry
// ($XDG_DATA_HOME/applications/melvox.desktop) that opens them and offers the
// program for music files and the common playlist types. Commit writes what
// changed (atomically) and runs update-mime-database / update-desktop-database
// on those folders. Nothing is written outside the given data folder.
//
// Extensions other programs own as well (.m3u, .pls, .pl) get a low glob
// weight, so the system's own types keep winning content detection (a Perl
// script stays a Perl script).

#include <functional>
#include <map>
#include <string>
#include <vector>

// Runs a program with arguments (argv[0] looked up on PATH) and waits for it;
// its exit status, or -1 when it could not be started.
using TProgramRunner = std::function<int(const std::vector<std::string>& argv)>;
int RunProgram(const std::vector<std::string>& argv);

class TFileTypes {
public:
  // `dataHome`: the user's data folder with a trailing "/".
  explicit TFileTypes(std::string dataHome, TProgramRunner runner = RunProgram);

  // The program the desktop entry starts; its name and icon name.
  void SetProgram(const std::string& executable, const std::string& name = "Melvox",
                  const std::string& icon = "melvox");

  // `ext` with or without the leading dot, compared lower-cased.
  void Add(const std::string& ext, const std::string& description);
  void Remove(const std::string& ext);
  bool IsRegistered(const std::string& ext) const;
  std::map<std::string, std::string> Registered() const { return types_; }
  static std::string MimeTypeOf(const std::string& ext);

  // Writes the package and the desktop entry where they differ from the disk
  // (both are removed when no type is left) and runs the update tools for the
  // folders that changed. True when something changed on disk.
  bool Commit();

  std::string PackageFile() const { return dataHome_ + "mime/packages/melvox.xml"; }
  std::string DesktopFile() const { return dataHome_ + "applications/melvox.desktop"; }
  std::string PackageText() const;
  std::string DesktopText() const;

private:
  void ReadPackage();

  std::string dataHome_;
  TProgramRunner runner_;
  std::string executable_;
  std::string name_ = "Melvox";
  std::string icon_ = "melvox";
  std::map<std::string, std::string> types_;  // ".ext" -> description
};

// The calls of the tools package. `command` is the program's command line for
// "open" (the executable followed by the argument, e.g. "\"%1\""); only the
// executable is taken from it. Each call commits at once; the program's
// start-up uses TFileTypes directly to commit once for all types.
void AddExtensionCommandToReg(const std::string& ext, const std::string& description,
                              const std::string& executable);
void RemoveExtensionFromReg(const std::string& ext);

// A launcher: a .desktop file `linkFile` that starts `target` with `arguments`.
void MakeLink(const std::string& linkFile, const std::string& target, const std::string& name,
              const std::string& arguments = "", const std::string& icon = "");

// Removes what a program of the tools package's family left for this user: with
// a program file name ("Sonodeck.exe", "Sonodeck") its settings key
// "\Software\Zub\<name>" and its launcher in the user's launcher folder; with an
// empty name the family's settings folder when nothing is left in it. Returns
// false when something could not be removed.
bool UninstallZubComponents(const std::string& programFile, const std::string& launcherFolder);
