#pragma once
// Real song files for the filling tests: one short MP3 encoded by lame once per
// run, copied with a different ID3v1 tag per file; WAV files from the tone
// generator; a fixture with a fake mount table for removable media.

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "dbtestutil.h"
#include "metadata/id3v1.h"
#include "metadata/readid3tag.h"
#include "support/audiofiles.h"
#include "support/fakemediaprobe.h"
#include "toolsapi/paths.h"

namespace filltest {

// The encoded template (empty when lame is missing).
inline const testsupport::Bytes& TemplateMp3() {
  static const testsupport::Bytes bytes = [] {
    const testsupport::TempDir dir;
    const std::string mp3 = testsupport::EncodeMp3(dir, "t.mp3", "-b 64", 44100, 1, 0.2);
    return mp3.empty() ? testsupport::Bytes() : testsupport::ReadAll(mp3);
  }();
  return bytes;
}

#define REQUIRE_LAME() \
  if (filltest::TemplateMp3().empty()) GTEST_SKIP() << "lame fehlt: keine MP3-Testdateien"

// An MP3 file with an ID3v1 tag of artist and title; folders are created.
// `padding` zero bytes before the tag make its size differ.
inline void WriteMp3(const std::string& path, const std::string& artist, const std::string& title,
                     std::size_t padding = 0) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  testsupport::Bytes data = TemplateMp3();
  data.insert(data.end(), padding, 0);
  TID3Tag tag;
  tag.Artist = artist;
  tag.Title = title;
  const auto v1 = EncodeID3v1(tag);
  data.insert(data.end(), v1.begin(), v1.end());
  testsupport::WriteAll(path, data);
}

using testsupport::TFakeMediaProbe;

// A database fixture with a fake mount table, a recording trash and report opener.
struct TFillFixture : dbtest::TDbFixture {
  TFakeMediaProbe* probe = nullptr;
  std::vector<std::string> trashed;
  bool trashWorks = true;
  std::vector<std::string> openedReports;

  TFillFixture() {
    auto p = std::make_unique<TFakeMediaProbe>();
    probe = p.get();
    db->SetMediaProbe(std::move(p));
    db->SetAsynchronous(false);
    db->SetRecycleFolder(dir.File("recycle"));
    db->SetTrash([this](const std::string& f) {
      if (!trashWorks) return false;
      trashed.push_back(f);
      std::filesystem::remove(f);
      return true;
    });
    db->OnOpenReport = [this](const std::string& f) { openedReports.push_back(f); };
    db->SetMP3MoveRootDir(dir.File("root"));
  }
  std::string Music(const std::string& rel) const { return dir.File("music/" + rel); }
  std::set<std::string> Keys() const {
    std::set<std::string> keys;
    for (int i = 0; i < db->Count(); ++i) keys.insert(db->Songs(i).FileName);
    return keys;
  }
};

}  // namespace filltest
