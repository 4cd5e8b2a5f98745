// The spectrum form: its pop-up menu, frames shown the right way up, and the
// full-screen window taking over as the display's target.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>

#include "core/playback/playsound.h"
#include "core/spectrum/dspdraw.h"
#include "platform/testruntime.h"
#include "testing/scriptedmessages.h"
#include "visual/spectrumform.h"
#include "visual/visualfixture.h"

namespace {

TEST(SpectrumForm, MenuStylesFramesAndFullScreen) {
  TTestRuntime runtime;
  TScriptedMessages messages;
  TPlaySound ps(nullptr, runtime, messages);
  TDSPDraw draw(nullptr);
  draw.SetPlaySound(&ps);
  TSpectrumForm form;
  form.SetDSPDraw(&draw);
  EXPECT_EQ(form.windowTitle(), "Spectrum Analyzer");

  QStringList texts;
  for (QAction* a : form.PopupMenu().actions()) texts << (a->isSeparator() ? "-" : a->text());
  EXPECT_EQ(texts, (QStringList{"Aktiv", "-", "Smooth", "Block", "Circle", "-", "Vollbild"}));
  QAction* circle = form.PopupMenu().actions()[4];
  circle->trigger();
  EXPECT_EQ(draw.Style(), TSpectrumStyle::ssCircle);
  EXPECT_TRUE(circle->isChecked());
  form.PopupMenu().actions()[2]->trigger();
  EXPECT_EQ(draw.Style(), TSpectrumStyle::ssSmooth);
  EXPECT_FALSE(circle->isChecked());

  // "Aktiv" without a running sound library leaves the display off, but makes the form its target.
  form.PopupMenu().actions()[0]->trigger();
  EXPECT_FALSE(draw.Enabled());
  EXPECT_FALSE(form.PopupMenu().actions()[0]->isChecked());
  EXPECT_EQ(draw.TargetWindow(), &form);

  // A bottom-up frame is shown top-down.
  TFrameBuffer frame;
  frame.Prepare(4, 3);
  frame.Plot(1, 0, Rgb(255, 0, 0));
  form.PresentFrame(frame);
  const QImage shown = form.LatestFrame();
  ASSERT_EQ(shown.size(), QSize(4, 3));
  EXPECT_EQ(shown.pixel(1, 2), qRgb(255, 0, 0));
  EXPECT_EQ(shown.pixel(1, 0), qRgb(0, 0, 0));

  form.show();
  Settle();
  form.ToggleFullScreen();
  Settle();
  ASSERT_NE(form.FullScreenView(), nullptr);
  EXPECT_TRUE(form.FullScreenShown());
  EXPECT_TRUE(form.FullScreenView()->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(draw.TargetWindow(), form.FullScreenView());
  EXPECT_TRUE(form.PopupMenu().actions()[6]->isChecked());
  form.ToggleFullScreen();
  Settle();
  EXPECT_FALSE(form.FullScreenShown());
  EXPECT_EQ(draw.TargetWindow(), &form);
}

}  // namespace
