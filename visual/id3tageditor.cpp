/*
 * Edits the common tag fields of the songs marked in the database's song list and writes changed
 * fields back to all of them. Refresh loads the fields from the marked songs and shows a value
 * only where all of them agree. Typing marks a field as edited, and Apply copies only the edited
 * fields into each marked song's tag and stores it through the database. The filling_ flag
 * separates programmatic text changes from the user's, so loading never marks a field as edited.
 * Menu builds a menu once, and MenuClick passes its commands to the database for the marked songs.
 */
#include "visual/id3tageditor.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/database/musicdatabase.h"
#include "metadata/genres.h"

namespace {

// Indexed by TTagField, so the order must match the field enumeration.
constexpr const char* kLabels[kTagFieldCount] = {"Titel:", "Artist:", "Album:", "Jahr:", "Genre:", "Kommentar:"};

std::string FieldOf(const TID3Tag& tag, int field) {
  switch (field) {
    case tfTitle: return tag.Title;
    case tfArtist: return tag.Artist;
    case tfAlbum: return tag.Album;
    case tfYear: return tag.Year;
    // A song without a genre gives an empty string, so it matches an empty field in Refresh and in
    // GenreNumber.
    case tfGenre: return tag.Genre == kNoGenre ? std::string() : GenreToStr(tag.Genre);
    case tfComment: return tag.Comment;
    default: return {};
  }
}

// The ID3v1 genre number of a name; kNoGenre for an empty or unknown one.
std::uint8_t GenreNumber(const std::string& name) {
  if (name.empty()) return kNoGenre;
  // A linear, case-insensitive search over all genre names, so "rock" finds the same number as
  // "Rock".
  for (int i = 0; i < kID3GenreCount; ++i)
    if (QString::fromUtf8(std::string(ID3GenreName(i)).c_str()).compare(QString::fromStdString(name),
                                                                        Qt::CaseInsensitive) == 0)
      return static_cast<std::uint8_t>(i);
  return kNoGenre;
}

}  // namespace

TID3TagEditor::TID3TagEditor(QWidget* parent)
    : QWidget(parent), watch_([this](TComponent*) {
        db_ = nullptr;
        Refresh();
      }) {
  auto* form = new QFormLayout;
  form->setLabelAlignment(Qt::AlignLeft);
  form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
  for (int f = 0; f < kTagFieldCount; ++f) {
    auto* edit = new QLineEdit(this);
    fields_[f] = edit;
    // The genre field's line edit is handed to an editable combo box, so fields_ holds a QLineEdit
    // for every field, the genre included, and all reads go through it.
    if (f == tfGenre) {
      genre_ = new QComboBox(this);
      genre_->setEditable(true);
      // NoInsert keeps typed names out of the list; an unknown name becomes kNoGenre when applied.
      genre_->setInsertPolicy(QComboBox::NoInsert);
      QStringList names;
      for (int i = 0; i < kID3GenreCount; ++i) names << QString::fromUtf8(std::string(ID3GenreName(i)).c_str());
      // The list is sorted by name for display only; genre numbers come from GenreNumber, not from
      // the list position.
      names.sort(Qt::CaseInsensitive);
      genre_->addItems(names);
      genre_->setLineEdit(edit);
      form->addRow(QString::fromUtf8(kLabels[f]), genre_);
    } else {
      form->addRow(QString::fromUtf8(kLabels[f]), edit);
    }
    if (f == tfYear) edit->setMaxLength(4);
    connect(edit, &QLineEdit::textChanged, this, [this, f] {
      // Text set by Refresh or ShowTag arrives while filling_ is set and is not counted as an
      // edit.
      if (!filling_) SetEdited(static_cast<TTagField>(f), true);
    });
  }
  info_ = new QLabel(this);
  info_->setEnabled(false);
  apply_ = new QPushButton(QStringLiteral("Übernehmen"), this);
  apply_->setEnabled(false);
  connect(apply_, &QPushButton::clicked, this, [this] { Apply(); });
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(info_, 1);
  buttons->addWidget(apply_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);
  layout->addStretch(1);
  Refresh();
}

TID3TagEditor::~TID3TagEditor() { Detach(); }

void TID3TagEditor::Detach() {
  if (db_ == nullptr) return;
  // Unregisters from the database only while the database still points to this editor.
  if (db_->TagEditorView() == this) db_->SetTagEditorView(nullptr);
  watch_.Watch(nullptr);
  db_ = nullptr;
}

void TID3TagEditor::SetMusicDatabase(TMusicDatabase* db) {
  if (db == db_) return;
  Detach();
  db_ = db;
  if (db_ != nullptr) {
    watch_.Watch(db_);
    db_->SetTagEditorView(this);
  }
  Refresh();
}

QLineEdit* TID3TagEditor::Field(TTagField field) const { return fields_[field]; }

void TID3TagEditor::SetEdited(TTagField field, bool edited) {
  edited_[field] = edited;
  QFont font = fields_[field]->font();
  // Any italic style is cleared whenever the field's edited state is set.
  font.setItalic(false);
  fields_[field]->setFont(font);
  bool any = false;
  for (const bool e : edited_) any = any || e;
  // Apply can be pressed only with at least one edited field, a database and at least one marked
  // song.
  apply_->setEnabled(any && db_ != nullptr && !MarkedKeys().empty());
}

std::vector<std::string> TID3TagEditor::MarkedKeys() const {
  std::vector<std::string> keys;
  if (db_ == nullptr || db_->SongListView() == nullptr) return keys;
  TSongListViewLink* list = db_->SongListView();
  for (int i = 0; i < db_->Count(); ++i)
    if (list->IsSelected(i)) keys.push_back(db_->Songs(i).FileName);
  return keys;
}

void TID3TagEditor::ShowTag(const TID3Tag& tag) {
  // Loads one tag's fields without counting them as edits and clears the placeholders; the apply
  // button stays disabled until the next edit.
  filling_ = true;
  for (int f = 0; f < kTagFieldCount; ++f) {
    fields_[f]->setText(QString::fromStdString(FieldOf(tag, f)));
    fields_[f]->setPlaceholderText({});
    edited_[f] = false;
  }
  filling_ = false;
  shownFile_ = tag.FileName;
  apply_->setEnabled(false);
}

void TID3TagEditor::Refresh() {
  filling_ = true;
  std::vector<int> marked;
  if (db_ != nullptr && db_->SongListView() != nullptr)
    for (int i = 0; i < db_->Count(); ++i)
      if (db_->SongListView()->IsSelected(i)) marked.push_back(i);
  for (int f = 0; f < kTagFieldCount; ++f) {
    // A field is shown only when every marked song has the same value: with Artist "A" and "B" it
    // stays empty and shows the placeholder "(verschiedene)". With nothing marked, every field is
    // empty and disabled.
    bool same = !marked.empty();
    std::string value = marked.empty() ? std::string() : FieldOf(db_->Songs(marked.front()), f);
    for (std::size_t k = 1; same && k < marked.size(); ++k) same = FieldOf(db_->Songs(marked[k]), f) == value;
    fields_[f]->setText(same ? QString::fromStdString(value) : QString());
    fields_[f]->setPlaceholderText(marked.size() > 1 && !same ? QStringLiteral("(verschiedene)") : QString());
    fields_[f]->setEnabled(!marked.empty());
    edited_[f] = false;
  }
  if (genre_ != nullptr) genre_->setEnabled(!marked.empty());
  filling_ = false;
  // shownFile_ names a file only when exactly one song is marked.
  shownFile_ = marked.size() == 1 ? db_->Songs(marked.front()).FileName : std::string();
  info_->setText(marked.empty()       ? QStringLiteral("Keine Songs markiert")
                 : marked.size() == 1 ? QStringLiteral("1 Song markiert")
                                      : QString("%1 Songs markiert").arg(marked.size()));
  apply_->setEnabled(false);
}

int TID3TagEditor::Apply() {
  if (db_ == nullptr) return 0;
  const std::vector<std::string> keys = MarkedKeys();
  bool any = false;
  for (const bool e : edited_) any = any || e;
  if (keys.empty() || !any) return 0;
  std::string values[kTagFieldCount];
  // All field texts are trimmed up front, but only the edited ones are written below.
  for (int f = 0; f < kTagFieldCount; ++f) values[f] = fields_[f]->text().trimmed().toStdString();
  TMessageFunctions& messages = db_->Messages();
  const bool many = keys.size() > 1;
  int stored = 0;
  try {
    // With more than one song a cancellable progress runs; an abort while starting it leaves
    // everything unchanged.
    if (many) db_->StartProgress("Passe ID3-Tags an", true);
  } catch (const EMusicDatabaseAbort&) {
    return 0;
  }
  try {
    for (std::size_t k = 0; k < keys.size(); ++k) {
      // A true result from Progress cancels the rest; songs already stored stay stored.
      if (many && db_->Progress(static_cast<int>(k), static_cast<int>(keys.size()), 0, 0)) break;
      const int index = db_->IndexOfFile(keys[k]);
      // A key whose song has left the database is skipped.
      if (index < 0) continue;
      TID3Tag tag = db_->Songs(index);
      if (edited_[tfTitle]) tag.Title = values[tfTitle];
      if (edited_[tfArtist]) tag.Artist = values[tfArtist];
      if (edited_[tfAlbum]) tag.Album = values[tfAlbum];
      if (edited_[tfYear]) tag.Year = values[tfYear];
      if (edited_[tfGenre]) tag.Genre = GenreNumber(values[tfGenre]);
      if (edited_[tfComment]) tag.Comment = values[tfComment];
      // Songs whose tag would not change are neither written nor counted.
      if (tag == db_->Songs(index)) continue;
      try {
        db_->UpdateMP3(keys[k], index, true, tag);
        ++stored;
      } catch (const EMusicDatabaseAbort&) {
        // An abort ends the loop; any other error asks whether to go on with the remaining songs.
        break;
      } catch (const std::exception& e) {
        if (!messages.WarnMessage(std::string("Fehler beim Updaten:\r\n") + e.what() + "\r\nTrotzdem fortfahren?"))
          break;
      }
    }
  } catch (...) {
    // EndProgress also runs when an exception leaves the loop, before the exception is rethrown.
    if (many) db_->EndProgress(true);
    throw;
  }
  if (many) db_->EndProgress(true);
  // Refresh reloads the fields from the stored tags and clears the edited flags.
  Refresh();
  return stored;
}

TMenuExItem& TID3TagEditor::Menu() {
  // The menu is built once and kept in menu_; later calls return the same item.
  if (menu_ != nullptr) return *menu_;
  menu_ = std::make_unique<TMenuExItem>("ID3-Tag");
  TMenuExItem& m = *menu_;
  m.Add("Titel und Artist vertauschen", tecSwapTitleArtist);
  m.Add("Album und Artist vertauschen", tecSwapAlbumArtist);
  m.Add("Album und Titel vertauschen", tecSwapAlbumTitle);
  m.Add("Album und Kommentar vertauschen", tecSwapAlbumComment);
  m.AddSeparator();
  m.Add("0-Jahresangaben entfernen", tecClearZeroYear);
  m.Add("Führende Zahlen entfernen", tecRemoveNumbers);
  m.Add("Längenangaben entfernen", tecRemoveLength);
  m.Add("Im Namen enthaltenes Album extrahieren", tecExtractAlbum);
  m.Add("ID3-Tag entfernen", tecRemoveTag);
  m.Add("ID3-Tag neu einlesen", tecRereadTag);
  m.AddSeparator();
  m.Add("Flag setzen", tecSetFlag);
  m.Add("Flag entfernen", tecRemoveFlag);
  m.OnClick = [this](TMenuExItem& item) { MenuClick(item); };
  return m;
}

void TID3TagEditor::MenuClick(TMenuExItem& item) {
  if (db_ == nullptr) return;
  int kind = -1;
  // Commands backed by the database's tag functions are mapped to their tag kind; the flag
  // commands keep -1 and are handled below.
  switch (item.Command()) {
    case tecSwapTitleArtist: kind = tkSwapTitleArtist; break;
    case tecSwapAlbumArtist: kind = tkSwapArtistAlbum; break;
    case tecSwapAlbumTitle: kind = tkSwapAlbumTitle; break;
    case tecSwapAlbumComment: kind = tkSwapAlbumComment; break;
    case tecClearZeroYear: kind = tkClearZeroYear; break;
    case tecRemoveNumbers: kind = tkRereadNumbers; break;
    case tecRemoveLength: kind = tkRemoveLengthSuffix; break;
    case tecExtractAlbum: kind = tkRereadFolder; break;
    case tecRemoveTag: kind = tkRemoveTags; break;
    case tecRereadTag: kind = tkReread; break;
    default: break;
  }
  try {
    // Each command works on the marked songs through kSelectMarked; the flag calls pass 0.
    if (kind >= 0)
      db_->TagCommand(kSelectMarked, kind);
    else if (item.Command() == tecSetFlag)
      db_->SetFlag(kSelectMarked, 0);
    else if (item.Command() == tecRemoveFlag)
      db_->RemoveFlag(kSelectMarked, 0);
  } catch (const EMusicDatabaseAbort&) {
  } catch (const std::exception& e) {
    db_->Messages().ErrMessage(e.what());
  }
  // The fields are reloaded afterwards, since the command may have changed the marked songs' tags.
  Refresh();
}
