#pragma once
// TOxPlayerMan: the decoder plug-ins and their players. Players are added to
// its collection and load their plug-in (by file name) on Init; WhoseType
// answers the initialised player whose plug-in claims a file's extension.
//
// Plug-ins are looked for in this order: a name with a "/" as it stands; the
// program folder (the running executable's); $MELVOX_PLUGIN_DIR (the build
// tree's cli folder when running from there); the install prefix's
// lib/melvox/. A library stays loaded while a player uses it and is closed
// after the last of them is destroyed.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/component.h"
#include "toolsapi/oxmodule.h"
#include "toolsapi/oxplayer.h"

inline constexpr char kPlugInDirVariable[] = "MELVOX_PLUGIN_DIR";

class TOxPlayerMan : public TComponent {
public:
  explicit TOxPlayerMan(TComponent* owner = nullptr);
  ~TOxPlayerMan() override;

  TOxPlayer& AddPlayer();
  std::size_t PlayerCount() const { return players_.size(); }
  TOxPlayer& Players(std::size_t index) const { return *players_.at(index); }

  // The initialised player for a file name or an extension (".mp3", "mp3"),
  // or null.
  TOxPlayer* WhoseType(const std::string& fileNameOrExtension) const;

  // The folders searched for a plug-in file name, each ending in "/".
  std::vector<std::string> SearchFolders() const;
  // The path of the plug-in, or empty when no folder holds it.
  std::string FindPlugIn(const std::string& fileName) const;
  // Loads (or shares) the plug-in. Throws TOxSException.
  std::shared_ptr<TOxModule> LoadModule(const std::string& fileName);

private:
  // Declared first: destroyed after the players that use the modules.
  std::map<std::string, std::weak_ptr<TOxModule>> modules_;
  std::vector<std::unique_ptr<TOxPlayer>> players_;
};

// Where loadable modules (the decoder plug-in, the encoder library) are looked
// for: the program's folder, $MELVOX_PLUGIN_DIR, the installed module folder.
std::vector<std::string> ModuleSearchFolders();
// The first readable `fileName` in those folders (a path is taken as it is); empty when none.
std::string FindModuleFile(const std::string& fileName);
