#pragma once

#include <QList>
#include <compare>
#include <optional>

// How the caret of a read-only text moves from the keyboard, apart from any widget: the
// result boxes let the keyboard and a screen reader go through the records line by line.

// A place in a text of lines: the line and the character within it, both from 0.
struct TextPosition {
  qsizetype Line = 0;
  qsizetype Column = 0;
  auto operator<=>(const TextPosition&) const = default;
};

enum class CaretMove {
  LineUp,
  LineDown,
  PageUp,
  PageDown,
  CharacterLeft,   // to the end of the line before at the start of a line
  CharacterRight,  // to the start of the next line at the end of a line
  LineStart,
  LineEnd,
  TextStart,
  TextEnd,
};

// The move a key stands for (Home and End with Control go to the ends of the text); nothing
// for a key that does not move the caret.
std::optional<CaretMove> CaretMoveForKey(int key, bool control);

// Where the caret goes from `from` in a text whose lines start at lineStarts (the first at
// 0, one entry a line; never empty) and that is textLength characters long, so each line
// but the last ends one character (its line end) before the next starts. A page is that many
// lines. The caret never leaves the text: a move at its edge keeps the line, and the column
// is cut to the length of the line it lands on.
TextPosition MoveCaret(TextPosition from, CaretMove move, const QList<qsizetype>& lineStarts,
                       qsizetype textLength, qsizetype page);
