#pragma once
// ReadID3Tag: a file name in, a filled TID3Tag out. Never raises: a file that
// cannot be read gives the reset record (ZeroID3Tag(true)), with the reason in
// TDebugData.LastFailure.

#include <string>
#include <vector>

#include "metadata/bytesource.h"
#include "metadata/id3tag.h"
#include "metadata/tagreaderror.h"
#include "metadata/tagvalue.h"

struct TID3v2Picture;

struct TReadID3TagOptions {
  // Upper-case folder names never taken as an artist by the file-name fallback; may be null.
  const std::vector<std::string>* FolderIgnoreList = nullptr;
  bool FailIfNotExists = false;  // report a missing file instead of deriving a tag from its name
  TOnTagValue OnTagValue;        // every value the container and ID3v2 readers meet; may be empty
  bool FullScan = false;         // decode the audio even when a tag carries the whole format part
  double AddTime = -1;
  bool FolderOption = false;
  bool NumberOption = false;
  bool CleanOption = true;
  // Receives why the read ended in the reset record (None after a read); may be null.
  TTagReadFailure* Failure = nullptr;
  // Receives the ID3v2 tag's front cover, else its first picture; may be null.
  TID3v2Picture* Picture = nullptr;
  // Set to true when the file was opened (it is then a regular file); may be null.
  bool* Opened = nullptr;
};

void ReadID3Tag(const std::string& fileName, const std::vector<std::string>* folderIgnoreList,
                bool failIfNotExists, TID3Tag& tag, const TOnTagValue& onTagValue, bool fullScan,
                double addTime, bool folderOption, bool numberOption, bool cleanOption);

void ReadID3Tag(const std::string& fileName, TID3Tag& tag, const TReadID3TagOptions& options);

// The same over bytes that are already at hand (tests, fuzzing): `fileName` names
// them for the extension and the file-name fallback.
void ReadID3TagFromSource(TByteSource& source, const std::string& fileName, TID3Tag& tag,
                          const TReadID3TagOptions& options);
