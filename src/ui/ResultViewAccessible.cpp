/*
 * Answers assistive technology's questions about a ResultView by passing them on to the view, so
 * that no second copy of the text is kept here. InstallResultViewAccessible registers
 * AccessibleFactory with Qt, which asks it for an interface by class name and gets a
 * ResultViewAccessible for a ResultView. Offsets are qsizetype in the view and int in Qt's
 * interface, so those handed out go through Clamp. Questions about lines meet in LineText, and
 * questions about words, sentences and the like go to Qt's own implementation.
 */
#include "ResultViewAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <algorithm>
#include <climits>

#include "ResultView.h"

namespace {

// Read by assistive technology as a read-only, multi-line text field with the box's name:
// the records through the text interface, line by line, with the caret and the selection.
class ResultViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit ResultViewAccessible(QWidget* widget)
      : QAccessibleWidget(widget, QAccessible::EditableText) {}

  // QAccessibleWidget does not offer the text interface, so without this override no client would
  // find it. The cast matters: the text interface is the second base and lies at another address
  // than this, which a void pointer could not correct later.
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    state.multiLine = true;
    state.selectableText = true;
    return state;
  }

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Value) return View()->toPlainText();
    return QAccessibleWidget::text(kind);
  }

  void selection(int index, int* start, int* end) const override {
    *start = *end = 0;
    if (index != 0) return;
    // With nothing selected both offsets are equal, and the result is an empty range.
    const auto [from, to] = View()->SelectionOffsets();
    *start = Clamp(from);
    *end = Clamp(to);
  }
  int selectionCount() const override {
    const auto [from, to] = View()->SelectionOffsets();
    // Equal offsets mean a caret without a selection: 10 and 10 count 0, 10 and 14 count 1.
    return from != to ? 1 : 0;
  }
  void addSelection(int start, int end) override { View()->SelectOffsets(start, end); }
  void removeSelection(int index) override {
    // The selection is collapsed onto the caret, so the caret stays where it was.
    if (index == 0) View()->SelectOffsets(View()->CursorOffset(), View()->CursorOffset());
  }
  void setSelection(int index, int start, int end) override {
    if (index == 0) View()->SelectOffsets(start, end);
  }
  int cursorPosition() const override { return Clamp(View()->CursorOffset()); }
  void setCursorPosition(int position) override { View()->SelectOffsets(position, position); }

  QString text(int start, int end) const override {
    // A negative end stands for the end of the text.
    if (end < 0) end = characterCount();
    // An end before start gives an empty range rather than a reversed one: 8 and 3 become 8 and 8.
    return View()->TextBetween(start, std::max(start, end));
  }
  int characterCount() const override { return Clamp(View()->TextSize()); }

  // Lines are found through the view's index of line starts rather than by searching a text
  // that may hold millions of records.
  QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                       int* end) const override {
    if (boundary != QAccessible::LineBoundary) {
      return QAccessibleTextInterface::textAtOffset(offset, boundary, start, end);
    }
    return LineText(View()->LineAtOffset(offset), start, end);
  }
  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                           int* end) const override {
    if (boundary != QAccessible::LineBoundary) {
      return QAccessibleTextInterface::textBeforeOffset(offset, boundary, start, end);
    }
    // Before the first line this asks for line -1, which LineText answers with an empty string and
    // both offsets -1. The line after the last one is answered in the same way.
    return LineText(View()->LineAtOffset(offset) - 1, start, end);
  }
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                          int* end) const override {
    if (boundary != QAccessible::LineBoundary) {
      return QAccessibleTextInterface::textAfterOffset(offset, boundary, start, end);
    }
    return LineText(View()->LineAtOffset(offset) + 1, start, end);
  }

  QRect characterRect(int offset) const override {
    const QRect local = View()->CharacterRect(offset);
    // A null rectangle is returned before the mapping, which would give it a position on the
    // screen.
    if (local.isNull()) return {};
    // The view answers in viewport coordinates and accessibility clients expect screen
    // coordinates. Only the corner needs mapping; the size is the same in both.
    return QRect(View()->viewport()->mapToGlobal(local.topLeft()), local.size());
  }
  int offsetAtPoint(const QPoint& point) const override {
    return Clamp(View()->OffsetAt(View()->viewport()->mapFromGlobal(point)));
  }
  void scrollToSubstring(int start, int /*end*/) override { View()->ShowOffset(start); }
  QString attributes(int offset, int* start, int* end) const override {
    *start = *end = offset;
    return {};
  }

 private:
  // The cast holds because AccessibleFactory makes this object for a ResultView only.
  ResultView* View() const { return static_cast<ResultView*>(widget()); }
  // Keeps an offset within int: -1 becomes 0, and 3,000,000,000 becomes 2,147,483,647.
  static int Clamp(qsizetype value) {
    return static_cast<int>(std::clamp<qsizetype>(value, 0, INT_MAX));
  }
  // A line with its line end, as the text interface counts lines; nothing outside the text.
  QString LineText(qsizetype line, int* start, int* end) const {
    *start = *end = -1;
    const ResultView* view = View();
    if (line < 0 || line >= view->lineCount()) return {};
    const qsizetype from = view->LineStart(line);
    const qsizetype to =
        line + 1 < view->lineCount() ? view->LineStart(line + 1) : view->TextSize();
    *start = Clamp(from);
    *end = Clamp(to);
    // Uses the unclamped offsets, so the right line is read even where the reported offsets had to
    // be cut to int.
    return view->TextBetween(from, to);
  }
};

QAccessibleInterface* AccessibleFactory(const QString& className, QObject* object) {
  if (className == QLatin1String("ResultView") && object && object->isWidgetType()) {
    return new ResultViewAccessible(static_cast<QWidget*>(object));
  }
  // A null result tells Qt to go on looking, so other classes keep their usual interfaces.
  return nullptr;
}

}  // namespace

void InstallResultViewAccessible() {
  static const bool installed = [] {
    QAccessible::installFactory(AccessibleFactory);
    return true;
  }();
  (void)installed;
}
