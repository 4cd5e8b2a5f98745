#pragma once
// Shared set-up for the database tests: a database on the test clock with
// scripted messages, and songs made from a few fields.

#include <memory>
#include <string>

#include "core/database/memoryviews.h"
#include "core/database/musicdatabase.h"
#include "platform/testruntime.h"
#include "support/testfiles.h"
#include "testing/scriptedmessages.h"

namespace dbtest {

inline TID3Tag Song(const std::string& file, const std::string& artist, const std::string& title,
                    std::uint8_t mainGenre = 0, std::uint16_t length = 200) {
  TID3Tag t;
  t.FileName = file;
  t.Artist = artist;
  t.Title = title;
  t.MainGenre = mainGenre;
  t.Length = length;
  t.AddTime = 40000.5;
  return t;
}

struct TDbFixture {
  TTestRuntime runtime;
  TScriptedMessages messages;
  testsupport::TempDir dir;
  std::unique_ptr<TMusicDatabase> db = std::make_unique<TMusicDatabase>(nullptr, runtime, messages);

  // Creates an empty file for the song (AddSong checks that it exists) and adds it.
  int Add(TID3Tag tag) {
    const std::string path = dir.File(tag.FileName);
    testsupport::WriteAll(path, {});
    return db->AddSong(path, tag);
  }
  // Adds without the file test (as a database load does), sorted into place.
  int AddLoaded(const TID3Tag& tag) { return db->AddSong(tag.FileName, tag, false, true); }
};

}  // namespace dbtest
