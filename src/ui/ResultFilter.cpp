/*
 * Narrows each result box to the records that match the filter bar, or puts it back whole, and
 * keeps the count label beside it in step. Apply gets the numbers of the matching records from the
 * kind's index, turns them into line numbers and hands those to the box. ReadPaths fills the same
 * indexes beforehand, so that Apply finds the paths already read.
 */
#include "ResultFilter.h"

#include <QLabel>
#include <QLocale>
#include <string>
#include <vector>

#include "FilterBar.h"
#include "MainControls.h"
#include "RecordActions.h"
#include "RecordIndex.h"
#include "ResultView.h"
#include "RunResults.h"
#include "Session.h"

namespace {

// The lines of the records numbered, in the box's whole text, each with the empty line after it.
std::vector<qsizetype> LinesOfRecords(RecordIndex& index, const std::vector<int32_t>& numbers) {
  std::vector<qsizetype> lines;
  // Three lines a record is only a first guess at the room; longer records make the vector grow.
  lines.reserve(numbers.size() * 3);
  for (int32_t number : numbers) {
    const RecordIndex::Lines record = index.LinesOf(number);
    for (int64_t line = record.First; line < record.First + record.Count; ++line)
      lines.push_back(static_cast<qsizetype>(line));
  }
  return lines;
}

void ShowCount(QLabel* count, ResultView* box, const QString& text) {
  count->setText(text);
  // isVisibleTo asks about the label's own hiding, even while the window is not on screen.
  box->setAccessibleDescription(count->isVisibleTo(count->parentWidget()) ? text : QString());
}

}  // namespace

void ResultFilter::ReadPaths() const {
  for (vantrel::ErrorKind kind : vantrel::kAllErrorKinds) {
    if (S.Result.Count(kind) != 0 && S.Result.Compared(kind)) records_.Index(kind).ReadPaths();
  }
}

QString ResultFilter::Apply(bool narrow) const {
  const FilterBar* bar = controls_.Filter;
  const bool active = narrow && bar->Active();
  const std::string needle = bar->Needle();
  QString failure;
  for (vantrel::ErrorKind kind : vantrel::kAllErrorKinds) {
    ResultView* box = controls_.ResultBox(kind);
    QLabel* count = controls_.CountLabels[vantrel::KindNumber(kind) - 1];
    const int32_t records = S.Result.Count(kind);
    // A kind without records shows the sentence saying so, which is never narrowed down.
    if (!active || records == 0 || !S.Result.Compared(kind)) {
      // A box already whole is left alone, since showing it again would reset its caret, selection
      // and scroll position.
      if (!box->ShowsAllLines()) {
        box->ShowAllLines();
        ShowCount(count, box, CountText(records));
      }
      continue;
    }
    RecordIndex& index = records_.Index(kind);
    const std::vector<int32_t> numbers = index.Matching(needle, bar->Side());
    // An empty list may also mean that nothing matched, so only the error text tells a failed
    // read.
    if (!index.Error().empty()) {
      failure = QString::fromStdString(index.Error());
      box->ShowAllLines();
      ShowCount(count, box, CountText(records));
      continue;
    }
    box->ShowOnlyLines(LinesOfRecords(index, numbers));
    ShowCount(
        count, box,
        MainWindowText("%1 of %2")
            .arg(QLocale().toString(static_cast<qlonglong>(numbers.size())), CountText(records)));
  }
  return failure;
}
