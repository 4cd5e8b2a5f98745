/*
 * Supplies the song table's cells on demand. The model holds only a row count, and for every
 * request data() reads the song's tag from the database. It turns the tag into text, into an icon
 * and a tool tip for the title column, or into an alignment. CD songs are recognised by the form
 * of their key. Their icon depends on whether their medium is present, which is probed once and
 * kept until MediaChanged or a reset. Otherwise it depends on whether the database caches them. A
 * drag carries the row indices in a custom format, plus file URLs for songs that are not on CD.
 */
#include "visual/musiclistmodel.h"

#include <QDateTime>
#include <QMimeData>
#include <QUrl>
#include <cmath>

#include "core/database/musicdatabase.h"
#include "metadata/genres.h"
#include "metadata/textforms.h"
#include "visual/visresources.h"

namespace {

struct TColumnSpec {
  const char* caption;
  int width;
};
// The order must follow TMusicListColumn, because captions and widths are looked up by column
// number.
constexpr TColumnSpec kColumns[kMusicListColumnCount] = {
    {"Titel", 185},  {"Artist", 150},     {"Länge", 45}, {"Genre", 102}, {"Album", 140},
    {"Kommentar", 120}, {"Jahr", 36}, {"Beliebtheit", 61}, {"Datum", 111}, {"Flags", 130},
};

// Indexed by flag bit: bit 0 is the first name and bit 3 the last.
constexpr const char* kFlagNames[] = {"Auf CD gebrannt", "Beschädigt", "Länge korrekt", "Remixed"};

// A CD key starts with ':' and has a second ':' at index 9, so characters 1 to 8 hold the medium
// serial that RowIcon parses. Keys of 10 characters or fewer are never CD keys.
bool IsCDKey(const std::string& key) { return key.size() > 10 && key[0] == ':' && key[9] == ':'; }

}  // namespace

const char* MusicListColumnCaption(int column) {
  return column >= 0 && column < kMusicListColumnCount ? kColumns[column].caption : "";
}

int MusicListColumnWidth(int column) {
  return column >= 0 && column < kMusicListColumnCount ? kColumns[column].width : 0;
}

// Only the low four bits are looked at. Each bit set both in flags and in shownMask adds its name
// and a separator, and the last separator is cut off. Example: flags 0b0101 with mask 0xF gives
// "Auf CD gebrannt, Länge korrekt", and with mask 0b0100 just "Länge korrekt".
QString FlagsText(std::uint32_t flags, std::uint32_t shownMask) {
  QString text;
  for (int bit = 0; bit < 4; ++bit) {
    const std::uint32_t mask = 1u << bit;
    if ((flags & mask) != 0 && (shownMask & mask) != 0) text += QString::fromUtf8(kFlagNames[bit]) + ", ";
  }
  if (text.isEmpty()) return QStringLiteral("(keine)");
  text.chop(2);
  return text;
}

QString DateText(double dayCount) {
  // Besides -1, NaN, the infinities and counts beyond 3e6 days in either direction also show "-",
  // which keeps the Julian day arithmetic in range.
  if (dayCount == -1.0 || !std::isfinite(dayCount) || std::fabs(dayCount) > 3e6) return QStringLiteral("-");
  // Day 0 is 30 December 1899 (Julian day 2415019); the fraction is the time of
  // day. Plain date and time arithmetic: no time zone is involved.
  auto whole = static_cast<qint64>(std::floor(dayCount));
  // The fraction is rounded to whole milliseconds, and rounding can reach a full day, so that case
  // carries into the next day. Example: 1.9999999999 rounds to 86400000 ms and becomes day 2 at
  // 00:00.
  auto ms = static_cast<qint64>(std::llround((dayCount - static_cast<double>(whole)) * 86400000.0));
  if (ms >= 86400000) {
    ++whole;
    ms -= 86400000;
  }
  const QDate date = QDate::fromJulianDay(2415019 + whole);
  const QTime time = QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms));
  // Only hours and minutes are shown; the seconds are dropped.
  return QString::asprintf("%02d.%02d.%04d %02d:%02d", date.day(), date.month(), date.year(), time.hour(),
                           time.minute());
}

// A negative count becomes zero. The reset also forgets the known media, so the next CD icon
// probes again.
void TMusicListModel::SetRowCount(int count) {
  beginResetModel();
  rows_ = count < 0 ? 0 : count;
  mediaKnown_ = false;
  endResetModel();
}

int TMusicListModel::Alignment(int column) const {
  return column >= 0 && column < kMusicListColumnCount ? alignments_[column] : 0;
}

void TMusicListModel::SetAlignment(int column, int alignment) {
  // Columns out of range and alignments other than 0, 1 or 2 are ignored; the header is told to
  // redraw only that one column.
  if (column < 0 || column >= kMusicListColumnCount || alignment < 0 || alignment > 2) return;
  alignments_[column] = alignment;
  emit headerDataChanged(Qt::Horizontal, column, column);
}

// A flat table: no index has children.
int TMusicListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int TMusicListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kMusicListColumnCount;
}

// Reads straight from the database on every call. Rows beyond the database's current count give
// empty text, so a row count that has not been updated yet shows empty cells.
QString TMusicListModel::CellText(int row, int column) const {
  if (db_ == nullptr || row < 0 || row >= db_->Count()) return {};
  const TID3Tag& tag = db_->Songs(row);
  switch (column) {
    case mlcTitle: return QString::fromStdString(tag.Title);
    case mlcArtist: return QString::fromStdString(tag.Artist);
    case mlcLength: return QString::fromStdString(LenthToStr(tag.Length, true));
    case mlcGenre: return QString::fromStdString(MainGenreName(tag.MainGenre));
    case mlcAlbum: return QString::fromStdString(tag.Album);
    case mlcComment: return QString::fromStdString(tag.Comment);
    case mlcYear: return QString::fromStdString(tag.Year);
    case mlcPlayCount: return QString::number(tag.PlayCount);
    case mlcDate: return DateText(tag.AddTime);
    case mlcFlags: return FlagsText(tag.Flags, shownFlags_);
    default: return {};
  }
}

// The first call after a reset or MediaChanged collects the serials of all removable mount points,
// and later calls answer from that set. Both members are mutable because data() is const. The
// callers have already checked db_.
bool TMusicListModel::MediumPresent(std::uint32_t serial) const {
  if (!mediaKnown_) {
    presentSerials_.clear();
    TMediaProbe& probe = db_->MediaProbe();
    for (const std::string& mount : probe.MountPoints())
      if (probe.IsRemovable(mount)) presentSerials_.insert(probe.Serial(mount));
    mediaKnown_ = true;
  }
  return presentSerials_.count(serial) != 0;
}

QVariant TMusicListModel::RowIcon(int row) const {
  if (resources_ == nullptr || db_ == nullptr || row >= db_->Count()) return {};
  const std::string& key = db_->Songs(row).FileName;
  if (!IsCDKey(key)) return resources_->Icon(kIconMP3);
  // Characters 1 to 8 of the key are parsed as a hexadecimal serial. A present medium takes
  // precedence; otherwise the icon shows whether the database holds the song in its cache.
  const std::uint32_t serial = static_cast<std::uint32_t>(std::strtoul(key.substr(1, 8).c_str(), nullptr, 16));
  if (MediumPresent(serial)) return resources_->Icon(kIconActCD);
  return resources_->Icon(db_->IsCached(db_->Songs(row)) ? kIconCache : kIconCD);
}

QVariant TMusicListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || db_ == nullptr || index.row() >= db_->Count()) return {};
  switch (role) {
    case Qt::DisplayRole: return CellText(index.row(), index.column());
    // Only the title column gets an icon and a tool tip, the tool tip being the song's file name.
    case Qt::DecorationRole: return index.column() == mlcTitle ? RowIcon(index.row()) : QVariant();
    case Qt::ToolTipRole:
      return index.column() == mlcTitle
                 ? QVariant(QString::fromStdString(db_->Songs(index.row()).FileName))
                 : QVariant();
    case Qt::TextAlignmentRole: {
      const int a = Alignment(index.column());
      // The stored value maps 1 to right, 2 to centred and anything else to left, always
      // vertically centred.
      const Qt::Alignment h = a == 1 ? Qt::AlignRight : a == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
      return QVariant::fromValue(h | Qt::AlignVCenter);
    }
    default: return {};
  }
}

QVariant TMusicListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Only horizontal captions are given; rows have no header text.
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  return QString::fromUtf8(MusicListColumnCaption(section));
}

Qt::ItemFlags TMusicListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // Items are selectable and draggable but never editable.
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList TMusicListModel::mimeTypes() const { return {kSongIndexMime, "text/uri-list"}; }

// The set merges the indexes that several columns of one row produce, and the rows are written in
// ascending order, each as its index and a newline. CD songs go into the index list but get no
// URL. When no row has a URL, no URL list is set. The returned object is newly allocated for the
// caller.
QMimeData* TMusicListModel::mimeData(const QModelIndexList& indexes) const {
  auto* mime = new QMimeData;
  std::set<int> rows;
  for (const QModelIndex& i : indexes) rows.insert(i.row());
  QByteArray list;
  QList<QUrl> urls;
  for (const int row : rows) {
    list += QByteArray::number(row) + '\n';
    if (db_ != nullptr && row < db_->Count()) {
      const std::string& key = db_->Songs(row).FileName;
      // From the bytes: a name that is not UTF-8 keeps them (percent-encoded).
      if (!IsCDKey(key))
        urls << QUrl::fromEncoded("file://" + QByteArray::fromStdString(key).toPercentEncoding("/"));
    }
  }
  mime->setData(kSongIndexMime, list);
  if (!urls.isEmpty()) mime->setUrls(urls);
  return mime;
}
