/*
 * A modal dialog that lists CDNameRows(db) with each CD's name, serial text and song count, and
 * lets the user edit the name column. OK calls Apply and then accepts, so the names are stored
 * before exec returns. Apply builds new rows from the list text alone: it reads the serial back
 * from its column and passes the rows to ApplyCDNames. The song count column is shown but never
 * read back.
 */
#include "visual/cdnamesform.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/database/cdnames.h"
#include "core/database/musicdatabase.h"

TCDNamesForm::TCDNamesForm(TMusicDatabase& db, QWidget* parent)
    : QDialog(parent),
      db_(db),
      list_(new QTreeWidget(this)),
      ok_(new QPushButton(QStringLiteral("OK"), this)),
      cancel_(new QPushButton(QStringLiteral("Abbrechen"), this)) {
  setWindowTitle(QStringLiteral("CD-Namen anpassen"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_);
  list_->setColumnCount(3);
  list_->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Serien-Nr"), QStringLiteral("Anzahl Songs")});
  list_->setRootIsDecorated(false);
  list_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                         QAbstractItemView::SelectedClicked);
  list_->header()->resizeSection(0, 240);
  for (const auto& row : CDNameRows(db_)) {
    auto* item = new QTreeWidgetItem(QStringList{QString::fromStdString(row.Name),
                                                 QString::fromStdString(SerialText(row.Serial)),
                                                 QString::number(row.Songs)});
    // Every item gets the editable flag; which column opens for editing is decided by the
    // double-click handler below.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    list_->addTopLevelItem(item);
  }
  // Only the name column is edited in place.
  connect(list_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
    list_->editItem(item, 0);
  });
  // Replaces the triggers set above, so only the edit key starts Qt's own editing, while a
  // double-click goes through the handler, which always edits column 0.
  list_->setEditTriggers(QAbstractItemView::EditKeyPressed);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  layout->addLayout(buttons);
  ok_->setDefault(true);
  // Apply runs before accept, so RunCDNamesDialog returns true only after the names have been
  // stored.
  connect(ok_, &QPushButton::clicked, this, [this] {
    Apply();
    accept();
  });
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  resize(480, 320);
}

void TCDNamesForm::Apply() {
  std::vector<TCDNameRow> rows;
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = list_->topLevelItem(i);
    TCDNameRow row;
    row.Name = item->text(0).toStdString();
    // A row whose serial text does not parse is left out of the rows passed to ApplyCDNames.
    if (!ParseSerialText(item->text(1).toStdString(), row.Serial)) continue;
    rows.push_back(std::move(row));
  }
  ApplyCDNames(db_, rows);
}

bool RunCDNamesDialog(QWidget* parent, TMusicDatabase& db) {
  TCDNamesForm form(db, parent);
  return form.exec() == QDialog::Accepted;
}
