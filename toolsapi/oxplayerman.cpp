/*
 * Keeps the players and shares the plug-in libraries among them. A player's Init calls LoadModule,
 * which finds the file through the search folders. LoadModule then either reuses a still-loaded
 * module from the weak map, keyed by the found path, or loads it anew. WhoseType matches
 * extensions against the modules of initialised players.
 */
#include "toolsapi/oxplayerman.h"

#include <unistd.h>

#include <cstdlib>

#include "toolsapi/folders.h"
#include "toolsapi/paths.h"

#ifndef MELVOX_PLUGIN_INSTALL_DIR
// This default is used only when the build defines no folder.
#define MELVOX_PLUGIN_INSTALL_DIR "/usr/local/lib/melvox/"
#endif

namespace {

std::string WithSlash(std::string dir) {
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

// The extension of a file name with its dot, or the argument itself when it
// is an extension already.
std::string ExtensionOf(const std::string& text) {
  const std::string ext = ExtractFileExt(text);
  if (!ext.empty()) return ext;
  const std::string name = ExtractFileName(text);
  if (name.starts_with('.')) return name;
  // A bare name without "/" is returned as the extension, so "mp3" reaches the lookup. A path
  // without an extension gives empty, so no player matches it.
  return text.find('/') == std::string::npos ? text : std::string();
}

}  // namespace

TOxPlayerMan::TOxPlayerMan(TComponent* owner) : TComponent(owner) {}

// Destroys the players, and with them their module references, before the base TComponent
// destructor runs.
TOxPlayerMan::~TOxPlayerMan() { players_.clear(); }

TOxPlayer& TOxPlayerMan::AddPlayer() {
  players_.push_back(std::make_unique<TOxPlayer>(*this));
  return *players_.back();
}

TOxPlayer* TOxPlayerMan::WhoseType(const std::string& fileNameOrExtension) const {
  const std::string ext = ExtensionOf(fileNameOrExtension);
  if (ext.empty()) return nullptr;
  for (const auto& p : players_) {
    // The first player in add order wins. Players not yet initialised have no module and are
    // skipped.
    if (p->ModuleAssigned() && p->Module()->ClaimsExtension(ext)) return p.get();
  }
  return nullptr;
}

std::vector<std::string> TOxPlayerMan::SearchFolders() const { return ModuleSearchFolders(); }

std::vector<std::string> ModuleSearchFolders() {
  std::vector<std::string> folders;
  const std::string program = GetProgramFilesDir();
  if (!program.empty()) folders.push_back(WithSlash(program));
  // An unset or empty variable adds no folder.
  if (const char* env = std::getenv(kPlugInDirVariable); env && *env) {
    folders.push_back(WithSlash(env));
  }
  folders.push_back(WithSlash(MELVOX_PLUGIN_INSTALL_DIR));
  return folders;
}

std::string TOxPlayerMan::FindPlugIn(const std::string& fileName) const { return FindModuleFile(fileName); }

std::string FindModuleFile(const std::string& fileName) {
  if (fileName.find('/') != std::string::npos) {
    return access(fileName.c_str(), R_OK) == 0 ? fileName : std::string();
  }
  for (const std::string& folder : ModuleSearchFolders()) {
    const std::string path = folder + fileName;
    if (access(path.c_str(), R_OK) == 0) return path;
  }
  return {};
}

std::shared_ptr<TOxModule> TOxPlayerMan::LoadModule(const std::string& fileName) {
  const std::string path = FindPlugIn(fileName);
  if (path.empty()) {
    std::string where;
    for (const std::string& f : SearchFolders()) where += (where.empty() ? "" : ", ") + f;
    throw TOxSException("Das Plug-in \"" + fileName + "\" wurde nicht gefunden (gesucht in: " +
                        where + ").");
  }
  // The operator[] adds an empty entry for a new path. An empty or expired weak_ptr locks to null,
  // so the module is loaded again and the entry is replaced.
  if (auto loaded = modules_[path].lock()) return loaded;
  std::shared_ptr<TOxModule> module = TOxModule::Load(path);
  modules_[path] = module;
  return module;
}
