// The names that the main window's controls and the progress window give assistive
// technology.
#include "MainWindowFixture.h"

TEST_F(MainWindowTest, WindowsNameTheirPartsForAssistiveTechnology) {
  SixMissingFiles trees;
  Open();
  struct Named {
    QWidget* Widget;
    const char* Name;
    QAccessible::Role Role;
  };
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
           Named{Find<QWidget>("Text6"), "Directory #1", QAccessible::EditableText},
           Named{Find<QWidget>("Text7"), "Directory #2", QAccessible::EditableText},
           Named{Find<QWidget>("Panel1"), "Welcome", QAccessible::StaticText},
           Named{Find<QWidget>("Panel2"), "Idle", QAccessible::StaticText},
           Named{Button(2), "Select Directories", QAccessible::Button},
       }) {
    check(named);
  }
  EXPECT_TRUE(QAccessible::queryAccessibleInterface(Box(1))->state().readOnly);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(Find<QWidget>("Panel1"))
                ->text(QAccessible::Description),
            "Status message");
  EXPECT_EQ(QAccessible::queryAccessibleInterface(Find<QWidget>("Panel2"))
                ->text(QAccessible::Description),
            "Run state");

  Select(trees.A(), trees.B());
  bool checked = false;
  window->OnYield = [&](int64_t) {
    if (checked || S().FileMissingCount < 1) return;
    checked = true;
    frmProgress* progress = Progress();
    progress->Tick();
    const QString pair = progress->findChild<QLabel*>("Label2")->text();
    for (const Named& named : {
             Named{progress->findChild<QLabel*>("Label1"), "Comparing", QAccessible::StaticText},
             Named{progress->findChild<QLabel*>("Label3"), "with", QAccessible::StaticText},
             Named{progress->findChild<QLabel*>("Label5"), "Reading directory information ...",
                   QAccessible::StaticText},
             Named{progress->findChild<QProgressBar*>("Status"), "Progress",
                   QAccessible::ProgressBar},
             Named{progress->findChild<QPushButton*>("Command1"), "Pause", QAccessible::Button},
         }) {
      check(named);
    }
    auto* label2 = progress->findChild<QLabel*>("Label2");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(label2)->text(QAccessible::Name), pair);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(label2)->text(QAccessible::Description),
              "Directory of the first tree");
  };
  Start();
  EXPECT_TRUE(checked);
}
