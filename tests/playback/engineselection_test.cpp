// Engine choice by file type, the fallback chain by exception class with its
// "Versuche ..." messages, and the real engines that are not available here.

#include <gtest/gtest.h>

#include "core/playback/fmodplaysound.h"
#include "core/playback/mciplaysound.h"
#include "core/playback/winampplaysound.h"
#include "playback/playbacktestutil.h"
#include "toolsapi/oxmodule.h"

using namespace playbacktest;

namespace {

// Builds on TPlayerFixture, whose scripted engines record their opens in script.log and keep a
// count of live engines in script.live.
class EngineSelection : public ::testing::Test, public TPlayerFixture {
protected:
  // Reads the engine kind through TClockEngine. A null or foreign backend fails the EXPECT and
  // falls back to ekWinAmp, so the calling test fails as well.
  TEngineKind BackendKind() {
    auto* e = dynamic_cast<TClockEngine*>(ps->Backend());
    EXPECT_NE(e, nullptr);
    return e != nullptr ? e->Kind().value_or(TEngineKind::ekWinAmp) : TEngineKind::ekWinAmp;
  }
  // Counts the open attempts in the log, one for each engine tried.
  std::vector<std::string> Opens() {
    std::vector<std::string> opens;
    for (const auto& line : script.log)
      if (line.find(" open ") != std::string::npos) opens.push_back(line);
    return opens;
  }
};

// The chosen engine is the first enabled one whose row lists the file's extension; the check on
// the extension ignores case.
TEST_F(EngineSelection, FirstEnabledRowForTheExtension) {
  ps->SetFileName(File("a.MP3"));
  EXPECT_EQ(BackendKind(), TEngineKind::ekFMOD);
  ps->SetUseFMOD(false);
  ps->SetFileName(File("a.wav"));
  EXPECT_EQ(BackendKind(), TEngineKind::ekOndix);
  ps->SetFileName(File("a.cda"));  // not a plug-in type
  EXPECT_EQ(BackendKind(), TEngineKind::ekMCI);
  ps->SetUseMCI(false);
  ps->SetFileName(File("a.flac"));  // only Winamp takes any file
  EXPECT_EQ(BackendKind(), TEngineKind::ekWinAmp);
  EXPECT_TRUE(messages.Calls().empty());
}

TEST_F(EngineSelection, NoEnabledEngineForTheTypeRaises) {
  ps->SetUseFMOD(false);
  ps->SetUseWinAmp(false);
  try {
    ps->SetFileName(File("a.ogg"));  // no MCI row for .ogg
    FAIL();
  } catch (const EPlaySoundException& e) {
    EXPECT_STREQ(e.what(), "Keine Engine zum Verwenden freigegeben (UseFMOD, UseMCI, UseOndix, UseWinAmp, ...)");
  }
  // After a failed selection no backend is kept.
  EXPECT_EQ(ps->Backend(), nullptr);
  ps->SetUseWinAmp(true);
  ps->SetFileName(File("a.ogg"));
  EXPECT_EQ(BackendKind(), TEngineKind::ekWinAmp);
}

TEST_F(EngineSelection, MissingFileOpensNothing) {
  TFakeVis vis;
  ps->SetVisPlaySound(&vis);
  ps->SetFileName(dir.File("gone.mp3"));
  ps->Play();
  EXPECT_EQ(ps->Backend(), nullptr);
  EXPECT_EQ(ps->Status(), TPSStatus::psClosed);
  // The missing file reaches the visualisation as "nofile", and no engine is created.
  EXPECT_EQ(vis.calls, std::vector<std::string>{"nofile"});
  ps->SetVisPlaySound(nullptr);
}

TEST_F(EngineSelection, FallbackChainByExceptionClass) {
  // Each failure in the chain is shown together with the engine tried next; the order is FMOD,
  // Ondix, MCI, WinAmp.
  script.failOpen[TEngineKind::ekFMOD] = [] { throw EFMODException("F kaputt"); };
  script.failOpen[TEngineKind::ekOndix] = [] { throw TOxSException("O kaputt"); };
  script.failOpen[TEngineKind::ekMCI] = [] { throw EMCIException("M kaputt"); };
  ps->SetFileName(File("a.mp3"));
  EXPECT_EQ(BackendKind(), TEngineKind::ekWinAmp);
  EXPECT_EQ(messages.Texts(TMessageCallKind::mcShow),
            (std::vector<std::string>{"F kaputt\r\nVersuche Ondix", "O kaputt\r\nVersuche MCI",
                                      "M kaputt\r\nVersuche WinAmp"}));
  // Only the engine that opened is still alive.
  EXPECT_EQ(script.live, 1) << "failed engines are freed";
}

TEST_F(EngineSelection, FallbackIgnoresTheExtensionAndDisabledEngines) {
  script.failOpen[TEngineKind::ekFMOD] = [] { throw EFMODException("F"); };
  ps->SetUseMCI(false);
  ps->SetFileName(File("a.ogg"));  // no plug-in row for .ogg, still tried
  EXPECT_EQ(BackendKind(), TEngineKind::ekOndix);
  script.failOpen[TEngineKind::ekOndix] = [] { throw TOxSException("O"); };
  ps->SetFileName(File("b.ogg"));
  EXPECT_EQ(BackendKind(), TEngineKind::ekWinAmp);
}

TEST_F(EngineSelection, PlugInFailureSkipsNothingButFMOD) {
  ps->SetUseFMOD(false);
  script.failOpen[TEngineKind::ekOndix] = [] { throw TOxSException("O"); };
  ps->SetFileName(File("a.mp3"));
  EXPECT_EQ(BackendKind(), TEngineKind::ekMCI);
  // A plug-in error moves on to MCI, and only one message is shown.
  EXPECT_EQ(messages.Texts(TMessageCallKind::mcShow), std::vector<std::string>{"O\r\nVersuche MCI"});
}

TEST_F(EngineSelection, EachEngineIsTriedOnce) {
  // The plug-in engine failing like FMOD would lead back to MCI and Winamp twice.
  script.failOpen[TEngineKind::ekFMOD] = [] { throw EFMODException("F"); };
  // Ondix throws the FMOD class here, to check that the chain does not start again from the top.
  script.failOpen[TEngineKind::ekOndix] = [] { throw EFMODException("O"); };
  script.failOpen[TEngineKind::ekMCI] = [] { throw EMCIException("M"); };
  script.failOpen[TEngineKind::ekWinAmp] = [] { throw EMCIException("W"); };
  try {
    ps->SetFileName(File("a.mp3"));
    FAIL() << "the last engine's error is raised when nothing opened";
  } catch (const EMCIException& e) {
    EXPECT_STREQ(e.what(), "W");
  }
  EXPECT_EQ(ps->Backend(), nullptr);
  // Four engines, each opened once.
  EXPECT_EQ(Opens().size(), 4u);
  EXPECT_EQ(script.live, 0);
}

TEST_F(EngineSelection, OtherExceptionsPropagate) {
  script.failOpen[TEngineKind::ekFMOD] = [] { throw EFMODException("F"); };
  script.failOpen[TEngineKind::ekOndix] = [] { throw std::runtime_error("anderer Fehler"); };
  // An exception class that is not part of the chain stops it after two opens, and no engine stays
  // alive.
  EXPECT_THROW(ps->SetFileName(File("a.mp3")), std::runtime_error);
  EXPECT_EQ(ps->Backend(), nullptr);
  EXPECT_EQ(script.live, 0);
  EXPECT_EQ(Opens().size(), 2u);
}

TEST_F(EngineSelection, PlayExternWithoutPlayerProgramPlaysHere) {
  ps->SetPlayExtern(true);
  ps->SetFileName(File("a.mp3"));
  EXPECT_FALSE(ps->PlayExtern());
  EXPECT_EQ(messages.Texts(TMessageCallKind::mcShow),
            std::vector<std::string>{"Kann das Programm Sonodeck nicht starten. Der Sound wird intern abgespielt."});
  EXPECT_EQ(BackendKind(), TEngineKind::ekFMOD);
}

TEST_F(EngineSelection, TestEngine) {
  // A missing file gives false without an exception.
  EXPECT_FALSE(ps->TestEngine(dir.File("gone.mp3"), TEngineKind::ekFMOD));
  EXPECT_TRUE(ps->TestEngine(File("a.mp3"), TEngineKind::ekMCI));
  EXPECT_EQ(script.live, 0);
  script.failOpen[TEngineKind::ekFMOD] = [] { throw EFMODException("F"); };
  EXPECT_THROW(ps->TestEngine(File("a.mp3"), TEngineKind::ekFMOD), EFMODException);
  EXPECT_EQ(script.live, 0);
}

// ---- The real engines that this machine does not have

class UnavailableEngines : public ::testing::Test {
protected:
  testsupport::TempDir dir;
  TTestRuntime runtime;
  TScriptedMessages messages;
  TPlaySound ps{nullptr, runtime, messages};
};

TEST_F(UnavailableEngines, ChainEndsWithWinampError) {
  const std::string file = dir.File("a.ogg");
  testsupport::WriteText(file, "");
  ps.SetWinAmpFile("/opt/winamp/winamp.exe");
  try {
    ps.SetFileName(file);
    FAIL();
  } catch (const EFMODException&) {
    FAIL() << "handled by the chain";
  } catch (const EMCIException&) {
    FAIL() << "handled by the chain";
  } catch (const EWinAmpException& e) {
    EXPECT_STREQ(e.what(), "WinAmp kann nicht gestartet werden, da die Datei /opt/winamp/winamp.exe nicht existiert.");
  }
  const auto shown = messages.Texts(TMessageCallKind::mcShow);
  // All three failures before WinAmp were shown, and only the error from WinAmp is thrown.
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0], "Fehler beim Öffnen der Datei " + file + " in FMOD: Unknown file format\r\nVersuche Ondix");
  EXPECT_EQ(shown[1], "Kann keine zur Datei " + file + " passende Ondix-Sound-DLL finden.\r\nVersuche MCI");
  // The media device cannot read an empty file and says why.
  EXPECT_EQ(shown[2].rfind("Fehler bei mciSendCommand mit MCI_OPEN.\r\n", 0), 0u) << shown[2];
  // The message must hold a reason text between the fixed prefix and the fixed suffix.
  EXPECT_GT(shown[2].size(), std::string("Fehler bei mciSendCommand mit MCI_OPEN.\r\n\r\nVersuche WinAmp").size());
  // The 17 characters are the line break and "Versuche WinAmp".
  EXPECT_EQ(shown[2].substr(shown[2].size() - 17), "\r\nVersuche WinAmp");
  EXPECT_EQ(ps.Backend(), nullptr);
  EXPECT_EQ(ps.Status(), TPSStatus::psClosed);
}

TEST_F(UnavailableEngines, TestEngineRaisesTheEnginesClass) {
  const std::string file = dir.File("a.mp3");
  testsupport::WriteText(file, "");
  EXPECT_THROW(ps.TestEngine(file, TEngineKind::ekFMOD), EFMODException);
  EXPECT_THROW(ps.TestEngine(file, TEngineKind::ekMCI), EMCIException);
}

}  // namespace
