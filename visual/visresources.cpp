/*
 * Loads the controls' images from the named blocks of a resource file read through TExeAffix.
 * Blocks named "Menu<n>" fill the menu image list by index; all others go into a map by name. With
 * useTheme, desktop theme icons replace menu images by index and take precedence in Icon. A failed
 * load empties both stores and reports the file as missing or damaged.
 */
#include "visual/visresources.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPixmap>
#include <cstdio>

#include "toolsapi/exeaffix.h"

namespace {

// Theme icons that fit the named images (freedesktop icon naming).
const std::map<std::string, const char*> kThemeNames = {
    {kIconMP3, "audio-x-generic"},       {kIconCD, "media-optical"},
    {kIconCache, "drive-harddisk"},      {kIconActCD, "media-optical-audio"},
    {kImagePlay, "media-playback-start"}, {kImagePause, "media-playback-pause"},
    {kImageStop, "media-playback-stop"},  {kImagePrev, "media-skip-backward"},
    {kImageNext, "media-skip-forward"},
};
// Menu image indices that Load replaces with theme icons when the theme has them.
const std::map<int, const char*> kMenuThemeNames = {
    {60, "document-new"},         {61, "document-open"},        {62, "document-save"},
    {63, "document-save-as"},     {64, "insert-link"},          {65, "list-remove"},
    {66, "bookmark-new"},         {67, "edit-clear"},           {69, "media-playback-start"},
    {70, "media-playback-pause"}, {71, "media-playback-stop"},  {72, "media-skip-backward"},
    {73, "media-skip-forward"},   {74, "media-seek-backward"},  {75, "media-seek-forward"},
    {76, "bookmark-new"},
};

// An empty path never counts as existing.
bool Exists(const std::string& file) { return !file.empty() && QFileInfo::exists(QString::fromStdString(file)); }

}  // namespace

std::string TVisResources::DefaultFile() {
  std::vector<std::string> candidates;
  // applicationDirPath needs an application object; without one only the compiled-in paths are
  // tried.
  if (QCoreApplication::instance() != nullptr)
    candidates.push_back(QCoreApplication::applicationDirPath().toStdString() + "/" + kResourceFileName);
#ifdef MELVOX_INSTALL_RESOURCE_FILE
  candidates.emplace_back(MELVOX_INSTALL_RESOURCE_FILE);
#endif
#ifdef MELVOX_BUILD_RESOURCE_FILE
  candidates.emplace_back(MELVOX_BUILD_RESOURCE_FILE);
#endif
  // The first existing candidate wins, in the order they were added.
  for (const auto& c : candidates)
    if (Exists(c)) return c;
  return {};
}

TResourceState TVisResources::Load(const std::string& fileName, TMessageFunctions* messages, bool useTheme) {
  useTheme_ = useTheme;
  // Cleared so that a second Load never mixes old and new images.
  images_.clear();
  menuImages_.Clear();
  error_.clear();
  try {
    const TExeAffix affix(fileName);
    for (const std::string& name : affix.Names()) {
      std::string data;
      affix.ReadAffix(name, data);
      QPixmap pixmap;
      // A single undecodable block fails the whole load as damaged.
      if (!pixmap.loadFromData(reinterpret_cast<const uchar*>(data.data()), static_cast<uint>(data.size())))
        throw EExeAffix(EExeAffix::TReason::arDamaged, "Das Bild " + name + " ist beschädigt.");
      int index = -1;
      // "Menu12.bmp" goes to menu index 12. sscanf stops at the first mismatch after the number,
      // so "Menu12.png" also gives 12; indices outside 0 to 999 and other names are stored by full
      // name.
      if (std::sscanf(name.c_str(), "Menu%d.bmp", &index) == 1 && index >= 0 && index < 1000)
        menuImages_.Set(index, QIcon(pixmap));
      else
        images_[name] = QIcon(pixmap);
    }
    state_ = TResourceState::rsLoaded;
  } catch (const EExeAffix& e) {
    // Images read before the failure are dropped.
    images_.clear();
    menuImages_.Clear();
    error_ = e.what();
    // An empty file name counts as missing, whatever the reason the exception gives.
    state_ = e.Reason() == EExeAffix::TReason::arMissing || fileName.empty() ? TResourceState::rsMissing
                                                                              : TResourceState::rsDamaged;
    if (messages != nullptr) {
      if (state_ == TResourceState::rsMissing)
        messages->MessageBox(
            "Für das Verwenden der TVisPlaySound-Komponente wird eine Datei namens MusicManagment.cf im Order des "
            "Programms benötigt. Diese konnte aber nicht gefunden werden.",
            "MusicManagment.cf konnte nicht gefunden werden", TMsgButtons::mbOK, TMsgIcon::miError);
      else
        messages->ErrMessage(
            "Für das Verwenden der TVisPlaySound-Komponente wird eine Datei namens MusicManagment.cf im Ordner des "
            "Programms benötigt. Diese scheint aber fehlerhaft zu sein. Fehlermeldung: " +
            error_);
    }
  }
  // Also runs after a failed load, so theme icons can be the only menu images.
  if (useTheme_) {
    for (const auto& [index, theme] : kMenuThemeNames)
      if (QIcon::hasThemeIcon(theme)) menuImages_.Set(index, QIcon::fromTheme(theme));
  }
  return state_;
}

QIcon TVisResources::Icon(const std::string& name) const {
  // A fitting theme icon wins over the file's image of the same name.
  if (useTheme_) {
    auto theme = kThemeNames.find(name);
    if (theme != kThemeNames.end() && QIcon::hasThemeIcon(theme->second)) return QIcon::fromTheme(theme->second);
  }
  auto it = images_.find(name);
  return it == images_.end() ? QIcon() : it->second;
}
