/*
 * Builds the result dialog from its own copy of the search rows, with one non-editable tree row
 * per result showing artist and title. A double click maps the item back to its index in rows_, so
 * OpenRow can build the song page URL from the server and that row's Id. RunInternetSearchDialog
 * reads the server and the debug switch from the settings and runs the search. It shows the dialog
 * modally only when the search succeeded.
 */
#include "visual/inetsearchresults.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "core/database/databasesettings.h"
#include "toolsapi/rwreg.h"

namespace {

constexpr int kFormWidth = 646;
constexpr int kColumnWidth = 200;

}  // namespace

TINetSearchResultForm::TINetSearchResultForm(const std::vector<TINetSearchRow>& rows, std::string server,
                                             QWidget* parent)
    : QDialog(parent), rows_(rows), server_(std::move(server)), list_(new QTreeWidget(this)) {
  setWindowTitle(QString::fromUtf8(kSearchCaption));
  setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(list_);
  list_->setColumnCount(2);
  list_->setHeaderLabels({QStringLiteral("Artist"), QStringLiteral("Titel")});
  list_->setRootIsDecorated(false);
  list_->setUniformRowHeights(true);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->header()->resizeSection(0, kColumnWidth);
  list_->header()->resizeSection(1, kColumnWidth);
  // All items are collected first and then added to the list in one call.
  QList<QTreeWidgetItem*> items;
  for (const auto& r : rows_)
    items.append(new QTreeWidgetItem(QStringList{QString::fromUtf8(r.Artist), QString::fromUtf8(r.Title)}));
  list_->addTopLevelItems(items);
  connect(list_, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem* item, int) { OpenRow(list_->indexOfTopLevelItem(item)); });
  // The default opener hands the URL to the desktop. OpenRow reads OpenPage at the moment of the
  // click, so a caller may replace it after construction.
  OpenPage = [](const std::string& url) { QDesktopServices::openUrl(QUrl(QString::fromUtf8(url))); };
  // The window takes the parent's screen, then the primary screen, and a fixed fallback area when
  // neither is known. Its height is the available height less 200, but at least 200. For example,
  // an available height of 1080 gives 880. The window is then centred in that area.
  const QScreen* screen = parent != nullptr && parent->screen() != nullptr ? parent->screen()
                                                                            : QGuiApplication::primaryScreen();
  const QRect area = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  resize(kFormWidth, std::max(200, area.height() - 200));
  move(area.center() - rect().center());
}

void TINetSearchResultForm::OpenRow(int row) {
  // An index outside the rows, such as -1 for an item not found, does nothing; so does an empty
  // OpenPage.
  if (row < 0 || row >= static_cast<int>(rows_.size()) || !OpenPage) return;
  OpenPage(SongPageURL(server_, rows_[static_cast<std::size_t>(row)].Id));
}

bool RunInternetSearchDialog(QWidget* parent, TRuntime& runtime, TMessageFunctions& messages,
                             const std::string& text) {
  std::string server;
  bool debug = false;
  {
    // The settings object exists only inside this block, so it is destroyed before the search
    // starts.
    const TRWReg settings(kMelvoxSettingsKey);
    server = settings.R2(kINetSearchServerValue, std::string());
    debug = settings.R2(kINetSearchDebugValue, false);
  }
  std::vector<TINetSearchRow> rows;
  // The dialog is never shown for a failed search; the caller only gets false.
  if (!RunInternetSearch(runtime, messages, server, text, debug, rows)) return false;
  TINetSearchResultForm form(rows, server, parent);
  form.exec();
  return true;
}
