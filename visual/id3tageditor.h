#pragma once
// TID3TagEditor: the tag fields of the marked songs. A field whose value
// differs between the marked songs shows empty and is left alone unless the
// user edits it; "Übernehmen" stores the edited fields into every marked song.
// Its menu "ID3-Tag" runs the database's bulk tag and flag commands.

#include <QWidget>
#include <memory>

#include "core/database/viewlinks.h"
#include "toolsapi/menuex.h"
#include "visual/componentwatch.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TMusicDatabase;

// Command numbers of the menu "ID3-Tag".
enum TTagEditorCommand : int {
  tecSwapTitleArtist = 101, tecSwapAlbumArtist = 102, tecSwapAlbumTitle = 103, tecSwapAlbumComment = 104,
  tecClearZeroYear = 111, tecRemoveNumbers = 112, tecExtractAlbum = 113, tecRemoveTag = 114, tecRereadTag = 115,
  tecRemoveLength = 116, tecSetFlag = 201, tecRemoveFlag = 202
};

// The editor's fields, in the order they are shown.
enum TTagField : int { tfTitle, tfArtist, tfAlbum, tfYear, tfGenre, tfComment, kTagFieldCount };

class TID3TagEditor final : public QWidget, public TTagEditorViewLink, public TMarksListener {
  Q_OBJECT
public:
  explicit TID3TagEditor(QWidget* parent = nullptr);
  ~TID3TagEditor() override;

  TMusicDatabase* MusicDatabase() const { return db_; }
  void SetMusicDatabase(TMusicDatabase* db);
  // The menu tree "ID3-Tag", built on first use.
  TMenuExItem& Menu();

  // Shows the marked songs' values again (edits not yet stored are dropped).
  void Refresh();
  // Stores the edited fields into the marked songs; the number stored.
  int Apply();

  QLineEdit* Field(TTagField field) const;
  QComboBox* GenreBox() const { return genre_; }
  QPushButton* ApplyButton() const { return apply_; }
  bool FieldEdited(TTagField field) const { return edited_[field]; }

  // ---- TTagEditorViewLink
  std::string ShownFile() const override { return shownFile_; }
  void ReleaseFile() override {}
  void ShowTag(const TID3Tag& tag) override;
  // ---- TMarksListener
  void MarksChanged() override { Refresh(); }

private:
  void Detach();
  void MenuClick(TMenuExItem& item);
  void SetEdited(TTagField field, bool edited);
  std::vector<std::string> MarkedKeys() const;

  TMusicDatabase* db_ = nullptr;
  TComponentWatch watch_;
  std::unique_ptr<TMenuExItem> menu_;
  QLineEdit* fields_[kTagFieldCount] = {};
  QComboBox* genre_ = nullptr;
  QPushButton* apply_ = nullptr;
  QLabel* info_ = nullptr;
  bool edited_[kTagFieldCount] = {};
  bool filling_ = false;
  std::string shownFile_;
};
