// The filter above the result boxes: the records whose paths hold a piece of text, in both
// trees or one, counted per box; the boxes' records themselves, their actions and the saved
// results untouched.
#include <QComboBox>

#include "FilterBar.h"
#include "MainWindowFixture.h"

namespace {

// Files of tree 1 that tree 2 lacks and the other way round, and a size difference: the
// names tell which filter texts find them.
struct FilteredTrees {
  FilteredTrees() {
    for (const char* dir : {"A", "A/Docs", "A/pics", "B", "B/Docs", "B/pics"})
      MakeDir(temp / dir);
    WriteFile(temp / "A/Docs/Report.txt", "r");
    WriteFile(temp / "A/Docs/notes.txt", "n");
    WriteFile(temp / "B/pics/photo.jpg", "p");
    WriteFile(temp / "A/Docs/size.txt", "333");
    WriteFile(temp / "B/Docs/size.txt", "55555");
  }
  std::string A() const { return temp / "A"; }
  std::string B() const { return temp / "B"; }
  TempDir temp;
};

}  // namespace

TEST_F(MainWindowTest, TheFilterShowsTheRecordsWhosePathsHoldTheTextInTheTreesChosen) {
  FilteredTrees trees;
  Open();
  Select(trees.A(), trees.B());
  Start();
  ASSERT_EQ(S().Result.FileMissingCount, 3);
  ASSERT_EQ(S().Result.SizeErrorCount, 1);
  const QString allMissing = BoxText(2);
  ASSERT_EQ(vantrel::BuildReport(S()), "");
  const std::string report = ReadFile(vantrel::ReportPath(S()));

  auto* bar = Find<FilterBar>(names::kFilterBar);
  auto* text = Find<QLineEdit>(names::kFilterText);
  auto* side = Find<QComboBox>(names::kFilterSide);
  QLabel* missingCount = Find<QLabel>(names::kCountLabels[1]);
  QLabel* sizeCount = Find<QLabel>(names::kCountLabels[2]);
  EXPECT_FALSE(bar->isVisible());
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  Box(3)->setFocus();
  QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
  ASSERT_TRUE(bar->isVisible());
  EXPECT_EQ(QApplication::focusWidget(), text);
  EXPECT_EQ(Panel(1), "Type part of a path to show only the records that hold it");
  // The results make room for the bar below it.
  EXPECT_GE(Find<QGroupBox>(names::kDirMissingFrame)->y(), bar->geometry().bottom());

  // Letter case ignored, as typed; each box counts what it shows of its records.
  QTest::keyClicks(text, "rEpOrT");
  EXPECT_EQ(Box(2)->lineCount(), 2);
  EXPECT_TRUE(Box(2)->line(0).contains("DOCS/REPORT.TXT")) << Box(2)->line(0).toStdString();
  EXPECT_EQ(missingCount->text(), "1 of 3 errors");
  EXPECT_EQ(Box(2)->accessibleDescription(), "1 of 3 errors");
  EXPECT_EQ(Box(3)->toPlainText(), "");
  EXPECT_EQ(sizeCount->text(), "0 of 1 error");
  EXPECT_EQ(BoxText(1), "NO DIRECTORY MISSING ERRORS FOUND") << "a sentence is never narrowed";
  // A line shown gives its own record's actions.
  window->Records().CopyPath(vantrel::ErrorKind::FileMissing, 0);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), trees.A() + "/Docs/Report.txt");

  // A record of one tree names the directory of the other tree that lacks it: "pics" is in
  // tree 1's path of the photo's record and in tree 2's path of the photo.
  struct SideCase {
    const char* Text;
    FilterSide Side;
    int Shown;
  };
  for (const SideCase& c : {SideCase{"pics", FilterSide::Both, 1},
                            {"photo", FilterSide::Tree1, 0},
                            {"photo", FilterSide::Tree2, 1},
                            {"docs", FilterSide::Tree1, 2},
                            {"docs", FilterSide::Tree2, 2},
                            {"txt", FilterSide::Both, 2},
                            {"/", FilterSide::Both, 3},
                            {"nowhere", FilterSide::Both, 0}}) {
    side->setCurrentIndex(side->findData(static_cast<int>(c.Side)));
    text->setText(QString::fromLatin1(c.Text));
    EXPECT_EQ(Box(2)->lineCount(), c.Shown == 0 ? 1 : 2 * c.Shown)
        << c.Text << " on side " << static_cast<int>(c.Side);
  }
  side->setCurrentIndex(0);
  text->setText(QStringLiteral("size"));
  EXPECT_EQ(sizeCount->text(), "1 of 1 error");
  EXPECT_EQ(Box(3)->lineCount(), 3);

  // Enter goes back to the box the user was in while it shows records, else to the first
  // that does; the saved report holds every record.
  QTest::keyClick(text, Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), Box(3));
  EXPECT_EQ(Panel(1), "Displaying file size errors") << "the hint follows the keyboard";
  text->setText(QStringLiteral("report"));
  text->setFocus();
  QTest::keyClick(text, Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), Box(2));
  ASSERT_EQ(vantrel::BuildReport(S()), "");
  EXPECT_EQ(ReadFile(vantrel::ReportPath(S())), report);

  // Esc in the bar empties it and shows everything again, with the run's counts.
  text->setFocus();
  QTest::keyClick(text, Qt::Key_Escape);
  EXPECT_FALSE(bar->isVisible());
  EXPECT_EQ(text->text(), "");
  EXPECT_EQ(BoxText(2), allMissing);
  EXPECT_EQ(missingCount->text(), "3 errors");
  EXPECT_EQ(sizeCount->text(), "1 error");
  EXPECT_TRUE(qobject_cast<ResultView*>(QApplication::focusWidget()));

  // A filter left open narrows the next run's results down too.
  window->OpenFilter();
  text->setText(QStringLiteral("notes"));
  bool filterDuringRun = true;
  window->OnYield = [&](int64_t) { filterDuringRun = Action(names::kFilterRecords)->isEnabled(); };
  Action(names::kCompareAgain)->trigger();
  EXPECT_FALSE(filterDuringRun);
  EXPECT_EQ(Box(2)->lineCount(), 2);
  EXPECT_EQ(missingCount->text(), "1 of 3 errors");

  // New Session puts it away.
  answers.AnswerBox(QMessageBox::Yes);
  Action(names::kNewSession)->trigger();
  EXPECT_FALSE(bar->isVisible());
  EXPECT_FALSE(Action(names::kFilterRecords)->isEnabled());
}

// Thousands of records, some of whose names hold a line feed and take two lines: each text
// shows exactly the records whose names hold it, every line of each, in the run's order.
TEST_F(MainWindowTest, TheFilterOverThousandsOfRecordsShowsExactlyTheRecordsThatHoldTheText) {
  TempDir temp;
  MakeDir(temp / "A");
  MakeDir(temp / "B");
  constexpr int kFiles = 3000;
  for (int i = 0; i < kFiles; ++i) {
    const std::string number = std::to_string(i);
    WriteFile(temp / ("A/" + (i % 100 == 7 ? "line\nfeed" + number : "f" + number) + ".txt"), "x");
  }
  Open();
  Select(temp / "A", temp / "B");
  Start();
  ASSERT_EQ(S().Result.FileMissingCount, kFiles);

  // The whole box in records: each its lines up to the empty one after it, and its path
  // below tree 1's root as the box shows it.
  struct Shown {
    QStringList Lines;
    QString Path;
  };
  std::vector<Shown> records(1);
  for (qsizetype i = 0; i + 1 < Box(2)->lineCount(); ++i) {
    records.back().Lines << Box(2)->line(i);
    if (Box(2)->line(i).isEmpty()) records.emplace_back();
  }
  records.pop_back();
  ASSERT_EQ(records.size(), static_cast<size_t>(kFiles));
  const QString root = QString::fromStdString(temp / "A/").toUpper();
  for (Shown& record : records) {
    const QString text = record.Lines.join(QLatin1Char('\n'));
    const qsizetype from = text.indexOf(root) + root.size();
    record.Path = text.mid(from, text.indexOf(QStringLiteral("   \"    does not exist")) - from);
  }

  window->OpenFilter();
  auto* field = Find<QLineEdit>(names::kFilterText);
  for (const char* typed : {"7", "77", "feed", "F2999.", "0.TXT", "ZZZ"}) {
    field->setText(QString::fromLatin1(typed));
    QStringList expected;
    int matching = 0;
    for (const Shown& record : records) {
      if (!record.Path.contains(QString::fromLatin1(typed), Qt::CaseInsensitive)) continue;
      expected << record.Lines;
      ++matching;
    }
    QStringList shown;
    for (qsizetype i = 0; i < Box(2)->lineCount(); ++i)
      shown << Box(2)->line(i);
    if (expected.isEmpty()) expected << QString();
    EXPECT_EQ(shown.join(QLatin1Char('\n')), expected.join(QLatin1Char('\n'))) << typed;
    EXPECT_EQ(Find<QLabel>(names::kCountLabels[1])->text(),
              QStringLiteral("%1 of 3,000 errors").arg(matching))
        << typed;
  }
  // The second line of a name holding a line feed, shown by the filter, gives its record.
  field->setText(QStringLiteral("feed2907"));
  ASSERT_EQ(Box(2)->lineCount(), 3);
  window->Records().CopyPath(vantrel::ErrorKind::FileMissing, 1);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
            "$'" + temp / "A/line\\nfeed2907.txt'");
}
