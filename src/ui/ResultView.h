#pragma once

#include <QAbstractScrollArea>
#include <QList>
#include <QString>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "CaretMovement.h"

// A read-only view of plain text made for the result boxes, which may hold the records of a
// very large run. The text is kept whole with an index of its line starts; only the lines in
// sight are measured and painted, so that showing a million lines costs about as much as
// reading them. Text can be selected with the mouse or Ctrl+A and copied.
class QMenu;

class ResultView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit ResultView(QWidget* parent = nullptr);

  void setPlainText(const QString& text);
  // Shows the error file open as fd (taken over), decoded as UTF-8; path names it. A file
  // that could not be opened (fd -1, errno saying why) or read shows why instead.
  void LoadErrorFile(int fd, const std::string& path);
  // What the box shows: the whole text, or the lines ShowOnlyLines picked. Lines and offsets
  // count in it, as the caret, the selection and assistive technology do.
  QString toPlainText() const;
  qsizetype lineCount() const { return lineStarts_.size(); }
  QString line(qsizetype index) const;
  QString TextBetween(qsizetype from, qsizetype to) const;
  qsizetype TextSize() const { return size_; }
  // Whether the whole text is empty, whatever lines are shown.
  bool isEmpty() const { return text_.isEmpty(); }

  // Shows only some lines of the whole text (their indices, ascending), or all of them
  // again; the caret and the selection start afresh at the top.
  void ShowOnlyLines(std::vector<qsizetype> lines);
  void ShowAllLines();
  bool ShowsAllLines() const { return !filtered_; }
  // The line of the whole text that a shown line is; -1 for none.
  qsizetype WholeLine(qsizetype shownLine) const;
  QString WholeLineText(qsizetype wholeLine) const;
  qsizetype WholeLineCount() const { return wholeStarts_.size(); }
  // Counts the texts given to the box: a new one each time it is set or loaded.
  int Generation() const { return generation_; }

  QString selectedText() const;
  void selectAll();
  void copy() const;

  // What the box's owner does with the record on a line (0-based): actions of its own at
  // the top of the context menu, the tooltip over the line, and what a double click or
  // Enter on it does. Unset, the box has only its own Copy and Select All.
  std::function<void(QMenu& menu, qsizetype line)> AddLineActions;
  std::function<QString(qsizetype line)> LineToolTip;
  std::function<void(qsizetype line)> LineActivated;

  // Places in the text as offsets into toPlainText(), as assistive technology counts them.
  // The caret is where the selection ends; without a selection both offsets are the caret's.
  qsizetype CursorOffset() const { return Offset(cursor_); }
  std::pair<qsizetype, qsizetype> SelectionOffsets() const;
  // Selects from anchor to cursor (equal offsets place the caret) and shows the caret.
  void SelectOffsets(qsizetype anchor, qsizetype cursor);
  qsizetype LineAtOffset(qsizetype offset) const;
  qsizetype LineStart(qsizetype line) const { return lineStarts_[line]; }
  // The line of the caret.
  qsizetype CursorLine() const { return cursor_.Line; }
  // The cell of one character in viewport coordinates; empty outside the text.
  QRect CharacterRect(qsizetype offset) const;
  qsizetype OffsetAt(const QPoint& viewportPoint) const;
  // Scrolls so that the line holding offset is in sight.
  void ShowOffset(qsizetype offset);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  using Position = TextPosition;

  qsizetype LineLength(qsizetype index) const;
  qsizetype WholeLineLength(qsizetype wholeLine) const;
  // After the lines shown have changed: caret, scroll range and width afresh.
  void Reshown();
  int LineHeight() const;
  void UpdateScrollBars();
  void MeasureWidestLine();
  Position PositionAt(const QPoint& point) const;
  Position PositionOf(qsizetype offset) const;
  qsizetype Offset(const Position& position) const;
  bool HasSelection() const { return anchor_ != cursor_; }
  // Moves the caret, extending the selection or not, keeps it in sight and tells assistive
  // technology.
  void MoveCursor(Position to, bool extend);
  void ShowCursor();
  void NotifyCursor();

  // The whole text and where its lines start; the lines shown of it (all of them unless
  // filtered_), where they start in the text they make, and that text's length.
  QString text_;
  QList<qsizetype> wholeStarts_;
  bool filtered_ = false;
  std::vector<qsizetype> shown_;
  QList<qsizetype> lineStarts_;
  qsizetype size_ = 0;
  int generation_ = 0;
  int widest_ = 0;  // pixels of the widest line, measured among the longest ones
  Position anchor_;
  Position cursor_;
  bool selecting_ = false;
};
