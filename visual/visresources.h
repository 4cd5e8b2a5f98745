#pragma once
// The images of the visual components: the named blocks of the resource file
// "MusicManagment.cf", with the desktop's theme icon preferred where one fits.
// One TVisResources is made by the program and handed to its controls.

#include <QIcon>
#include <map>
#include <string>

#include "toolsapi/messages.h"
#include "visual/imagelist.h"

inline constexpr const char* kResourceFileName = "MusicManagment.cf";

// Image names of the resource file.
inline constexpr const char* kIconMP3 = "IconMP3.bmp";
inline constexpr const char* kIconCD = "IconCD.bmp";
inline constexpr const char* kIconCache = "IconCache.bmp";
inline constexpr const char* kIconActCD = "IconActCD.bmp";
inline constexpr const char* kImagePlay = "Play.bmp";
inline constexpr const char* kImagePause = "Pause.bmp";
inline constexpr const char* kImageStop = "Stop.bmp";
inline constexpr const char* kImagePrev = "Prev.bmp";
inline constexpr const char* kImageNext = "Next.bmp";

enum class TResourceState { rsNotLoaded, rsLoaded, rsMissing, rsDamaged };

class TVisResources {
public:
  TVisResources() = default;

  // The resource file beside the program, else the installed one, else the one
  // of the build tree; empty when none exists.
  static std::string DefaultFile();

  // Reads the file. A missing or damaged file is reported through `messages`
  // (when given) with the captions the player panel uses; the images are then
  // theme icons or none. `useTheme` false takes only the file's images.
  TResourceState Load(const std::string& fileName, TMessageFunctions* messages, bool useTheme = true);
  TResourceState State() const { return state_; }
  const std::string& Error() const { return error_; }

  // The named image: the theme's icon where one fits, else the file's image,
  // else a null icon.
  QIcon Icon(const std::string& name) const;
  // The 24 × 24 menu images by image index.
  const TImageList& MenuImages() const { return menuImages_; }

private:
  std::map<std::string, QIcon> images_;
  TImageList menuImages_{QSize(24, 24)};
  TResourceState state_ = TResourceState::rsNotLoaded;
  std::string error_;
  bool useTheme_ = true;
};
