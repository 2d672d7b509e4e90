// The names that the main window's controls and the progress window give assistive
// technology.
#include "MainWindowFixture.h"

// The names are checked in three stages: on a window just opened, from inside the run by way of
// OnYield, and after the run has finished. The order matters because the status panels, the
// progress labels and the boxes' descriptions follow the state of the run.
TEST_F(MainWindowTest, WindowsNameTheirPartsForAssistiveTechnology) {
  SixMissingFiles trees;
  Open();
  struct Named {
    QWidget* Widget;
    const char* Name;
    QAccessible::Role Role;
  };
  // An ASSERT in a lambda returns from the lambda alone, so a missing widget ends its own check
  // and the loops below go on to the next one.
  auto check = [](const Named& named) {
    ASSERT_NE(named.Widget, nullptr) << named.Name;
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(named.Widget);
    ASSERT_NE(face, nullptr) << named.Name;
    EXPECT_EQ(face->text(QAccessible::Name), QString::fromLatin1(named.Name));
    EXPECT_EQ(face->role(), named.Role) << named.Name;
  };
  for (const Named& named : {
           Named{Box(1), "Directory Missing Errors", QAccessible::EditableText},
           Named{Box(2), "File Missing Errors", QAccessible::EditableText},
           Named{Box(3), "File Size Errors", QAccessible::EditableText},
           Named{Find<QWidget>(names::kDir1PathBox), "Directory #1", QAccessible::EditableText},
           Named{Find<QWidget>(names::kDir2PathBox), "Directory #2", QAccessible::EditableText},
           Named{Find<QWidget>(names::kMessagePanel), "Welcome", QAccessible::StaticText},
           Named{Find<QWidget>(names::kRunStatePanel), "Idle", QAccessible::StaticText},
           Named{Button(2), "Select Directories", QAccessible::Button},
       }) {
    check(named);
  }
  EXPECT_TRUE(QAccessible::queryAccessibleInterface(Box(1))->state().readOnly);
  // A status panel's name is the text it shows at the moment, "Welcome" or "Idle" here; what the
  // panel is for goes into its description, which has to be checked apart from the name.
  EXPECT_EQ(QAccessible::queryAccessibleInterface(Find<QWidget>(names::kMessagePanel))
                ->text(QAccessible::Description),
            "Status message");
  EXPECT_EQ(QAccessible::queryAccessibleInterface(Find<QWidget>(names::kRunStatePanel))
                ->text(QAccessible::Description),
            "Run state");

  // Captions are spoken without their doubled or trailing spaces; they are drawn with them.
  EXPECT_EQ(QAccessible::queryAccessibleInterface(Find<QGroupBox>(names::kDirMissingFrame))
                ->text(QAccessible::Name),
            "Directory Missing Errors");
  EXPECT_EQ(Find<QGroupBox>(names::kDirMissingFrame)->title(), "Directory Missing  Errors");
  EXPECT_EQ(QAccessible::queryAccessibleInterface(window.get())->text(QAccessible::Name),
            "Vantrel");
  EXPECT_EQ(window->windowTitle(), "Vantrel ");

  Select(trees.A(), trees.B());
  bool reading = false;
  bool checked = false;
  // Start() returns only when the run has finished, so the callback runs within it and can set the
  // local flags by reference.
  window->OnYield = [&](int64_t) {
    // While the comparing labels are hidden, no placeholder text of theirs is read as a name.
    if (!reading &&
        Progress()->findChild<QLabel*>(progressnames::kReadingLabel)->isVisibleTo(Progress())) {
      reading = true;
      for (const char* name : {progressnames::kPath1Label, progressnames::kPath2Label}) {
        EXPECT_EQ(QAccessible::queryAccessibleInterface(Progress()->findChild<QLabel*>(name))
                      ->text(QAccessible::Name),
                  "")
            << name;
      }
    }
    // The first missing file, d1/f.txt, brings the count to 1. By then directories are being
    // compared, so the path labels have text to check; the flag keeps later yields from repeating
    // this.
    if (checked || S().Result.FileMissingCount < 1) return;
    checked = true;
    frmProgress* progress = Progress();
    progress->Tick();
    // Read after the Tick and with no yield before the comparison below, so both sides see the
    // same text.
    const QString pair = progress->findChild<QLabel*>(progressnames::kPath1Label)->text();
    for (const Named& named : {
             Named{progress->findChild<QLabel*>(progressnames::kComparingLabel), "Comparing",
                   QAccessible::StaticText},
             Named{progress->findChild<QLabel*>(progressnames::kWithLabel), "with",
                   QAccessible::StaticText},
             Named{progress->findChild<QLabel*>(progressnames::kReadingLabel),
                   "Reading directory information ...", QAccessible::StaticText},
             Named{progress->findChild<QProgressBar*>(progressnames::kBar), "Progress",
                   QAccessible::ProgressBar},
             Named{progress->findChild<QPushButton*>(progressnames::kPauseButton), "Pause",
                   QAccessible::Button},
         }) {
      check(named);
    }
    auto* label2 = progress->findChild<QLabel*>(progressnames::kPath1Label);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(label2)->text(QAccessible::Name), pair);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(label2)->text(QAccessible::Description),
              "Directory of the first tree");
  };
  Start();
  // Without these two, a run that never met either condition would pass with nothing checked
  // inside it.
  EXPECT_TRUE(reading);
  EXPECT_TRUE(checked);

  // Each box carries its count as its description, and its count label is related to it.
  QAccessibleInterface* box = QAccessible::queryAccessibleInterface(Box(2));
  // One f.txt is missing from B in each of d1 to d6, which makes 6.
  EXPECT_EQ(box->text(QAccessible::Description), "6 errors");
  const auto labels = box->relations(QAccessible::Label);
  // The count labels are indexed from 0, so box 2 belongs to entry 1. Any one of the related
  // labels may be the match.
  bool byCount = false;
  for (const auto& [label, relation] : labels)
    byCount = byCount || label->object() == Find<QLabel>(names::kCountLabels[1]);
  EXPECT_TRUE(byCount);
  // Both trees hold the same six directories, so the first box stays empty and says "none" rather
  // than a count of 0.
  EXPECT_EQ(QAccessible::queryAccessibleInterface(Box(1))->text(QAccessible::Description), "none");
}
