// The caret's moves over a text of lines, without a widget.
#include <gtest/gtest.h>

#include <QList>
#include <QString>
#include <ostream>

#include "CaretMovement.h"

static void PrintTo(const TextPosition& at, std::ostream* out) {
  *out << "(" << at.Line << ", " << at.Column << ")";
}

namespace {

// Where the lines of text start, as the result view keeps them.
QList<qsizetype> LineStarts(const QString& text) {
  QList<qsizetype> starts{0};
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == QLatin1Char('\n')) starts.push_back(i + 1);
  }
  return starts;
}

struct Move {
  TextPosition From;
  CaretMove How;
  qsizetype Page;
  TextPosition To;
};

void ExpectMoves(const QString& text, const std::vector<Move>& moves) {
  const QList<qsizetype> starts = LineStarts(text);
  for (const Move& move : moves) {
    SCOPED_TRACE(testing::Message() << "move " << static_cast<int>(move.How) << " from ("
                                    << move.From.Line << ", " << move.From.Column << ")");
    EXPECT_EQ(MoveCaret(move.From, move.How, starts, text.size(), move.Page), move.To);
  }
}

// Lines of 3, 0, 2 and 5 characters, the way a record, its empty line and the next record
// come in a result box.
const QString kText = QStringLiteral("abc\n\nde\nfghij");

TEST(CaretMovementTest, UpAndDownKeepTheColumnOnlyWhereTheLineIsLongEnough) {
  using enum CaretMove;
  ExpectMoves(kText, {
                         {{0, 2}, LineDown, 1, {1, 0}},  // the empty line cuts the column
                         {{1, 0}, LineDown, 1, {2, 0}},  // and it stays cut
                         {{2, 2}, LineDown, 1, {3, 2}},
                         {{3, 4}, LineDown, 1, {3, 4}},  // the last line
                         {{3, 4}, LineUp, 1, {2, 2}},
                         {{0, 2}, LineUp, 1, {0, 2}},  // the first line
                         {{0, 1}, PageDown, 2, {2, 1}},
                         {{2, 2}, PageDown, 5, {3, 2}},  // a page past the end: the last line
                         {{3, 4}, PageUp, 2, {1, 0}},
                         {{3, 4}, PageUp, 9, {0, 3}},
                     });
}

TEST(CaretMovementTest, LeftAndRightCrossLineEnds) {
  using enum CaretMove;
  ExpectMoves(kText, {
                         {{0, 1}, CharacterLeft, 1, {0, 0}},
                         {{2, 0}, CharacterLeft, 1, {1, 0}},  // to the end of the empty line
                         {{1, 0}, CharacterLeft, 1, {0, 3}},
                         {{0, 0}, CharacterLeft, 1, {0, 0}},  // the start of the text
                         {{0, 2}, CharacterRight, 1, {0, 3}},
                         {{0, 3}, CharacterRight, 1, {1, 0}},
                         {{1, 0}, CharacterRight, 1, {2, 0}},
                         {{3, 5}, CharacterRight, 1, {3, 5}},  // the end of the text
                     });
}

TEST(CaretMovementTest, HomeAndEndGoToTheEndsOfTheLineOrOfTheText) {
  using enum CaretMove;
  ExpectMoves(kText, {
                         {{2, 1}, LineStart, 1, {2, 0}},
                         {{2, 1}, LineEnd, 1, {2, 2}},
                         {{1, 0}, LineEnd, 1, {1, 0}},
                         {{2, 1}, TextStart, 1, {0, 0}},
                         {{2, 1}, TextEnd, 1, {3, 5}},
                     });
  // A text ending in a line end has an empty last line, where the text ends.
  ExpectMoves(QStringLiteral("ab\n"), {
                                          {{0, 1}, TextEnd, 1, {1, 0}},
                                          {{0, 2}, CharacterRight, 1, {1, 0}},
                                          {{1, 0}, LineUp, 1, {0, 0}},
                                      });
}

TEST(CaretMovementTest, AnEmptyTextKeepsTheCaretAtItsStart) {
  for (CaretMove move :
       {CaretMove::LineUp, CaretMove::LineDown, CaretMove::PageUp, CaretMove::PageDown,
        CaretMove::CharacterLeft, CaretMove::CharacterRight, CaretMove::LineStart,
        CaretMove::LineEnd, CaretMove::TextStart, CaretMove::TextEnd}) {
    ExpectMoves(QString(), {{{0, 0}, move, 3, {0, 0}}});
  }
}

TEST(CaretMovementTest, KeysNameTheirMoves) {
  struct Key {
    int Code;
    bool Control;
    std::optional<CaretMove> Move;
  };
  const Key keys[] = {
      {Qt::Key_Up, false, CaretMove::LineUp},
      {Qt::Key_Down, true, CaretMove::LineDown},
      {Qt::Key_PageUp, false, CaretMove::PageUp},
      {Qt::Key_PageDown, false, CaretMove::PageDown},
      {Qt::Key_Left, false, CaretMove::CharacterLeft},
      {Qt::Key_Right, false, CaretMove::CharacterRight},
      {Qt::Key_Home, false, CaretMove::LineStart},
      {Qt::Key_Home, true, CaretMove::TextStart},
      {Qt::Key_End, false, CaretMove::LineEnd},
      {Qt::Key_End, true, CaretMove::TextEnd},
      {Qt::Key_A, false, std::nullopt},
      {Qt::Key_Return, false, std::nullopt},
  };
  for (const Key& key : keys) {
    EXPECT_EQ(CaretMoveForKey(key.Code, key.Control), key.Move) << key.Code;
  }
}

}  // namespace
