/*
 * Turns a pressed key into a caret move, and a move into a new position, keeping no state between
 * calls. CaretMoveForKey picks the move; MoveCaret applies it to a copy of the position, reading
 * line lengths from the list of line starts. Whatever the move, one last step cuts the column to
 * the line reached, so the vertical moves change the line alone.
 */
#include "CaretMovement.h"

#include <Qt>
#include <algorithm>

namespace {

qsizetype LineLength(const QList<qsizetype>& lineStarts, qsizetype textLength, qsizetype line) {
  const qsizetype end = line + 1 < lineStarts.size() ? lineStarts[line + 1] - 1 : textLength;
  return end - lineStarts[line];
}

}  // namespace

std::optional<CaretMove> CaretMoveForKey(int key, bool control) {
  switch (key) {
    case Qt::Key_Up:
      return CaretMove::LineUp;
    case Qt::Key_Down:
      return CaretMove::LineDown;
    case Qt::Key_PageUp:
      return CaretMove::PageUp;
    case Qt::Key_PageDown:
      return CaretMove::PageDown;
    case Qt::Key_Left:
      return CaretMove::CharacterLeft;
    case Qt::Key_Right:
      return CaretMove::CharacterRight;
    case Qt::Key_Home:
      return control ? CaretMove::TextStart : CaretMove::LineStart;
    case Qt::Key_End:
      return control ? CaretMove::TextEnd : CaretMove::LineEnd;
    default:
      return std::nullopt;
  }
}

TextPosition MoveCaret(TextPosition from, CaretMove move, const QList<qsizetype>& lineStarts,
                       qsizetype textLength, qsizetype page) {
  const qsizetype lines = lineStarts.size();
  auto length = [&](qsizetype line) { return LineLength(lineStarts, textLength, line); };
  TextPosition to = from;
  switch (move) {
    case CaretMove::LineUp:
      to.Line = std::max<qsizetype>(0, to.Line - 1);
      break;
    case CaretMove::LineDown:
      to.Line = std::min(lines - 1, to.Line + 1);
      break;
    case CaretMove::PageUp:
      to.Line = std::max<qsizetype>(0, to.Line - page);
      break;
    case CaretMove::PageDown:
      to.Line = std::min(lines - 1, to.Line + page);
      break;
    case CaretMove::CharacterLeft:
      if (to.Column > 0) {
        --to.Column;
      } else if (to.Line > 0) {
        --to.Line;
        to.Column = length(to.Line);
      }
      break;
    case CaretMove::CharacterRight:
      if (to.Column < length(to.Line)) {
        ++to.Column;
      } else if (to.Line + 1 < lines) {
        ++to.Line;
        to.Column = 0;
      }
      break;
    case CaretMove::TextStart:
      to.Line = 0;
      [[fallthrough]];
    case CaretMove::LineStart:
      to.Column = 0;
      break;
    case CaretMove::TextEnd:
      to.Line = lines - 1;
      [[fallthrough]];
    case CaretMove::LineEnd:
      to.Column = length(to.Line);
      break;
  }
  // From column 9 to a line of 4 characters the caret lands on column 4. The 9 is not remembered,
  // so moving back keeps column 4.
  to.Column = std::min(to.Column, length(to.Line));
  return to;
}
