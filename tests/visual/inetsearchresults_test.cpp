// The internet search's result window: rows as plain text, the double click's
// page address, the window's size and caption; the whole search against a
// server on the loopback address.

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QTimer>
#include <QTreeWidget>

#include "core/database/databasesettings.h"
#include "support/loopbackserver.h"
#include "platform/qt/qtruntime.h"
#include "support/scopedenv.h"
#include "support/testfiles.h"
#include "testing/scriptedmessages.h"
#include "toolsapi/rwreg.h"
#include "visual/inetsearchresults.h"

namespace {

// Tests the internet search's result window and the search dialog around it. The window shows each
// row's fields as plain text, has fixed width and column size, and turns a double click into a
// page address built from the host and the row's third field. RunInternetSearchDialog reads the
// server base from the settings under a temporary config home; with a loopback server it shows the
// parsed rows, and without a server it reports kSearchNoServer and returns false.
TEST(INetSearchResults, RowsArePlainTextAndADoubleClickOpensTheSongPage) {
  const std::vector<TINetSearchRow> rows{{"<b>Abba</b>", "Waterloo", "17"}, {"Queen", "Bohemian Rhapsody", "23"}};
  TINetSearchResultForm form(rows, "such.example");
  std::vector<std::string> opened;
  form.OpenPage = [&](const std::string& url) { opened.push_back(url); };
  EXPECT_EQ(form.windowTitle(), QString("Such-Ergebnisse im Internet"));
  EXPECT_EQ(form.width(), 646);
  QTreeWidget& list = form.List();
  ASSERT_EQ(list.topLevelItemCount(), 2);
  EXPECT_EQ(list.headerItem()->text(0), QString("Artist"));
  EXPECT_EQ(list.headerItem()->text(1), QString("Titel"));
  EXPECT_EQ(list.header()->sectionSize(0), 200);
  EXPECT_EQ(list.topLevelItem(0)->text(0), QString("<b>Abba</b>")) << "shown as it is, not as markup";
  // Row 1's double click builds its page from the host and the row's id "23".
  emit list.itemDoubleClicked(list.topLevelItem(1), 0);
  // An out-of-range row opens nothing, so only one page is recorded.
  form.OpenRow(5);  // no such row
  EXPECT_EQ(opened, std::vector<std::string>{"http://such.example/list/song.php?&g=23"});
}

TEST(INetSearchResults, TheWholeSearchShowsTheServersRows) {
  testsupport::TempDir dir;
  // The config home is moved into the temp dir, so the settings written here stay there.
  TScopedEnv config("XDG_CONFIG_HOME", dir.File("config"));
  TLoopbackServer server([](const std::string&, int fd) {
    TLoopbackServer::Send(fd, TLoopbackServer::Response(
                                  "<a href=\"/list/artistInfo.php?a=1\">Mötley Crüe</a>"
                                  "<a href=\"/list/song.php?&g=9\">Kickstart</a>"));
  });
  {
    // Scoped so the settings object is gone before the search reads the server base.
    TRWReg settings(kMelvoxSettingsKey);
    settings.W(kINetSearchServerValue, server.Base());
  }
  TQtRuntime runtime;
  TScriptedMessages messages;
  int shown = -1;
  // The window is modal: read it and close it once it is up (the search
  // before it runs the event loop too).
  QTimer closer;
  closer.setInterval(10);
  QObject::connect(&closer, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* form = qobject_cast<TINetSearchResultForm*>(w); form != nullptr && form->isVisible()) {
        shown = form->List().topLevelItemCount();
        // Accepting closes the window, and the timer stops.
        form->accept();
        closer.stop();
      }
    }
  });
  closer.start();
  EXPECT_TRUE(RunInternetSearchDialog(nullptr, runtime, messages, "Mötley"));
  // The server's one song link gives one row.
  EXPECT_EQ(shown, 1);
}

TEST(INetSearchResults, WithoutAServerTheUserIsTold) {
  testsupport::TempDir dir;
  TScopedEnv config("XDG_CONFIG_HOME", dir.File("config"));
  TQtRuntime runtime;
  TScriptedMessages messages;
  // The fresh config home holds no server, so the search fails with one error.
  EXPECT_FALSE(RunInternetSearchDialog(nullptr, runtime, messages, "x"));
  EXPECT_EQ(messages.Texts(TMessageCallKind::mcErr), std::vector<std::string>{kSearchNoServer});
}

}  // namespace
