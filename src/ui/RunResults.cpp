/*
 * Puts a run's results into the main window's widgets: error files or single lines in the result
 * boxes, numbers in the count labels, the options in the status bar and unread entries in a
 * message box. The functions keep nothing between calls; what a later one needs is read back from
 * the widgets, as ShowOptionBoxes does with a count label's text. When results are shown, a kind
 * the run did not compare is passed over and its box keeps what it held, so old text goes only
 * through ClearResults.
 */
#include "RunResults.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QStringList>
#include <utility>

#include "DisplayForms.h"
#include "ErrorFiles.h"
#include "FileSystem.h"
#include "MainControls.h"
#include "OptionsInForce.h"
#include "ResultView.h"
#include "RunListener.h"
#include "Session.h"

namespace {

QString tr(const char* text) {
  return MainWindowText(text);
}

// A run that ended early: its empty kinds and the status bar say so.
void ShowRunNotComplete(const MainControls& c, const vantrel::RunOutcome& outcome) {
  // The caller has already ruled out a completed run, so whatever is not a stop is worded as an
  // early end.
  const bool stopped = outcome.End == vantrel::RunEnd::Stopped;
  // Whole sentences, so that a translation can order each as its language needs.
  using vantrel::ErrorKind;
  const std::pair<ErrorKind, QString> nothingFound[] = {
      {ErrorKind::DirectoryMissing,
       stopped ? tr("No directories missing were found before the comparison was stopped.")
               : tr("No directories missing were found before the comparison ended early.")},
      {ErrorKind::FileMissing,
       stopped ? tr("No files missing were found before the comparison was stopped.")
               : tr("No files missing were found before the comparison ended early.")},
      {ErrorKind::FileSize,
       stopped ? tr("No files of different size were found before the comparison was stopped.")
               : tr("No files of different size were found before the comparison ended early.")},
      {ErrorKind::FileContent,
       stopped ? tr("No files of different contents were found before the comparison was "
                    "stopped.")
               : tr("No files of different contents were found before the comparison ended "
                    "early.")},
      {ErrorKind::FileTime,
       stopped ? tr("No files of different modification times were found before the "
                    "comparison was stopped.")
               : tr("No files of different modification times were found before the "
                    "comparison ended early.")},
  };
  for (const auto& [kind, text] : nothingFound) {
    if (!outcome.Compared(kind)) continue;
    // Replaces the "NO ... ERRORS FOUND" line that ShowFinishedResults has just written, which
    // would claim too much for a run that did not reach its end. A kind with records keeps its
    // loaded file.
    if (outcome.Count(kind) == 0) c.ResultBox(kind)->setPlainText(text);
  }
  c.RunStatePanel->setText(stopped ? tr("Stopped") : tr("Not complete"));
}

}  // namespace

void ShowFinishedResults(const MainControls& c, const vantrel::Session& S,
                         const vantrel::RunOutcome& outcome) {
  // A box shows its error file only when its kind found something, so an empty file is
  // never loaded.
  using vantrel::ErrorKind;
  struct NothingFound {
    ErrorKind Kind;
    const char* Text;
  };
  // QT_TR_NOOP only marks the texts for the translation tools, which lets the table be constexpr;
  // the translation is looked up by tr when a line is shown.
  constexpr NothingFound boxes[] = {
      {ErrorKind::FileSize, QT_TR_NOOP("NO FILE SIZE ERRORS FOUND")},
      {ErrorKind::DirectoryMissing, QT_TR_NOOP("NO DIRECTORY MISSING ERRORS FOUND")},
      {ErrorKind::FileMissing, QT_TR_NOOP("NO FILE MISSING ERRORS FOUND")},
      {ErrorKind::FileContent, QT_TR_NOOP("NO FILE CONTENT ERRORS FOUND")},
      {ErrorKind::FileTime, QT_TR_NOOP("NO FILE TIME ERRORS FOUND")},
  };
  for (const NothingFound& box : boxes) {
    if (!outcome.Compared(box.Kind)) continue;
    if (outcome.Count(box.Kind) != 0) {
      c.ResultBox(box.Kind)->LoadErrorFile(vantrel::OpenErrorFile(S, box.Kind),
                                           vantrel::ErrorFilePath(S, box.Kind));
    } else {
      c.ResultBox(box.Kind)->setPlainText(tr(box.Text));
    }
  }
  // Must follow the loop, since it overwrites some of the lines the loop has set.
  if (outcome.End != vantrel::RunEnd::Completed) ShowRunNotComplete(c, outcome);
}

void ShowResultsSoFar(const MainControls& c, const vantrel::Session& S) {
  for (vantrel::ErrorKind kind : vantrel::kAllErrorKinds) {
    // Only whether the kind is compared is tested here, not its count, so a kind without records
    // so far has its file loaded too.
    if (!S.Result.Compared(kind)) continue;
    c.ResultBox(kind)->LoadErrorFile(vantrel::OpenErrorFile(S, kind),
                                     vantrel::ErrorFilePath(S, kind));
  }
}

void ClearResults(const MainControls& c) {
  for (vantrel::ErrorKind kind : vantrel::kAllErrorKinds)
    c.ResultBox(kind)->setPlainText(QString());
}

// The number is turned into text by QLocale first, because a plain %1 given a number would not
// group its digits.
QString CountText(int32_t records) {
  return records == 0   ? tr("none")
         : records == 1 ? tr("1 error")
                        : tr("%1 errors").arg(QLocale().toString(records));
}

void ShowCounts(const MainControls& c, const vantrel::RunOutcome* outcome) {
  for (vantrel::ErrorKind kind : vantrel::kAllErrorKinds) {
    // Kind numbers start at 1 and the labels at index 0, so kind 1 has label 0.
    QLabel* count = c.CountLabels[vantrel::KindNumber(kind) - 1];
    ResultView* box = c.ResultBox(kind);
    // A kind the run did not compare has no count, and neither has a box not shown.
    if (outcome == nullptr || !outcome->Compared(kind)) {
      // Hiding alone is not enough: ShowOptionBoxes shows a label again when it still has text,
      // and would bring back the count of an earlier run.
      count->clear();
      count->hide();
      box->setAccessibleDescription(QString());
      continue;
    }
    // Set even when the frame is hidden, so that ShowOptionBoxes can show the count once the
    // option is checked.
    count->setText(CountText(outcome->Count(kind)));
    // isVisibleTo asks whether the frame would show if the client area did, so the answer is right
    // even while the window itself is hidden or not yet shown.
    count->setVisible(c.ResultFrame(kind)->isVisibleTo(c.Client));
    // Gives a screen reader the same count the caption shows. It has to come after setVisible, as
    // it depends on the label's new state.
    box->setAccessibleDescription(count->isVisibleTo(c.Client) ? count->text() : QString());
  }
}

void ShowOptionsInForce(const MainControls& c, const vantrel::Session* S) {
  QStringList shown;
  // Without a session the list stays empty, and the empty text below clears the panel and its
  // tooltip and hides it.
  if (S != nullptr) {
    for (const std::string& option : vantrel::OptionsInForce(S->Result))
      shown << QString::fromStdString(option);
  }
  const QString text = shown.join(QStringLiteral("; "));
  c.OptionsPanel->setText(text);
  // The panel takes what the status bar has left; the whole text is its tooltip.
  c.OptionsPanel->setToolTip(text);
  c.OptionsPanel->setVisible(!text.isEmpty());
}

void ShowOptionBoxes(const MainControls& c) {
  const std::pair<vantrel::ErrorKind, const QAction*> optional[] = {
      {vantrel::ErrorKind::FileContent, c.CompareContents},
      {vantrel::ErrorKind::FileTime, c.CompareTimes},
  };
  for (const auto& [kind, option] : optional) {
    const bool shown = option->isChecked();
    c.ResultFrame(kind)->setVisible(shown);
    c.ResultBox(kind)->setVisible(shown);
    QLabel* count = c.CountLabels[vantrel::KindNumber(kind) - 1];
    // The text outlives hiding, so unchecking an option and checking it again brings its count
    // back. A kind that was not compared has an empty label, and its frame appears without a
    // count.
    count->setVisible(shown && !count->text().isEmpty());
  }
}

void ShowReadProblems(QWidget* window, const vantrel::RunResult& result) {
  const auto count = static_cast<qsizetype>(result.ReadProblems.size());
  if (count == 0) return;
  QString details;
  for (const vantrel::ReadProblem& problem : result.ReadProblems) {
    // One line an entry, in the form "path: reason".
    details += vantrel::DecodePath(problem.Path) + QStringLiteral(": ") +
               QString::fromStdString(vantrel::MessageReason(problem)) + QLatin1Char('\n');
  }
  // One entry has its own sentence, since the singular changes more than the number.
  const QString text = count == 1
                           ? tr("1 entry could not be read and was not compared.")
                           : tr("%1 entries could not be read and were not compared.").arg(count);
  QMessageBox box(QMessageBox::Warning, tr("Entries Not Read"), text, QMessageBox::Ok, window);
  // After a failure that ended the run (a root that cannot be read, say), or a stop, the
  // results do not cover everything else.
  const QString coverage =
      result.LastRunEnd == vantrel::RunEnd::Completed
          ? tr("The results cover everything else. Show Details lists each entry with the reason.")
      : result.LastRunEnd == vantrel::RunEnd::Stopped
          ? tr("The comparison was stopped, so the results are not complete. Show Details lists "
               "each entry with the reason.")
          : tr("The comparison could not go on, so the results are not complete. Show Details "
               "lists each entry with the reason.");
  box.setInformativeText(coverage);
  // Setting a detailed text is what makes QMessageBox add the Show Details button that the
  // sentences above mention.
  box.setDetailedText(details);
  // Blocks until the user closes the box.
  box.exec();
}
