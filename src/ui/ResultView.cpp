/*
 * Shows a large plain text, whole or cut down to picked lines, with a caret, a selection and a
 * context menu. Loading decodes the bytes and indexes the line starts; picking lines builds a
 * second index, lineStarts_, for the text those lines make. Painting, hit testing, selection and
 * accessibility work on that second index, and WholeLine leads from it back to the whole text. A
 * change of the lines shown goes through Reshown, which drops positions that belonged to the old
 * lines. lineStarts_ holds at least one entry once the box is constructed, and much of the code
 * relies on that.
 */
#include "ResultView.h"

#include <unistd.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <cerrno>
#include <queue>

#include "FileSystem.h"

namespace {

// Pixels left free to the left of and above the text. Painting, hit testing and CharacterRect have
// to agree on it, or a click lands beside the character it points at.
constexpr int kMargin = 4;
// The lines measured to size the horizontal scroll range: the longest ones by characters.
// Measuring every line of a large run would cost more than loading it.
constexpr int kMeasuredLines = 64;

}  // namespace

ResultView::ResultView(QWidget* parent) : QAbstractScrollArea(parent) {
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setCursor(Qt::IBeamCursor);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Even the empty text gives lineStarts_ its one entry, so painting and caret code can run before
  // anything is loaded.
  setPlainText(QString());
}

void ResultView::setPlainText(const QString& text) {
  text_ = text;
  wholeStarts_.clear();
  wholeStarts_.push_back(0);
  const QChar* data = text_.constData();
  // The text "a\nb\n" gives the starts 0, 2 and 4: a line end at the very end opens one more,
  // empty line.
  for (qsizetype i = 0, n = text_.size(); i < n; ++i) {
    if (data[i] == QLatin1Char('\n')) wholeStarts_.push_back(i + 1);
  }
  // Only new text changes this number; picking other lines of the same text does not.
  ++generation_;
  ShowAllLines();
}

void ResultView::ShowAllLines() {
  shown_.clear();
  filtered_ = false;
  // QList shares its data until one side changes, so this costs no copy of the index, and the
  // clear() in ShowOnlyLines leaves wholeStarts_ as it is.
  lineStarts_ = wholeStarts_;
  size_ = text_.size();
  Reshown();
}

void ResultView::ShowOnlyLines(std::vector<qsizetype> lines) {
  shown_ = std::move(lines);
  filtered_ = true;
  // The lines shown, each but the last followed by its line end, are the text the offsets
  // count in.
  lineStarts_.clear();
  lineStarts_.reserve(static_cast<qsizetype>(std::max<size_t>(1, shown_.size())));
  qsizetype at = 0;
  for (qsizetype whole : shown_) {
    lineStarts_.push_back(at);
    at += WholeLineLength(whole) + 1;
  }
  // With nothing picked there is still one empty line at offset 0, for the caret to stand on.
  // WholeLine gives -1 for it, so it has no text.
  if (lineStarts_.isEmpty()) lineStarts_.push_back(0);
  // The sum counts a line end after the last line too, which the shown text does not have.
  size_ = shown_.empty() ? 0 : at - 1;
  Reshown();
}

// The caret goes back first, since its old line may not exist any more and NotifyCursor looks up
// its offset. The width has to be measured before UpdateScrollBars, which takes the horizontal
// range from it.
void ResultView::Reshown() {
  anchor_ = cursor_ = Position{};
  MeasureWidestLine();
  verticalScrollBar()->setValue(0);
  horizontalScrollBar()->setValue(0);
  UpdateScrollBars();
  viewport()->update();
  NotifyCursor();
}

// Without a filter the number is passed on unchecked; line() and WholeLineText do their own range
// checks.
qsizetype ResultView::WholeLine(qsizetype shownLine) const {
  return filtered_ ? (shownLine >= 0 && shownLine < static_cast<qsizetype>(shown_.size())
                          ? shown_[static_cast<size_t>(shownLine)]
                          : -1)
                   : shownLine;
}

qsizetype ResultView::WholeLineLength(qsizetype wholeLine) const {
  // The next line's start less one leaves out the line end; the last line has none and runs to the
  // end of the text. The line must exist.
  const qsizetype end =
      wholeLine + 1 < wholeStarts_.size() ? wholeStarts_[wholeLine + 1] - 1 : text_.size();
  return end - wholeStarts_[wholeLine];
}

QString ResultView::WholeLineText(qsizetype wholeLine) const {
  if (wholeLine < 0 || wholeLine >= wholeStarts_.size()) return {};
  return text_.mid(wholeStarts_[wholeLine], WholeLineLength(wholeLine));
}

QString ResultView::toPlainText() const {
  return filtered_ ? TextBetween(0, size_) : text_;
}

QString ResultView::TextBetween(qsizetype from, qsizetype to) const {
  // A range outside the text is cut to it, and one whose end comes before its start becomes empty.
  from = std::clamp<qsizetype>(from, 0, size_);
  to = std::clamp<qsizetype>(to, from, size_);
  if (!filtered_) return text_.mid(from, to - from);
  QString text;
  text.reserve(to - from);
  // The filtered text is stored nowhere in one piece, so the range is put together from the lines
  // it touches.
  for (qsizetype line = LineAtOffset(from); line < lineStarts_.size() && lineStarts_[line] < to;
       ++line) {
    // The line with its line end, cut to the range.
    QString piece = this->line(line);
    if (line + 1 < lineStarts_.size()) piece += QLatin1Char('\n');
    // For the shown text "a\nc" and the range 1 to 3, the first line gives its piece from 1 to 2,
    // the line end, and the second its piece from 0 to 1, the "c".
    const qsizetype start = std::max<qsizetype>(0, from - lineStarts_[line]);
    const qsizetype end = std::min<qsizetype>(piece.size(), to - lineStarts_[line]);
    text += QStringView(piece).mid(start, end - start);
  }
  return text;
}

void ResultView::LoadErrorFile(int fd, const std::string& path) {
  QByteArray bytes;
  // errno is taken before anything else can overwrite it.
  int error = fd < 0 ? errno : 0;
  if (fd >= 0) {
    char buffer[64 * 1024];
    // A return of 0 is the end of the file. A read interrupted by a signal is tried again; another
    // error ends the loop, and what was read so far gives way to the message.
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) != 0;) {
      if (got > 0) {
        bytes.append(buffer, got);
      } else if (errno != EINTR) {
        // Kept now, because the close below may set errno again.
        error = errno;
        break;
      }
    }
    ::close(fd);
  }
  if (error != 0) {
    setPlainText(tr("Cannot read %1: %2")
                     .arg(QFile::decodeName(QByteArray::fromStdString(path)),
                          QString::fromStdString(vantrel::ErrorText(error))));
    return;
  }
  // Records end in CR LF, which becomes a plain line end before decoding (in one pass over
  // the bytes: a large run's file is tens of megabytes). Invalid bytes of a name become
  // replacement characters; a CR inside a name shows as a visible mark.
  char* out = bytes.data();
  // Both pointers walk the same buffer. The writing one never overtakes the reading one, as each
  // step writes at most the byte it has just read. Only a CR directly before an LF is dropped: CR
  // CR LF keeps its first CR.
  const char* end = bytes.constData() + bytes.size();
  for (const char* in = bytes.constData(); in != end; ++in) {
    if (*in == '\r' && in + 1 != end && in[1] == '\n') continue;
    *out++ = *in;
  }
  bytes.truncate(out - bytes.data());
  QString text = QString::fromUtf8(bytes);
  text.replace(QLatin1Char('\r'), QChar(0x240D));
  setPlainText(text);
}

// A line that does not exist gives an empty string.
QString ResultView::line(qsizetype index) const {
  if (index < 0 || index >= lineStarts_.size()) return {};
  return WholeLineText(WholeLine(index));
}

// Counts in the shown text, as WholeLineLength does in the whole one. The index must be that of an
// existing line.
qsizetype ResultView::LineLength(qsizetype index) const {
  const qsizetype end = index + 1 < lineStarts_.size() ? lineStarts_[index + 1] - 1 : size_;
  return end - lineStarts_[index];
}

int ResultView::LineHeight() const {
  return fontMetrics().lineSpacing();
}

void ResultView::MeasureWidestLine() {
  using Entry = std::pair<qsizetype, qsizetype>;  // length, line
  // With std::greater the shortest of the lines kept is on top, so one comparison tells whether a
  // new line belongs among the longest. The whole index is gone through once without touching the
  // text.
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> longest;
  for (qsizetype i = 0; i < lineStarts_.size(); ++i) {
    const qsizetype length = LineLength(i);
    if (static_cast<int>(longest.size()) < kMeasuredLines) {
      longest.push({length, i});
    } else if (length > longest.top().first) {
      longest.pop();
      longest.push({length, i});
    }
  }
  widest_ = 0;
  const QFontMetrics metrics = fontMetrics();
  // The line with the most characters need not be the widest in a proportional font, so each of
  // the lines kept is measured.
  for (; !longest.empty(); longest.pop()) {
    widest_ = std::max(widest_, metrics.horizontalAdvance(line(longest.top().second)));
  }
}

void ResultView::UpdateScrollBars() {
  const int height = std::max(1, LineHeight());
  // A viewport 204 pixels high with lines of 20 shows (204 - 4) / 20 = 10 lines; 25 lines then
  // give a scroll range of 0 to 15, and the last line can just be reached.
  const int visible = std::max(1, (viewport()->height() - kMargin) / height);
  // Scroll bars count in int, so the number of lines is capped before the conversion.
  const auto lines = static_cast<int>(std::min<qsizetype>(lineStarts_.size(), INT_MAX));
  verticalScrollBar()->setRange(0, std::max(0, lines - visible));
  verticalScrollBar()->setPageStep(visible);
  verticalScrollBar()->setSingleStep(1);
  horizontalScrollBar()->setRange(0, std::max(0, widest_ + 2 * kMargin - viewport()->width()));
  horizontalScrollBar()->setPageStep(viewport()->width());
  horizontalScrollBar()->setSingleStep(fontMetrics().averageCharWidth() * 2);
}

void ResultView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  if (hasFocus()) {
    // The frame of a scroll area does not show the focus; a thin line inside it does.
    painter.setPen(palette().color(QPalette::Highlight));
    // A one-pixel outline reaches one pixel past the rectangle on the right and at the bottom, so
    // it is drawn one smaller to stay in sight.
    painter.drawRect(viewport()->rect().adjusted(0, 0, -1, -1));
  }
  const QFontMetrics metrics = fontMetrics();
  const int height = LineHeight();
  // The vertical bar counts lines, the horizontal one pixels.
  const int first = verticalScrollBar()->value();
  const int x = kMargin - horizontalScrollBar()->value();
  // The anchor may lie after the caret when the selection was made backwards; painting needs the
  // two in text order.
  const Position from = std::min(anchor_, cursor_);
  const Position to = std::max(anchor_, cursor_);
  const QColor highlight = palette().color(QPalette::Highlight);
  const QColor highlighted = palette().color(QPalette::HighlightedText);
  const QColor normal = palette().color(QPalette::Text);
  painter.setPen(normal);
  for (qsizetype index = first, top = kMargin;
       index < lineStarts_.size() && top < viewport()->height(); ++index, top += height) {
    const QString text = line(index);
    const int baseline = static_cast<int>(top) + metrics.ascent();
    if (HasSelection() && index >= from.Line && index <= to.Line) {
      const qsizetype start = index == from.Line ? from.Column : 0;
      const qsizetype end = index == to.Line ? to.Column : text.size();
      const int left = x + metrics.horizontalAdvance(text.left(start));
      // A selected line end shows as a little extra width, as in a text field.
      const int right = x + metrics.horizontalAdvance(text.left(end)) +
                        (index < to.Line ? metrics.averageCharWidth() : 0);
      painter.fillRect(QRect(left, static_cast<int>(top), right - left, height), highlight);
      painter.drawText(x, baseline, text.left(start));
      painter.setPen(highlighted);
      painter.drawText(left, baseline, text.mid(start, end - start));
      painter.setPen(normal);
      // Each piece is placed by the width of all the text before it, not by adding up the widths
      // of pieces, so selecting shifts the text as little as possible.
      painter.drawText(x + metrics.horizontalAdvance(text.left(end)), baseline, text.mid(end));
    } else {
      painter.drawText(x, baseline, text);
    }
    if (hasFocus() && index == cursor_.Line) {
      const int caret = x + metrics.horizontalAdvance(text.left(cursor_.Column));
      painter.drawLine(caret, static_cast<int>(top), caret, static_cast<int>(top) + height - 1);
    }
  }
}

void ResultView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // The range and the page step depend on the viewport's size; the widest line does not and is not
  // measured again.
  UpdateScrollBars();
}

ResultView::Position ResultView::PositionAt(const QPoint& point) const {
  const int height = std::max(1, LineHeight());
  qsizetype index = verticalScrollBar()->value() + (point.y() - kMargin) / height;
  // Integer division rounds toward zero, so a point just above the text would still give the first
  // visible line. Taking the line before it lets an upward drag go on.
  if (point.y() < kMargin) index = verticalScrollBar()->value() - 1;
  // Points above or below the text count as its first or last line.
  index = std::clamp<qsizetype>(index, 0, lineStarts_.size() - 1);
  const QString text = line(index);
  const int x = point.x() - kMargin + horizontalScrollBar()->value();
  const QFontMetrics metrics = fontMetrics();
  // The column whose left edge is nearest to the pointer.
  qsizetype low = 0;
  qsizetype high = text.size();
  // Halves the columns left between low and high. Rounding middle up keeps middle - 1 from going
  // below 0 and makes the loop end when two are left. With edges at 0, 10 and 20 and x = 14,
  // column 1 passes (5 <= 14) and column 2 does not (15 > 14), so the result is 1.
  while (low < high) {
    const qsizetype middle = (low + high + 1) / 2;
    const int edge = metrics.horizontalAdvance(text.left(middle));
    const int before = metrics.horizontalAdvance(text.left(middle - 1));
    if ((edge + before) / 2 <= x) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  return {index, low};
}

qsizetype ResultView::Offset(const Position& position) const {
  // The line must be one of those shown; nothing is checked here.
  return lineStarts_[position.Line] + position.Column;
}

ResultView::Position ResultView::PositionOf(qsizetype offset) const {
  const qsizetype line = LineAtOffset(offset);
  // An offset past the end of the text lands at the end of the last line, a negative one at the
  // very start.
  const qsizetype column = std::clamp<qsizetype>(offset - lineStarts_[line], 0, LineLength(line));
  return {line, column};
}

qsizetype ResultView::LineAtOffset(qsizetype offset) const {
  const auto after = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), offset);
  return std::max<qsizetype>(0, (after - lineStarts_.begin()) - 1);
}

std::pair<qsizetype, qsizetype> ResultView::SelectionOffsets() const {
  return {Offset(std::min(anchor_, cursor_)), Offset(std::max(anchor_, cursor_))};
}

void ResultView::SelectOffsets(qsizetype anchor, qsizetype cursor) {
  // The anchor is set first, because MoveCursor keeps it when extending and reports both ends.
  anchor_ = PositionOf(anchor);
  MoveCursor(PositionOf(cursor), true);
}

QRect ResultView::CharacterRect(qsizetype offset) const {
  // The offset just after the last character is a valid caret place but has no cell;
  // contextMenuEvent relies on the null rectangle it gets then.
  if (offset < 0 || offset >= size_) return {};
  const Position at = PositionOf(offset);
  const QFontMetrics metrics = fontMetrics();
  const QString text = line(at.Line);
  const int top = kMargin + static_cast<int>(at.Line - verticalScrollBar()->value()) * LineHeight();
  const int left =
      kMargin - horizontalScrollBar()->value() + metrics.horizontalAdvance(text.left(at.Column));
  // The offset of a line end has no character to measure, so it gets an average width.
  const int width = at.Column < text.size() ? metrics.horizontalAdvance(text.at(at.Column))
                                            : metrics.averageCharWidth();
  return QRect(left, top, width, LineHeight());
}

qsizetype ResultView::OffsetAt(const QPoint& viewportPoint) const {
  return Offset(PositionAt(viewportPoint));
}

void ResultView::ShowOffset(qsizetype offset) {
  const Position at = PositionOf(offset);
  QScrollBar* bar = verticalScrollBar();
  if (at.Line < bar->value()) bar->setValue(static_cast<int>(at.Line));
  if (at.Line >= bar->value() + bar->pageStep()) {
    bar->setValue(static_cast<int>(at.Line - bar->pageStep() + 1));
  }
}

void ResultView::MoveCursor(Position to, bool extend) {
  cursor_ = to;
  if (!extend) anchor_ = cursor_;
  ShowCursor();
  viewport()->update();
  NotifyCursor();
}

void ResultView::ShowCursor() {
  ShowOffset(Offset(cursor_));
  const QFontMetrics metrics = fontMetrics();
  const int x = metrics.horizontalAdvance(line(cursor_.Line).left(cursor_.Column));
  QScrollBar* bar = horizontalScrollBar();
  // Both x and the bar's value count from the left edge of the text, so the margins only narrow
  // the width to be filled.
  const int visible = viewport()->width() - 2 * kMargin;
  if (x < bar->value()) bar->setValue(x);
  if (x > bar->value() + visible) bar->setValue(x - visible);
}

void ResultView::NotifyCursor() {
  // Working out offsets is spared while no assistive technology is listening.
  if (!QAccessible::isActive()) return;
  if (HasSelection()) {
    const auto [from, to] = SelectionOffsets();
    QAccessibleTextSelectionEvent selection(this, static_cast<int>(from), static_cast<int>(to));
    QAccessible::updateAccessibility(&selection);
  }
  QAccessibleTextCursorEvent moved(this, static_cast<int>(Offset(cursor_)));
  QAccessible::updateAccessibility(&moved);
}

QString ResultView::selectedText() const {
  return TextBetween(Offset(std::min(anchor_, cursor_)), Offset(std::max(anchor_, cursor_)));
}

void ResultView::selectAll() {
  anchor_ = Position{};
  // The anchor stays at the start and the caret goes to the end, but the view does not scroll
  // there.
  cursor_ = Position{lineStarts_.size() - 1, LineLength(lineStarts_.size() - 1)};
  viewport()->update();
  NotifyCursor();
}

void ResultView::copy() const {
  // Without a selection the clipboard keeps what it holds.
  if (HasSelection()) QApplication::clipboard()->setText(selectedText());
}

void ResultView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  cursor_ = PositionAt(event->position().toPoint());
  // With Shift held the old anchor stays, so the click extends the selection.
  if (!(event->modifiers() & Qt::ShiftModifier)) anchor_ = cursor_;
  selecting_ = true;
  viewport()->update();
  NotifyCursor();
}

void ResultView::mouseMoveEvent(QMouseEvent* event) {
  if (!selecting_) return;
  const QPoint point = event->position().toPoint();
  // Each move of the mouse outside the viewport scrolls by one line. This comes before PositionAt,
  // which reads the scroll bar and so takes in the line just brought into sight.
  if (point.y() < 0) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
  if (point.y() > viewport()->height()) {
    verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  }
  cursor_ = PositionAt(point);
  viewport()->update();
}

void ResultView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !selecting_) return;
  selecting_ = false;
  // The moves of a drag are not reported one by one; the finished selection is reported here.
  NotifyCursor();
}

void ResultView::mouseDoubleClickEvent(QMouseEvent* event) {
  // A double click takes the whole line, which is one line of a record, and does what the
  // owner does with a record.
  const Position at = PositionAt(event->position().toPoint());
  anchor_ = {at.Line, 0};
  cursor_ = {at.Line, LineLength(at.Line)};
  viewport()->update();
  NotifyCursor();
  // The number counts the lines shown; WholeLine gives the line of the whole text.
  if (LineActivated && event->button() == Qt::LeftButton) LineActivated(at.Line);
}

void ResultView::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) {
    copy();
    return;
  }
  if (event->matches(QKeySequence::SelectAll)) {
    selectAll();
    return;
  }
  // Shift+F10 is the context menu's key where there is no Menu key; the Menu key itself
  // arrives as a context menu event from the keyboard.
  if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
    // The pointer's position only fills the argument: contextMenuEvent works out its own place
    // when the reason is the keyboard.
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(), QCursor::pos());
    contextMenuEvent(&menu);
    return;
  }
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && LineActivated) {
    LineActivated(cursor_.Line);
    return;
  }
  // The caret moves over the records as in a read-only text field, so that the keyboard
  // and a screen reader can go through them line by line; Shift extends the selection.
  const bool extend = event->modifiers() & Qt::ShiftModifier;
  const bool control = event->modifiers() & Qt::ControlModifier;
  const std::optional<CaretMove> move = CaretMoveForKey(event->key(), control);
  // Keys that do not move the caret are left to the base class.
  if (!move) {
    QAbstractScrollArea::keyPressEvent(event);
    return;
  }
  const qsizetype page = std::max(1, verticalScrollBar()->pageStep());
  // Passing the shown lines' starts and length makes the move count in the shown text.
  MoveCursor(MoveCaret(cursor_, *move, lineStarts_, size_, page), extend);
}

void ResultView::contextMenuEvent(QContextMenuEvent* event) {
  // From the keyboard the menu is for the caret's line and opens at the caret.
  const bool byKeyboard = event->reason() == QContextMenuEvent::Keyboard;
  qsizetype at = cursor_.Line;
  QPoint where = event->globalPos();
  if (byKeyboard) {
    // The null rectangle at the end of the text puts the menu at the top left corner; otherwise it
    // opens below the caret, leaving the line readable.
    const QRect caret = CharacterRect(Offset(cursor_));
    where = viewport()->mapToGlobal(caret.isNull() ? QPoint(kMargin, kMargin) : caret.bottomLeft());
  } else {
    // The caret does not move to the line under the pointer, so a selection survives for Copy.
    at = PositionAt(viewport()->mapFromGlobal(event->globalPos())).Line;
  }
  QMenu menu(this);
  if (AddLineActions) {
    AddLineActions(menu, at);
    if (!menu.isEmpty()) menu.addSeparator();
  }
  QAction* copyAction = menu.addAction(tr("&Copy"), this, &ResultView::copy);
  copyAction->setShortcut(QKeySequence::Copy);
  copyAction->setEnabled(HasSelection());
  QAction* allAction = menu.addAction(tr("Select &All"), this, &ResultView::selectAll);
  allAction->setShortcut(QKeySequence::SelectAll);
  allAction->setEnabled(size_ != 0);
  // From the keyboard the first item is ready for Enter.
  if (byKeyboard) {
    for (QAction* action : menu.actions()) {
      if (!action->isEnabled() || action->isSeparator()) continue;
      // The timer fires only once exec() runs the event loop, when the menu is open and can take
      // an active item. With the menu as its context, the call is dropped if the menu is gone by
      // then.
      QTimer::singleShot(0, &menu, [&menu, action] { menu.setActiveAction(action); });
      break;
    }
  }
  // Blocks until the menu closes, so the menu can live on the stack.
  menu.exec(where);
}

bool ResultView::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    // PositionAt picks some line for every point, so an empty text has to be ruled out first.
    const QString tip =
        LineToolTip && size_ != 0 ? LineToolTip(PositionAt(help->pos()).Line) : QString();
    if (tip.isEmpty()) {
      QToolTip::hideText();
      event->ignore();
    } else {
      QToolTip::showText(help->globalPos(), tip, viewport());
    }
    return true;
  }
  return QAbstractScrollArea::viewportEvent(event);
}

void ResultView::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  // The focus line and the caret are painted only with the focus, so gaining or losing it needs a
  // repaint.
  viewport()->update();
}

void ResultView::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  viewport()->update();
}

void ResultView::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    // The new width has to be known before the scroll ranges are set from it. Line starts count
    // characters and do not depend on the font.
    MeasureWidestLine();
    UpdateScrollBars();
  }
}
