// The About dialog: its texts, the description character for character, the keys that close
// it, the hand-over to the Contact dialog, and its place over the main window.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "ModalAnswers.h"
#include "ObjectNames.h"
#include "frmAbout.h"
#include "frmContact.h"

// Tests the About dialog from the outside: the fixture shows a main window, each test builds
// frmAbout over it, and controls are looked up by object name. Tests of texts and sizes only
// construct the dialog, while those of keys, tab order and placement show it first, because focus
// and frame geometry need a live window. The hand-over to Contact runs exec(), so its steps are
// queued in ModalAnswers beforehand and act from inside the modal loops. Printing QString as text
// makes a failed comparison readable.
static void PrintTo(const QString& text, std::ostream* out) {
  *out << text.toStdString();
}

namespace {

namespace aboutnames = objectnames::about;
namespace contactnames = objectnames::contact;

using vantrel::test::ModalAnswers;

// The description word for word, one paragraph a line.
const QStringList kParagraphs = {
    "This is a simple utility that compares two directories and display the errors. There are "
    "three types of errors in this utility. ",
    "1-   Directory missing error :   If one directory contains a particular         directory "
    "and other directory do not.",
    " 2-   File missing error :   If one directory contains a particular file and other "
    "directory do not.",
    "3-   File size error :   If both directories contain a particular file but the file sizes "
    "do not match.",
    "These errors are displayed in their assigned boxes.",
    "You don't have to do much to compare two directories with this utility. Just select the "
    "directories you want to compare by pressing \" Select Directories \" button on toolbar. "
    "Then press the \" Start \" button and the directories are analyzed for errors. At the end "
    "if you want to save the reported errors in a file simply press \" Save \" button on the "
    "toolbar.",
};

// GoogleTest builds a new fixture for each test, so a test may move or recolour the main window
// without affecting the next one.
class frmAboutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The centring test looks for this background and the plain red icon in the dialog, so the
    // values here and there must change together.
    QPalette palette = main_.palette();
    palette.setColor(QPalette::Window, QColor(210, 220, 190));
    main_.setPalette(palette);
    QPixmap red(32, 32);
    red.fill(Qt::red);
    main_.setWindowIcon(QIcon(red));
    main_.setGeometry(120, 90, 520, 600);
    main_.show();
    // A fatal failure in SetUp keeps the test body from running, so no test measures a window that
    // never appeared.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main_));
  }

  // Searches the whole tree of children, not just the direct ones, and gives null unless one has
  // both the name and the type T. Asking for QWidget accepts a control of any widget class.
  template <typename T>
  static T* Child(QWidget& parent, const char* name) {
    return parent.findChild<T*>(QLatin1String(name));
  }

  // Outlives the dialogs, which are locals of the test bodies. Each takes itself off this parent's
  // list of children when destroyed, so the parent does not delete it a second time.
  QWidget main_;
};

TEST_F(frmAboutTest, ShowsItsTitleVersionAuthorAndButtons) {
  frmAbout about(&main_);
  EXPECT_EQ(about.windowTitle(), "About Vantrel");
  EXPECT_EQ(Child<QLabel>(about, aboutnames::kTitle)->text(), "Vantrel");
  // The runs of spaces are part of the text: three after "Version", four after "Author".
  EXPECT_EQ(Child<QLabel>(about, aboutnames::kVersion)->text(), "Version   1.0.0");
  EXPECT_EQ(Child<QLabel>(about, aboutnames::kAuthor)->text(), "Author    Tamsel");
  EXPECT_EQ(Child<QGroupBox>(about, aboutnames::kDescriptionFrame)->title(), "Description");
  EXPECT_EQ(Child<QPushButton>(about, aboutnames::kContactButton)->text(), "CONTACT INFO");
  EXPECT_EQ(about.size(), QSize(426, 249));
}

TEST_F(frmAboutTest, NamesTheLicenceInOneLineThatFitsBetweenTheDescriptionAndTheButtons) {
  frmAbout about(&main_);
  auto* licence = Child<QLabel>(about, aboutnames::kLicence);
  ASSERT_NE(licence, nullptr);
  EXPECT_EQ(licence->text(), "Copyright (c) 2026 The Vantrel developers. MIT License.");
  // The size hint is the width the text needs on one line, so a hint no wider than the label means
  // nothing is cut off.
  EXPECT_LE(licence->sizeHint().width(), licence->width());
  // Geometry is relative to the parent, so these comparisons suit controls that share one.
  // QRect::bottom() is top + height - 1, the last row inside the rectangle.
  EXPECT_LE(licence->geometry().bottom(),
            Child<QPushButton>(about, aboutnames::kOK)->geometry().top());
  EXPECT_GE(licence->geometry().top(),
            Child<QGroupBox>(about, aboutnames::kDescriptionFrame)->geometry().bottom());
}

TEST_F(frmAboutTest, DescriptionIsTheFixedTextCharacterForCharacter) {
  // The fixed text separates paragraphs with CR LF pairs, but QPlainTextEdit gives its text back
  // with bare "\n", hence the different separator in the split below.
  EXPECT_EQ(frmAbout::DescriptionText(), kParagraphs.join("\r\n\r\n"));

  frmAbout about(&main_);
  auto* text = Child<QPlainTextEdit>(about, aboutnames::kDescription);
  EXPECT_TRUE(text->isReadOnly());
  EXPECT_EQ(text->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  // The box shows six paragraphs, one empty line between each two.
  const QStringList shown = text->toPlainText().split("\n\n");
  // Fatal, because elements 4 and 5 are indexed below.
  ASSERT_EQ(shown.size(), 6);
  EXPECT_EQ(shown, kParagraphs);
  EXPECT_TRUE(shown[4].endsWith("boxes."));
  // The quotes and the spaces inside them are checked too: for "Start" the text must contain a
  // space, then " Start " in quotes, then the word button.
  for (const char* button : {"Select Directories", "Start", "Save"}) {
    EXPECT_TRUE(shown[5].contains(QStringLiteral(" \" %1 \" button").arg(button))) << button;
  }
}

TEST_F(frmAboutTest, OkEnterAndEscCloseIt) {
  // Each entry is one way to leave the dialog. The key presses go to whatever has the focus; the
  // third entry first moves it to the description, so Enter has to close the dialog from inside
  // the text box as well.
  const std::function<void(frmAbout&)> ways[] = {
      [](frmAbout& d) { Child<QPushButton>(d, aboutnames::kOK)->click(); },
      [](frmAbout&) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); },
      [](frmAbout& d) {
        Child<QPlainTextEdit>(d, aboutnames::kDescription)->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
      },
      [](frmAbout&) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); },
  };
  for (const auto& leave : ways) {
    // A new dialog for each way, as the one before has been closed.
    frmAbout about(&main_);
    about.show();
    // QApplication::focusWidget() is null while no window of the application is active, and the
    // key presses need it.
    QApplication::setActiveWindow(&about);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&about));
    EXPECT_EQ(QApplication::focusWidget(), Child<QPushButton>(about, aboutnames::kOK));
    leave(about);
    EXPECT_FALSE(about.isVisible());
  }
}

TEST_F(frmAboutTest, ContactInfoClosesAboutAndOpensContactOwnedByTheMainWindow) {
  frmAbout about(&main_);
  // Becomes null by itself when the dialog is destroyed, which tells a deleted dialog from a
  // merely hidden one. It is also null if the second step never ran; the check of owner rules that
  // out.
  QPointer<frmContact> seen;
  bool aboutHidden = false;
  QWidgetList openDialogs;
  QWidget* owner = nullptr;
  ModalAnswers answers;
  // Both steps are queued before exec(), which does not return until About is closed. The first
  // acts on About, the second on the dialog that its click brings up.
  answers.Then([&](QWidget*) { Child<QPushButton>(about, aboutnames::kContactButton)->click(); });
  answers.Then([&](QWidget* modal) {
    auto* contact = qobject_cast<frmContact*>(modal);
    // A fatal assertion leaves only this lambda. The owner then stays null, and the check after
    // exec() ends the test.
    ASSERT_NE(contact, nullptr) << "the Contact dialog opens";
    seen = contact;
    owner = contact->parentWidget();
    aboutHidden = !about.isVisible();
    // Counted while Contact is still open: an About left visible would make two.
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (window->isVisible() && window != &main_) openDialogs << window;
    }
    contact->findChild<QPushButton*>(contactnames::kOK)->click();
    // Should About still be open, it is closed here so that the test fails instead of waiting.
    QTimer::singleShot(20, &about, [&about] { about.reject(); });
  });
  about.exec();

  vantrel::test::ExpectAllAnswered(answers);
  ASSERT_NE(owner, nullptr);
  EXPECT_TRUE(aboutHidden) << "About is closed before Contact opens";
  EXPECT_EQ(openDialogs.size(), 1) << "only the Contact dialog is open";
  EXPECT_EQ(owner, &main_);
  EXPECT_TRUE(seen.isNull()) << "the Contact dialog is gone once closed";
  EXPECT_FALSE(about.isVisible()) << "About does not come back";
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(frmAboutTest, CentresOverTheMovedMainWindowWithItsIconAndColour) {
  // The second rectangle has odd sizes, so its centre falls between pixels.
  for (const QRect& where : {QRect(60, 40, 700, 640), QRect(401, 233, 615, 505)}) {
    main_.setGeometry(where);
    // Lets the move and resize be handled before the dialog takes its place from them.
    QCoreApplication::processEvents();
    frmAbout about(&main_);
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    // QRectF keeps the half pixels that QRect::center() would round away. Leaving frames aside, x
    // = 401 and width 615 put the centre at 708.5; a dialog 426 wide would need its left edge at
    // 495.5, so a whole pixel is half a pixel off, within the tolerance of 1.
    const QPointF offset =
        QRectF(about.frameGeometry()).center() - QRectF(main_.frameGeometry()).center();
    EXPECT_LE(qAbs(offset.x()), 1.0) << where.x();
    EXPECT_LE(qAbs(offset.y()), 1.0) << where.y();
    EXPECT_EQ(about.windowIcon().pixmap(16).toImage().pixelColor(8, 8), QColor(Qt::red));
    EXPECT_EQ(about.palette().color(QPalette::Window), QColor(210, 220, 190));
    // Base is the colour a text box paints behind its text, a separate role from Window.
    EXPECT_EQ(
        Child<QPlainTextEdit>(about, aboutnames::kDescription)->palette().color(QPalette::Base),
        QColor(210, 220, 190));
    const QImage picture = Child<QLabel>(about, aboutnames::kIcon)->pixmap().toImage();
    EXPECT_EQ(picture.pixelColor(picture.width() / 2, picture.height() / 2), QColor(Qt::red))
        << "the picture is the main window's icon";
  }
}

TEST_F(frmAboutTest, EveryControlHasASpokenNameAndTheTabOrderReads) {
  frmAbout about(&main_);
  struct Expected {
    const char* Name;
    QString Spoken;
    QAccessible::Role Role;
  };
  // The frame and the text box are both spoken as "Description"; only their roles tell them apart.
  const Expected controls[] = {
      {aboutnames::kIcon, "Vantrel icon", QAccessible::Graphic},
      {aboutnames::kTitle, "Vantrel", QAccessible::StaticText},
      {aboutnames::kVersion, "Version   1.0.0", QAccessible::StaticText},
      {aboutnames::kAuthor, "Author    Tamsel", QAccessible::StaticText},
      {aboutnames::kDescriptionFrame, "Description", QAccessible::Grouping},
      {aboutnames::kDescription, "Description", QAccessible::EditableText},
      {aboutnames::kOK, "OK", QAccessible::Button},
      {aboutnames::kContactButton, "CONTACT INFO", QAccessible::Button},
  };
  for (const Expected& control : controls) {
    auto* widget = Child<QWidget>(about, control.Name);
    ASSERT_NE(widget, nullptr) << control.Name;
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    EXPECT_EQ(face->text(QAccessible::Name), control.Spoken) << control.Name;
    EXPECT_EQ(face->role(), control.Role) << control.Name;
    EXPECT_FALSE(face->state().disabled) << control.Name;
  }
  EXPECT_TRUE(QAccessible::queryAccessibleInterface(Child<QWidget>(about, aboutnames::kDescription))
                  ->state()
                  .readOnly);

  about.show();
  QApplication::setActiveWindow(&about);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&about));
  QStringList order;
  // Four steps for three stops: the name is noted before Tab is pressed, so the first is the
  // initial focus and the fourth shows the order wrapping round to OK.
  for (int i = 0; i < 4; ++i) {
    order << QApplication::focusWidget()->objectName();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  // The description box takes Tab itself only when it can be edited; read-only it passes it on.
  EXPECT_EQ(order, QStringList({aboutnames::kOK, aboutnames::kContactButton,
                                aboutnames::kDescription, aboutnames::kOK}));
}

}  // namespace
