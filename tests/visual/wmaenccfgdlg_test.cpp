// The WMA encoder settings window: the validity text follows every list,
// codecs this system cannot make are marked and never valid, and only "OK"
// stores the chosen settings in the database.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "core/database/databasesettings.h"
#include "encoding/wmasettings.h"
#include "qtsupport/dialogdriver.h"
#include "visual/wmaenccfgdlg.h"
#include "visualfixture.h"

namespace {

// Chooses the item of `list` whose value is `value`, as a click would.
void Choose(QListWidget& list, int value) {
  for (int i = 0; i < list.count(); ++i) {
    if (list.item(i)->data(Qt::UserRole).toInt() == value) {
      list.setCurrentRow(i);
      return;
    }
  }
  ADD_FAILURE() << "no item " << value << " in " << list.objectName().toStdString();
}

int Selected(QListWidget& list) {
  QListWidgetItem* item = list.currentItem();
  return item != nullptr && item->isSelected() ? item->data(Qt::UserRole).toInt() : -1;
}

std::string Text(QLabel& label) { return label.text().toStdString(); }

}  // namespace

TEST(WMAEncCfgDlg, ListsShowTheStoredSettingsAndTheTextFollowsEveryChoice) {
  TVisualFixture f;
  f.db->WMAEncoderSettings.Bitrate = 128;
  TWMAEncCfgDlg dlg(f.db.get());
  EXPECT_EQ(dlg.CodecList().count(), kCodecCount);
  EXPECT_EQ(Selected(dlg.CodecList()), 0);
  EXPECT_EQ(Selected(dlg.BitrateList()), 128);
  EXPECT_EQ(Selected(dlg.SampleRateList()), 44);
  EXPECT_EQ(Selected(dlg.ChannelList()), 2);
  EXPECT_TRUE(dlg.TwoPassBox().isChecked());
  EXPECT_EQ(Text(dlg.ValidityLabel()), kWMASettingsValid);
  // The value lists offer what the codecs' lists hold, ascending.
  EXPECT_EQ(dlg.QualityList().count(), 7);
  EXPECT_EQ(dlg.QualityList().item(6)->text().toStdString(), "100");
  EXPECT_EQ(dlg.BitrateList().item(0)->text().toStdString(), "0");
  EXPECT_EQ(dlg.BitrateList().item(dlg.BitrateList().count() - 1)->text().toStdString(), "1411");

  // 128 kbit/s at 22 kHz is no format of the standard codec; 32 kbit/s at 22 kHz stereo is.
  Choose(dlg.SampleRateList(), 22);
  EXPECT_EQ(Text(dlg.ValidityLabel()), kWMASettingsInvalid);
  Choose(dlg.BitrateList(), 32);
  EXPECT_EQ(Text(dlg.ValidityLabel()), kWMASettingsValid);
  Choose(dlg.ChannelList(), 1);
  EXPECT_EQ(Text(dlg.ValidityLabel()), kWMASettingsInvalid);

  // A quality codec reads the quality list; the bit-rate list is not its concern.
  Choose(dlg.CodecList(), static_cast<int>(TCodec::cVBRStandard));
  EXPECT_FALSE(dlg.BitrateList().isEnabled());
  EXPECT_TRUE(dlg.QualityList().isEnabled());
  EXPECT_FALSE(dlg.BitDepthList().isEnabled());
  EXPECT_FALSE(dlg.TwoPassBox().isEnabled());
  Choose(dlg.ChannelList(), 2);
  Choose(dlg.SampleRateList(), 48);
  Choose(dlg.QualityList(), 75);
  EXPECT_EQ(Text(dlg.ValidityLabel()), kWMASettingsValid);
  Choose(dlg.QualityList(), 50);  // offered at 44 kHz only
  EXPECT_EQ(Text(dlg.ValidityLabel()), kWMASettingsInvalid);
  EXPECT_TRUE(dlg.AvailabilityLabel().isHidden());

  // The peak codecs accept nothing at all.
  Choose(dlg.CodecList(), static_cast<int>(TCodec::cPeakVBRStandard));
  Choose(dlg.BitrateList(), 64);
  Choose(dlg.SampleRateList(), 44);
  EXPECT_EQ(Text(dlg.ValidityLabel()), kWMASettingsInvalid);
  EXPECT_FALSE(dlg.AvailabilityLabel().isHidden());
  EXPECT_FALSE(dlg.TwoPassBox().isEnabled());
}

TEST(WMAEncCfgDlg, CodecsThisSystemCannotMakeAreMarkedAndNeverValid) {
  TVisualFixture f;
  TWMAEncCfgDlg dlg(f.db.get());
  for (int c = 0; c < kCodecCount; ++c) {
    const std::string caption = dlg.CodecList().item(c)->text().toStdString();
    const bool marked = caption.find("auf diesem System nicht verfügbar") != std::string::npos;
    EXPECT_EQ(marked, !EncoderCanMake(static_cast<TCodec>(c))) << caption;
  }
  EXPECT_FALSE(EncoderCanMake(TCodec::cVBRLossless));
  // Q100_44_2_16 is a format of the lossless codec, but it cannot be made here.
  Choose(dlg.CodecList(), static_cast<int>(TCodec::cVBRLossless));
  Choose(dlg.QualityList(), 100);
  Choose(dlg.SampleRateList(), 44);
  Choose(dlg.ChannelList(), 2);
  Choose(dlg.BitDepthList(), 16);
  EXPECT_TRUE(dlg.BitDepthList().isEnabled());
  EXPECT_TRUE(IsValidWMASetting(TCodec::cVBRLossless, 64, 100, 44, 2, 16));
  EXPECT_EQ(Text(dlg.ValidityLabel()), kWMASettingsInvalid);
  EXPECT_FALSE(dlg.AvailabilityLabel().isHidden());
  EXPECT_NE(Text(dlg.AvailabilityLabel()).find("WMA9LSL"), std::string::npos);
  for (TCodec c : {TCodec::cCBRProfessional, TCodec::cCBRVoice}) {
    Choose(dlg.CodecList(), static_cast<int>(c));
    EXPECT_EQ(Text(dlg.ValidityLabel()), kWMASettingsInvalid);
    EXPECT_NE(Text(dlg.AvailabilityLabel()).find(CodecInfo(c).ScriptCodec), std::string::npos);
  }
  // Back to PCM: 1411 kbit/s at 44 kHz stereo is made by our encoder.
  Choose(dlg.CodecList(), static_cast<int>(TCodec::cCBRNone));
  Choose(dlg.BitrateList(), 1411);
  EXPECT_EQ(Text(dlg.ValidityLabel()), kWMASettingsValid);
  EXPECT_TRUE(dlg.AvailabilityLabel().isHidden());
}

TEST(WMAEncCfgDlg, OkStoresTheSettingsCancelLeavesThem) {
  TVisualFixture f;
  const TWMAEncoderSettings before = f.db->WMAEncoderSettings;
  {
    TWMAEncCfgDlg dlg(f.db.get());
    EXPECT_EQ(dlg.OkButton().text(), QString("OK"));
    EXPECT_EQ(dlg.CancelButton().text(), QString("Abbrechen"));
    Choose(dlg.CodecList(), static_cast<int>(TCodec::cVBRStandard));
    Choose(dlg.QualityList(), 90);
    dlg.TwoPassBox().setChecked(false);
    dlg.CancelButton().click();
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
  }
  EXPECT_EQ(f.db->WMAEncoderSettings, before);

  // Through the modal run, as the program shows it.
  AnswerNextDialog([](QWidget* w) {
    auto* dlg = qobject_cast<TWMAEncCfgDlg*>(w);
    ASSERT_NE(dlg, nullptr);
    Choose(dlg->CodecList(), static_cast<int>(TCodec::cBitrateVBRStandard));
    Choose(dlg->BitrateList(), 160);
    Choose(dlg->SampleRateList(), 44);
    dlg->TwoPassBox().setChecked(false);
    dlg->OkButton().click();
  });
  ASSERT_TRUE(RunWMAEncCfgDialog(nullptr, *f.db));
  const TWMAEncoderSettings& s = f.db->WMAEncoderSettings;
  EXPECT_EQ(s.Codec, static_cast<std::uint8_t>(TCodec::cBitrateVBRStandard));
  EXPECT_EQ(s.Bitrate, 160);
  EXPECT_EQ(s.SampleRateKHz, 44);
  EXPECT_EQ(s.Channels, 2);
  // The quality list was not this codec's concern: the stored quality stays.
  EXPECT_EQ(s.Quality, before.Quality);
  EXPECT_FALSE(s.Use2Pass);

  // A stored codec byte beyond the list shows as the first codec, and values no list holds stay.
  f.db->WMAEncoderSettings.Codec = 200;
  f.db->WMAEncoderSettings.Bitrate = 65;
  TWMAEncCfgDlg dlg(f.db.get());
  EXPECT_EQ(Selected(dlg.CodecList()), 0);
  EXPECT_EQ(Selected(dlg.BitrateList()), -1);
  EXPECT_EQ(Text(dlg.ValidityLabel()), kWMASettingsInvalid);
  dlg.OkButton().click();
  EXPECT_EQ(f.db->WMAEncoderSettings.Codec, 0);
  EXPECT_EQ(f.db->WMAEncoderSettings.Bitrate, 65);
}
