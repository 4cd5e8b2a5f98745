/*
 * Fills the three pages of the property view from the songs marked in the database's song list.
 * Refresh collects the marked indices and picks one of four layouts: nothing, one song, two songs
 * or several songs. One song shows the database values, the file size, a fresh read of the file's
 * tags and the cover; two songs get a compare grid on the Details page; several songs show count,
 * sizes and lengths. SetMusicDatabase registers the view with a database and Detach unregisters
 * it, while the component watch clears the view when it reports on the database. The helper
 * functions build name/value rows that Fill turns into tree items.
 */
#include "visual/id3propertyview.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QTreeWidget>
#include <algorithm>
#include <sys/stat.h>

#include "core/database/musicdatabase.h"
#include "metadata/genres.h"
#include "metadata/id3v2picture.h"
#include "metadata/mpegheader.h"
#include "metadata/readid3tag.h"
#include "metadata/textforms.h"
#include "visual/musiclistmodel.h"

namespace {

using TRow = std::pair<QString, QString>;

QString S(const std::string& text) { return QString::fromStdString(text); }

std::int64_t FileSize(const std::string& path) {
  struct stat st {};
  // Returns -1 for an empty path or when stat fails, which SizeText shows as "-".
  return !path.empty() && ::stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}

QString SizeText(std::int64_t bytes) {
  if (bytes < 0) return QStringLiteral("-");
  // Below one MiB the size is shown in KB with one decimal, otherwise in MB with two, in German
  // number format: 524288 bytes gives "512,0 KB" and 3145728 bytes gives "3,00 MB".
  if (bytes < 1024 * 1024) return QString("%1 KB").arg(QLocale(QLocale::German).toString(bytes / 1024.0, 'f', 1));
  return QString("%1 MB").arg(QLocale(QLocale::German).toString(bytes / (1024.0 * 1024.0), 'f', 2));
}

std::vector<TRow> GeneralRows(TMusicDatabase& db, const TID3Tag& t) {
  // ShowTwo pairs these rows by position between two songs, so every call must return the same
  // rows in the same order.
  return {
      {"Pfad", S(db.DisplayPath(t.FileName))},
      {"Titel", S(t.Title)},
      {"Artist", S(t.Artist)},
      {"Album", S(t.Album)},
      {"Jahr", S(t.Year)},
      {"Kommentar", S(t.Comment)},
      {"Genre", S(MainGenreName(t.MainGenre))},
      {"Länge", S(LenthToStr(t.Length, true))},
      {"Beliebtheit", QString::number(t.PlayCount)},
      {"Hinzugefügt am", DateText(t.AddTime)},
      {"Flags", FlagsText(t.Flags)},
      {"Tracknummer", t.Track == 0 ? QStringLiteral("-") : QString::number(t.Track)},
      {"Vorschau-Position", QString("%1 s").arg(t.PreviewPos)},
  };
}

std::vector<TRow> DetailRows(const TID3Tag& t, std::int32_t frameCount, std::int32_t headerPos) {
  // The last two rows must stay the header figures, because ShowTwo drops exactly two rows from
  // the end. Negative counts show as "-".
  return {
      {"Format", S(t.FormatText)},
      {"Bitrate", S(BitrateToStr(t.Bitrate))},
      {"Frequenz", S(SampleRateToStr(t.SampleRate))},
      {"Modus", S(ChannelModeToStr(t.ChannelMode))},
      {"Emphasis", S(EmphasisToStr(t.Emphasis))},
      {"ID3-Flags", S(MpegFlagsToStr(t))},
      {"ID3-Genre", t.Genre == kNoGenre ? QStringLiteral("(keines)") : S(GenreToStr(t.Genre))},
      {"Framegröße", t.FrameLength == 0 ? QStringLiteral("-") : QString("%1 Byte").arg(t.FrameLength)},
      {"Anzahl Frames", frameCount < 0 ? QStringLiteral("-") : QString::number(frameCount)},
      {"Header-Position", headerPos < 0 ? QStringLiteral("-") : QString("%1 Byte").arg(headerPos)},
  };
}

void Fill(QTreeWidget* tree, const std::vector<TRow>& rows) {
  tree->clear();
  tree->setColumnCount(2);
  tree->setHeaderLabels({"Variable", "Wert"});
  QList<QTreeWidgetItem*> items;
  for (const auto& [name, value] : rows) items << new QTreeWidgetItem(QStringList{name, value});
  tree->addTopLevelItems(items);
  tree->resizeColumnToContents(0);
  // Twelve pixels of padding keep the names from touching the value column.
  tree->setColumnWidth(0, tree->columnWidth(0) + 12);
}

void FillNothing(QTreeWidget* tree) {
  tree->clear();
  tree->setColumnCount(1);
  tree->setHeaderLabels({"Variable"});
  // A single column holding only kNoDataText marks a page with nothing to show.
  tree->addTopLevelItem(new QTreeWidgetItem(QStringList{kNoDataText}));
}

QTreeWidget* MakePage(QWidget* parent) {
  auto* tree = new QTreeWidget(parent);
  tree->setRootIsDecorated(false);
  tree->setAlternatingRowColors(true);
  tree->setUniformRowHeights(true);
  tree->setSelectionMode(QAbstractItemView::SingleSelection);
  tree->header()->setStretchLastSection(true);
  // The last column stretches, so with two columns the value takes the remaining width.
  tree->header()->setDefaultSectionSize(150);
  return tree;
}

}  // namespace

TID3PropertyView::TID3PropertyView(QWidget* parent)
    : QTabWidget(parent), watch_([this](TComponent*) {
        db_ = nullptr;
        ShowNothing();
      }) {
  // Only the first page is wrapped in a widget, so the cover can sit beside its tree; the other
  // two trees are tabs themselves.
  const char* titles[3] = {"Allgemein", "Details", "ID3v2 Tag"};
  for (int i = 0; i < 3; ++i) pages_[i] = MakePage(this);
  // The first page: the values, and the cover at their top right.
  auto* general = new QWidget(this);
  auto* row = new QHBoxLayout(general);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(pages_[0], 1);
  auto* side = new QVBoxLayout;
  side->setContentsMargins(4, 4, 4, 4);
  cover_ = new QLabel(general);
  cover_->setAlignment(Qt::AlignCenter);
  cover_->setFrameShape(QFrame::StyledPanel);
  // The cover stays hidden until ShowCover gets a picture that loads.
  cover_->hide();
  side->addWidget(cover_);
  side->addStretch(1);
  row->addLayout(side);
  addTab(general, QString::fromUtf8(titles[0]));
  for (int i = 1; i < 3; ++i) addTab(pages_[i], QString::fromUtf8(titles[i]));
  ShowNothing();
}

TID3PropertyView::~TID3PropertyView() { Detach(); }

void TID3PropertyView::Detach() {
  if (db_ == nullptr) return;
  // The database's link is cleared only if it still points to this view, so a view registered
  // later is not unhooked.
  if (db_->PropertyView() == this) db_->SetPropertyView(nullptr);
  watch_.Watch(nullptr);
  db_ = nullptr;
}

void TID3PropertyView::SetMusicDatabase(TMusicDatabase* db) {
  // Setting the same database again does nothing, not even a refresh.
  if (db == db_) return;
  Detach();
  db_ = db;
  if (db_ != nullptr) {
    watch_.Watch(db_);
    // Refresh runs last so the pages match the new database at once, or show nothing when the
    // database is null.
    db_->SetPropertyView(this);
  }
  Refresh();
}

QStringList TID3PropertyView::PageRows(int page) const {
  QStringList rows;
  QTreeWidget* tree = pages_[page];
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    QStringList cells;
    for (int c = 0; c < tree->columnCount(); ++c) cells << tree->topLevelItem(i)->text(c);
    // Cells are joined with tabs; a two-song Details row reads "name\tfirst\tsecond".
    rows << cells.join('\t');
  }
  return rows;
}

void TID3PropertyView::Refresh() {
  std::vector<int> marked;
  // Without a database or without a song list view, nothing counts as marked and the pages are
  // cleared.
  if (db_ != nullptr && db_->SongListView() != nullptr)
    for (int i = 0; i < db_->Count(); ++i)
      if (db_->SongListView()->IsSelected(i)) marked.push_back(i);
  if (marked.empty())
    ShowNothing();
  else if (marked.size() == 1)
    ShowOne(marked.front());
  else if (marked.size() == 2)
    ShowTwo(marked[0], marked[1]);
  else
    ShowMany(marked);
}

void TID3PropertyView::ShowNothing() {
  for (QTreeWidget* page : pages_) FillNothing(page);
  ShowCover({});
}

void TID3PropertyView::ShowCover(const std::vector<std::uint8_t>& picture) {
  // The picture's own bytes say what it is; the stored MIME type is often wrong.
  QPixmap pixmap;
  // Empty data, or data larger than kMaxPictureBytes, is not loaded at all and counts as no cover.
  if (!picture.empty() && picture.size() <= kMaxPictureBytes)
    pixmap.loadFromData(picture.data(), static_cast<uint>(picture.size()));
  if (pixmap.isNull()) {
    cover_->clear();
    cover_->hide();
    return;
  }
  constexpr int kCoverSide = 160;
  // Pictures larger than 160 pixels on either side are scaled down to fit a 160-pixel square,
  // keeping their aspect ratio; smaller ones are shown unscaled. A 600x400 picture becomes
  // 160x107.
  if (pixmap.width() > kCoverSide || pixmap.height() > kCoverSide)
    pixmap = pixmap.scaled(kCoverSide, kCoverSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  cover_->setPixmap(pixmap);
  cover_->show();
}

void TID3PropertyView::ShowOne(int index) {
  const TID3Tag& tag = db_->Songs(index);
  std::vector<TRow> general = GeneralRows(*db_, tag);
  std::string path;
  // The success flag is not checked; when the key cannot be resolved the path stays empty, the
  // size shows "-" and the file is not read.
  db_->ResolveKey(tag.FileName, false, path);
  general.emplace_back("Dateigröße", SizeText(FileSize(path)));
  Fill(pages_[0], general);

  // The readers report every value they meet; the header figures come with them.
  std::vector<TRow> reported;
  std::int32_t frameCount = -1, headerPos = -1;
  TID3v2Picture picture;
  // The file is read only when it exists at that path; otherwise the header figures stay -1, no
  // values are reported and the cover stays hidden.
  if (!path.empty() && FileSize(path) >= 0) {
    TReadID3TagOptions options;
    options.Picture = &picture;
    // A tag value holds either text or a 64-bit number; numbers are shown in decimal.
    options.OnTagValue = [&reported](const std::string& name, const TTagValue& value) {
      if (const auto* text = std::get_if<std::string>(&value))
        reported.emplace_back(S(name), S(*text));
      else
        reported.emplace_back(S(name), QString::number(std::get<std::int64_t>(value)));
    };
    TID3Tag fromFile;
    ReadID3Tag(path, fromFile, options);
    // The frame count and header position are taken from TDebugData right after the read, so they
    // belong to this file.
    frameCount = TDebugData.FrameCount;
    headerPos = TDebugData.HeaderPos;
  }
  ShowCover(picture.Data);
  Fill(pages_[1], DetailRows(tag, frameCount, headerPos));
  // The ID3v2 page shows the no-data row when the readers reported nothing.
  if (reported.empty())
    FillNothing(pages_[2]);
  else
    Fill(pages_[2], reported);
}

void TID3PropertyView::ShowTwo(int first, int second) {
  const TID3Tag& a = db_->Songs(first);
  const TID3Tag& b = db_->Songs(second);
  // ShowMany fills the first page with the totals of both songs, clears the ID3v2 page and hides
  // the cover; only the Details page is replaced below.
  ShowMany({first, second});
  std::vector<TRow> ga = GeneralRows(*db_, a), gb = GeneralRows(*db_, b);
  std::vector<TRow> da = DetailRows(a, -1, -1), db = DetailRows(b, -1, -1);
  // ga and gb come from the same row builders, so they have equal lengths and matching names at
  // each position.
  ga.insert(ga.end(), da.begin(), da.end() - 2);  // header figures need the files read
  gb.insert(gb.end(), db.begin(), db.end() - 2);
  QTreeWidget* tree = pages_[1];
  tree->clear();
  tree->setColumnCount(3);
  tree->setHeaderLabels({"Variable", "Erster Wert", "Zweiter Wert"});
  QList<QTreeWidgetItem*> items;
  for (std::size_t i = 0; i < ga.size(); ++i) {
    auto* item = new QTreeWidgetItem(QStringList{ga[i].first, ga[i].second, gb[i].second});
    // Rows whose two values differ get a bold name, so the differences stand out.
    if (ga[i].second != gb[i].second) {
      QFont bold = item->font(0);
      bold.setBold(true);
      item->setFont(0, bold);
    }
    items << item;
  }
  tree->addTopLevelItems(items);
  tree->resizeColumnToContents(0);
  tree->setColumnWidth(0, tree->columnWidth(0) + 12);
  // The first value column takes half of the width left after the name column, but at least 120
  // pixels.
  tree->setColumnWidth(1, std::max(120, (tree->viewport()->width() - tree->columnWidth(0)) / 2));
}

void TID3PropertyView::ShowMany(const std::vector<int>& songs) {
  // Lengths are summed over every song; sizes are summed only over songs whose file can be
  // resolved and measured, and those songs are counted in sized.
  std::int64_t totalSize = 0, totalLength = 0;
  int sized = 0;
  for (const int i : songs) {
    const TID3Tag& t = db_->Songs(i);
    totalLength += t.Length;
    std::string path;
    // Only songs that can be reached now count for the sizes.
    if (db_->ResolveKey(t.FileName, false, path)) {
      const std::int64_t size = FileSize(path);
      if (size >= 0) {
        totalSize += size;
        ++sized;
      }
    }
  }
  const auto n = static_cast<std::int64_t>(songs.size());
  Fill(pages_[0], {
                      {"Anzahl Songs", QString::number(n)},
                      {"Gesamtgröße", SizeText(totalSize)},
                      {"Durchschnittliche Größe", sized > 0 ? SizeText(totalSize / sized) : QStringLiteral("-")},
                      {"Gesamtlänge", S(LenthToStr(totalLength, true))},
                      {"Durchschnittliche Länge", S(LenthToStr(n > 0 ? totalLength / n : 0, true))},
                  });
  FillNothing(pages_[1]);
  FillNothing(pages_[2]);
  // Several songs never show a cover.
  ShowCover({});
}
