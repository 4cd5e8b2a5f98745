#pragma once
// A database of generated songs on the test clock with scripted messages, for
// the widget tests.

#include <QCoreApplication>
#include <memory>

#include "core/database/musicdatabase.h"
#include "platform/testruntime.h"
#include "qtsupport/collection.h"
#include "testing/scriptedmessages.h"

struct TVisualFixture {
  TTestRuntime runtime;
  TScriptedMessages messages;
  std::unique_ptr<TMusicDatabase> db = std::make_unique<TMusicDatabase>(nullptr, runtime, messages);

  explicit TVisualFixture(int songs = 0) {
    if (songs > 0) qtsupport::FillDatabase(*db, qtsupport::MakeCollection(songs, 7));
  }
};

// Lets posted work (selection sync, mark announcements) run.
inline void Settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}
