#pragma once
// TMusicListView: the song list of the main window. A virtual table over the
// database: the model holds only the row count, every cell is fetched from the
// song record when drawn. The marks (the database's selection) live here as one
// byte per song; Qt's selection model is not used for them (its ranges cost
// memory and time per scattered mark): rows are drawn marked straight from the
// marks, and mouse and keyboard marking act on the marks directly. Qt keeps
// only the focused row (the current index).

#include <QTableView>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/database/viewlinks.h"
#include "toolsapi/menuex.h"
#include "toolsapi/messages.h"
#include "visual/componentwatch.h"
#include "visual/musiclistmodel.h"
#include "visual/qtmenu.h"

class TMusicDatabase;
class TRWReg;
class TVisResources;

// The refusal while the database runs a background action.
inline constexpr const char* kBusyListText =
    "Es wird ein Vorgang im Hintergrund ausgeführt, der das Ändern des Listeninhalts nicht erlaubt. Warten Sie, "
    "bis der Vorgang im Hintergrund beenden wurde oder brechen Sie ihn ab.";

// Command numbers of the header pop-up.
enum TListHeaderCommand : int {
  lhcShowFlag = 1,        // + flag bit number 0..3
  lhcApplyFlags = 9,
  lhcSortType = 20,       // + TSortType
  lhcSortBackwards = 40,
  lhcApplySort = 41
};

class TMusicListView final : public QTableView, public TSongListViewLink {
  Q_OBJECT
public:
  explicit TMusicListView(TMessageFunctions& messages, QWidget* parent = nullptr);
  ~TMusicListView() override;

  TMusicDatabase* MusicDatabase() const { return db_; }
  void SetMusicDatabase(TMusicDatabase* db);
  void SetResources(const TVisResources* resources);
  // The menus the row pop-up is made of (not owned; may be null).
  void SetDatabaseMenu(TMenuExItem* menu) { databaseMenu_ = menu; }
  void SetTagEditorMenu(TMenuExItem* menu) { tagEditorMenu_ = menu; }

  // The flags shown in the flag column (bit mask of flags 1, 2, 4, 8).
  int ShowInFlagColumn() const { return static_cast<int>(model_.ShownFlags()); }
  void SetShowInFlagColumn(int mask);

  // The documented width, widened where the font needs more for caption or content.
  int DefaultColumnWidth(int column) const;
  void LoadColumnLayout(TRWReg& reg);
  void SaveColumnLayout(TRWReg& reg) const;

  // Selects the first row whose caption (title) is `caption` and scrolls to it.
  bool LocateSong(const QString& caption);

  // The pop-ups, built fresh for each opening.
  TMenuExItem& HeaderMenu(int column);
  void ShowHeaderMenu(int column, const QPoint& globalPos);
  // The row pop-up as a menu (caller owns it).
  QMenu* BuildRowMenu(QWidget* parent);

  TMusicListModel& Model() { return model_; }
  // The marked rows, ascending.
  std::vector<int> MarkedRows() const;

  // ---- TSongListViewLink
  void SetItemCount(int count) override;
  void PrepareItems(int count) override;
  bool IsSelected(int index) const override;
  void SetSelected(int index, bool selected) override;
  int SelectedCount() const override { return markedCount_; }
  int FirstSelected() const override;
  int FocusedIndex() const override;
  void SetFocusedIndex(int index) override;
  void MakeVisible(int index) override;
  void Invalidate() override;
  int FlagIndex() const override;
  void ShowProgress(int cur, int max, int percent, int curSub, int maxSub, int percentSub, TProgressType type,
                    const std::string& descr) override;

signals:
  // The marks changed (after a burst of changes, once).
  void MarksChanged();
  // The user chose a row with Enter or a double click.
  void SongActivated(int index);
  void ProgressShown(int percent, const QString& descr);

protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void startDrag(Qt::DropActions supportedActions) override;

public:
  void selectAll() override;
  void keyboardSearch(const QString& search) override;

private:
  // User marking. Each changes the marks and announces them once.
  void MarkOnly(int row);
  void ToggleMark(int row);
  void SetMark(int row, bool marked);
  void ClearMarks();
  // Shift marking: the rows from the anchor to `end` are marked on top of the
  // marks the extension started from; moving `end` again gives back rows left behind.
  void ExtendMarks(int end);
  void EndExtension() { extendEnd_ = -1; }
  void MarksEdited();

  void Detach();
  void ScheduleRepaint();
  void AnnounceMarks();
  bool RefuseWhileBusy();
  void HeaderClick(TMenuExItem& item);

  TMessageFunctions& messages_;
  TMusicListModel model_;
  TMusicDatabase* db_ = nullptr;
  const TVisResources* resources_ = nullptr;
  TComponentWatch watch_;
  // Per song: bit 0 the mark, bit 1 the mark before the running shift extension.
  std::vector<std::uint8_t> marks_;
  int markedCount_ = 0;
  int anchor_ = -1;
  int extendEnd_ = -1;
  // A press on a marked row without modifiers may start a drag: the other marks
  // go only when the button is released without one.
  int pressedMarkedRow_ = -1;
  QPoint pressPos_;
  bool repaintPending_ = false;
  bool announcePending_ = false;
  TMenuExItem* databaseMenu_ = nullptr;
  TMenuExItem* tagEditorMenu_ = nullptr;
  std::unique_ptr<TMenuExItem> headerMenu_;
  int headerColumn_ = -1;
  bool pendingFresh_ = true;
  std::uint32_t pendingFlags_ = 0;
  int pendingSort_ = 0;
  bool pendingBackwards_ = false;
  QPoint headerMenuPos_;
  TQtMenuBinder binder_;
  std::uint64_t changeToken_ = 0, clearToken_ = 0;
};
