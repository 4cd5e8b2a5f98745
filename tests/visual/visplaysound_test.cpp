// The player panel following a song played by the plug-in engine on the audio
// device (the null device without a sound card), driven by the Qt runtime.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <filesystem>

#include "core/playback/ondixplaysound.h"
#include "core/playback/playsound.h"
#include "platform/qt/qtruntime.h"
#include "support/audiofiles.h"
#include "support/plugindir.h"
#include "toolsapi/oxplayerman.h"
#include "testing/scriptedmessages.h"
#include "visual/visplaysound.h"
#include "visual/visresources.h"

namespace {

// Runs the Qt loop until `done` holds or `ms` pass.
bool WaitFor(const std::function<bool()>& done, int ms) {
  // The nested loop ends in one of two ways: the 10 ms poll quits it as soon as `done` holds, and
  // the single shot quits it after `ms` at the latest, so a condition that never holds still
  // returns.
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (done()) loop.quit();
  });
  poll.start(10);
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
  // The condition is checked again after the loop, so the result reflects the state at return even
  // when the time limit ended the loop.
  return done();
}

// Minutes and seconds take at least two digits each. 65500 ms is 1 min 5.5 s and shows as 01:05,
// so the half second is not rounded up. 3723000 ms is 62 min 3 s and shows as 62:03, so minutes
// are not folded into hours.
TEST(VisPlaySound, TimeTextHasTheTwoDigitForm) {
  EXPECT_EQ(TimeText(0, 0), "00:00 von 00:00");
  EXPECT_EQ(TimeText(65500, 3723000), "01:05 von 62:03");
}

TEST(VisPlaySound, FollowsAPlayingSongAndSeeksOnceOnRelease) {
  testsupport::TempDir dir;
  // A three-second stereo MP3 at 44.1 kHz and 128 kbit/s; an empty name means it could not be
  // encoded, and the test is skipped.
  const std::string mp3 = testsupport::EncodeMp3(dir, "Berger - Abend.mp3", "-b 128", 44100, 2, 3.0);
  if (mp3.empty()) GTEST_SKIP() << "lame fehlt";
  const testsupport::TPlugInDir plugInDir;
  TQtRuntime runtime;
  TScriptedMessages messages;
  TPlaySound player(nullptr, runtime, messages);
  // Every other engine is switched off, so the engine made by the Ondix factory below is the one
  // that opens and plays the file.
  player.SetUseFMOD(false);
  player.SetUseMCI(false);
  player.SetUseWinAmp(false);
  player.SetUseOndix(true);
  player.SetEngineFactory(TEngineKind::ekOndix, [](TPlaySound& o) { return new TOndixPlaySound(o); });
  player.SetTimerInterval(50);

  TVisPlaySound panel;
  TVisResources resources;
  resources.Load(TVisResources::DefaultFile(), &messages, false);
  panel.SetResources(&resources);
  panel.SetPlaySound(&player);
  // Before any file is opened, the panel shows the no-song text and a zero time.
  EXPECT_EQ(panel.SongText(), kNoSongText);
  EXPECT_EQ(panel.TimeLabelText(), "00:00 von 00:00");
  EXPECT_FALSE(panel.Button(0)->icon().isNull());  // images from the resource file

  panel.SetCrossover(TCrossover::coNone);
  EXPECT_EQ(player.CrossoverMode(), TCrossover::coNone);

  player.SetFileName(mp3);
  player.Open();
  panel.Button(0)->click();  // Play
  // Waits up to 30 s for playback to move the slider past 200; the slider's range equals
  // player.Length(), as the next checks show.
  ASSERT_TRUE(WaitFor([&] { return panel.PositionSlider()->value() > 200; }, 30000));
  EXPECT_EQ(panel.SongText(), "Berger - Abend");  // the name tag of a file without tags
  EXPECT_EQ(panel.PositionSlider()->maximum(), static_cast<int>(player.Length()));
  EXPECT_TRUE(panel.TimeLabelText().endsWith("von 00:03")) << panel.TimeLabelText().toStdString();

  // While dragging, the player's reports do not move the slider; release seeks.
  QSlider* slider = panel.PositionSlider();
  // The press is emitted as a signal so the panel enters its dragging state. The position report
  // of 100 must then leave the value at 2000, and only the release seeks, to at least 1900.
  emit slider->sliderPressed();
  slider->setValue(2000);
  panel.ShowPosition(100, player.Length());
  EXPECT_EQ(slider->value(), 2000);
  emit slider->sliderReleased();
  EXPECT_GE(player.Position(), 1900u);

  panel.Button(2)->click();  // Stop
  EXPECT_NE(player.Status(), TPSStatus::psPlaying);
  // The panel is linked to the player before ShowNoFile; the panel then shows the not-found text.
  player.SetVisPlaySound(&panel);
  panel.ShowNoFile();
  EXPECT_EQ(panel.SongText(), kFileNotFoundText);
}

TEST(VisPlaySound, MissingOrDamagedResourceFileIsReportedAndImagesStayEmpty) {
  testsupport::TempDir dir;
  TScriptedMessages messages;
  TVisResources resources;
  // The one message box that the missing file raises is answered with OK.
  messages.AnswerBox(TModalResult::mrOk);
  EXPECT_EQ(resources.Load(dir.File("MusicManagment.cf"), &messages, false), TResourceState::rsMissing);
  ASSERT_EQ(messages.Calls().size(), 1u);
  EXPECT_EQ(messages.Calls()[0].caption, "MusicManagment.cf konnte nicht gefunden werden");
  EXPECT_TRUE(resources.Icon(kImagePlay).isNull());
  // The text "kaputt" is no resource file, so the load reports rsDamaged and one error message;
  // rfind(..., 0) == 0 checks that the message begins with the fixed text.
  testsupport::WriteText(dir.File("MusicManagment.cf"), "kaputt");
  EXPECT_EQ(resources.Load(dir.File("MusicManagment.cf"), &messages, false), TResourceState::rsDamaged);
  const std::vector<std::string> errors = messages.Texts(TMessageCallKind::mcErr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind("Für das Verwenden der TVisPlaySound-Komponente wird eine Datei namens "
                            "MusicManagment.cf im Ordner des Programms benötigt. Diese scheint aber fehlerhaft "
                            "zu sein. Fehlermeldung: ",
                            0),
            0u);
  TVisPlaySound panel;
  panel.SetResources(&resources);
  // With no images loaded, the buttons fall back to showing text only.
  EXPECT_EQ(panel.Button(0)->toolButtonStyle(), Qt::ToolButtonTextOnly);

  // The built file holds every named image.
  EXPECT_EQ(resources.Load(TVisResources::DefaultFile(), &messages, false), TResourceState::rsLoaded);
  // After the built default file loads, each named image and menu image 69 is present.
  for (const char* name : {kIconMP3, kIconCD, kIconCache, kIconActCD, kImagePlay, kImagePause, kImageStop,
                           kImagePrev, kImageNext})
    EXPECT_FALSE(resources.Icon(name).isNull()) << name;
  EXPECT_FALSE(resources.MenuImages().Icon(69).isNull());
}

}  // namespace
