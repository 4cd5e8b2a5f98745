#pragma once
// TWMAEncCfgDlg: codec and format of the WMA encoder. Six lists (codec, bit
// rate, quality, sample rate, channels, bit depth) and the two-pass check box;
// every choice checks the combination against the codec's accepted formats and
// says whether it is valid. Codecs the encoder of this system cannot make are
// listed as unavailable and never valid.
//
// As a dialog, "OK" stores the settings into the database's WMAEncoderSettings
// (saved with the other settings) and "Abbrechen" leaves them. Embedded in the
// options window (SetEmbedded) the buttons are hidden and the window copies the
// settings itself with Settings()/SetSettings().

#include <QDialog>

#include "core/database/databasesettings.h"

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class TMusicDatabase;

inline constexpr const char* kWMASettingsValid = "Die gewählten Einstellungen sind gültig";
inline constexpr const char* kWMASettingsInvalid = "Die gewählten Einstellungen sind ungültig";

class TWMAEncCfgDlg final : public QDialog {
  Q_OBJECT
public:
  // `db` may be null when the dialog only edits settings handed to SetSettings.
  explicit TWMAEncCfgDlg(TMusicDatabase* db, QWidget* parent = nullptr);

  // Shows the settings in the lists; values no list holds are kept as they are.
  void SetSettings(const TWMAEncoderSettings& settings);
  // The settings as chosen.
  TWMAEncoderSettings Settings() const { return current_; }
  // True when the chosen combination is accepted and the encoder can make the codec.
  bool IsValid() const;
  // Hides the buttons for use inside another window.
  void SetEmbedded(bool embedded);

  QListWidget& CodecList() { return *codecs_; }
  QListWidget& BitrateList() { return *bitrates_; }
  QListWidget& QualityList() { return *qualities_; }
  QListWidget& SampleRateList() { return *sampleRates_; }
  QListWidget& ChannelList() { return *channels_; }
  QListWidget& BitDepthList() { return *bitDepths_; }
  QCheckBox& TwoPassBox() { return *twoPass_; }
  QLabel& ValidityLabel() { return *validity_; }
  QLabel& AvailabilityLabel() { return *availability_; }
  QPushButton& OkButton() { return *ok_; }
  QPushButton& CancelButton() { return *cancel_; }

private:
  void ListChanged();
  void CheckSettings();

  TMusicDatabase* db_;
  TWMAEncoderSettings current_;
  bool filling_ = false;
  QListWidget* codecs_;
  QListWidget* bitrates_;
  QListWidget* qualities_;
  QListWidget* sampleRates_;
  QListWidget* channels_;
  QListWidget* bitDepths_;
  QCheckBox* twoPass_;
  QLabel* validity_;
  QLabel* availability_;
  QPushButton* ok_;
  QPushButton* cancel_;
};

// Shows the dialog modally with the database's settings; true when "OK" stored them.
bool RunWMAEncCfgDialog(QWidget* parent, TMusicDatabase& db);
