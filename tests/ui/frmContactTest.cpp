// The Contact dialog: its texts and address, the keys that close it, its place over the main
// window, and what a screen reader is told.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <functional>

#include "ObjectNames.h"
#include "frmContact.h"

// Tests the Contact dialog over a main window with a green icon, finding its controls by object
// name. Texts, sizes and the picture are read from a dialog that is only constructed; closing,
// placement and tab order need it shown, and the key presses need it active as well. The expected
// address comes from frmContact::ContactAddress(), so the label and the spoken name are held to
// one source.
static void PrintTo(const QString& text, std::ostream* out) {
  *out << text.toStdString();
}

namespace {

namespace contactnames = objectnames::contact;

// The palette is left alone here; the centring test sets its own after it has read the dialog's
// colour.
class frmContactTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QPixmap green(32, 32);
    green.fill(Qt::green);
    main_.setWindowIcon(QIcon(green));
    main_.setGeometry(200, 150, 600, 640);
    main_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main_));
  }

  // Gives null when no label has that name, at any depth below the dialog.
  static QLabel* Label(QWidget& dialog, const char* name) {
    return dialog.findChild<QLabel*>(QLatin1String(name));
  }

  // Must outlive the dialogs that the tests create with it as parent.
  QWidget main_;
};

TEST_F(frmContactTest, ShowsTheRequestAndAnAddressOfTheProjectsOwn) {
  frmContact contact(&main_);
  EXPECT_EQ(contact.windowTitle(), "Contact Info");
  EXPECT_EQ(Label(contact, contactnames::kInvitation)->text(),
            "Please send your comments/suggestions on the email address given below.");
  EXPECT_TRUE(Label(contact, contactnames::kInvitation)->wordWrap());
  const QString address = Label(contact, contactnames::kAddress)->text();
  EXPECT_EQ(address, frmContact::ContactAddress());
  // Anchored at both ends, so the label may hold only the address, without markup or words around
  // it.
  EXPECT_TRUE(QRegularExpression("^[a-z]+@example\\.org$").match(address).hasMatch())
      << address.toStdString();
  EXPECT_EQ(contact.size(), QSize(352, 133));

  // The whole address fits its label in the label's own font.
  QLabel* label = Label(contact, contactnames::kAddress);
  // Measures the text as drawn on one line, so an address that would be cut off fails here.
  EXPECT_LE(label->fontMetrics().horizontalAdvance(address), label->width());

  const QImage envelopes = Label(contact, contactnames::kPicture)->pixmap().toImage();
  // The size alone would also pass for an empty pixmap, so a pixel in the middle column, low in
  // the picture, must not be fully transparent.
  EXPECT_EQ(envelopes.size(), QSize(48, 48));
  EXPECT_GT(envelopes.pixelColor(24, 40).alpha(), 0) << "the picture is drawn";
}

TEST_F(frmContactTest, OkEnterAndEscCloseIt) {
  // The click goes to the OK button itself, the keys to whatever has the focus when the dialog
  // opens.
  const std::function<void(frmContact&)> ways[] = {
      [](frmContact& d) { d.findChild<QPushButton*>(contactnames::kOK)->click(); },
      [](frmContact&) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); },
      [](frmContact&) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); },
  };
  for (const auto& leave : ways) {
    // Built anew for each way, since leaving closes it.
    frmContact contact(&main_);
    contact.show();
    QApplication::setActiveWindow(&contact);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&contact));
    leave(contact);
    EXPECT_FALSE(contact.isVisible());
  }
}

TEST_F(frmContactTest, CentresOverTheMovedMainWindowAndTakesItsIcon) {
  // Read from a dialog without a parent before the main window is recoloured, so it cannot come
  // from that window. The temporary dialog is gone after this statement; the colour is a copy.
  const QColor ownBackground = frmContact(nullptr).palette().color(QPalette::Window);
  QPalette palette = main_.palette();
  palette.setColor(QPalette::Window, QColor(10, 20, 30));
  main_.setPalette(palette);
  for (const QRect& where : {QRect(30, 20, 640, 700), QRect(517, 301, 611, 487)}) {
    main_.setGeometry(where);
    QCoreApplication::processEvents();
    frmContact contact(&main_);
    contact.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&contact));
    // Half pixels are kept. Without frames, x = 517 and width 611 put the centre at 822.5; a
    // dialog 352 wide would start at 646.5, so the nearest whole pixel is 0.5 off and passes the
    // limit of 1.
    const QPointF offset =
        QRectF(contact.frameGeometry()).center() - QRectF(main_.frameGeometry()).center();
    EXPECT_LE(qAbs(offset.x()), 1.0) << where.x();
    EXPECT_LE(qAbs(offset.y()), 1.0) << where.y();
    EXPECT_EQ(contact.windowIcon().pixmap(16).toImage().pixelColor(8, 8), QColor(Qt::green));
    EXPECT_EQ(contact.palette().color(QPalette::Window), ownBackground)
        << "its background is not the main window's";
  }
}

TEST_F(frmContactTest, EveryControlHasASpokenNameAndTheTabOrderReads) {
  frmContact contact(&main_);
  struct Expected {
    const char* Name;
    QString Spoken;
    QAccessible::Role Role;
  };
  // The picture shows no text, so its spoken name has to be given separately; the labels and the
  // button are spoken as they read.
  const Expected controls[] = {
      {contactnames::kPicture, "Bundle of envelopes", QAccessible::Graphic},
      {contactnames::kInvitation,
       "Please send your comments/suggestions on the email address given below.",
       QAccessible::StaticText},
      {contactnames::kAddress, frmContact::ContactAddress(), QAccessible::StaticText},
      {contactnames::kOK, "OK", QAccessible::Button},
  };
  for (const Expected& control : controls) {
    // Looked up as a plain QWidget because the table mixes labels and a button.
    auto* widget = contact.findChild<QWidget*>(QLatin1String(control.Name));
    ASSERT_NE(widget, nullptr) << control.Name;
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    EXPECT_EQ(face->text(QAccessible::Name), control.Spoken) << control.Name;
    EXPECT_EQ(face->role(), control.Role) << control.Name;
    EXPECT_FALSE(face->state().disabled) << control.Name;
  }

  contact.show();
  QApplication::setActiveWindow(&contact);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&contact));
  QStringList order;
  // One step more than there are stops, to show that Tab comes back to OK. Each name is noted
  // before the key is pressed.
  for (int i = 0; i < 3; ++i) {
    order << QApplication::focusWidget()->objectName();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  // OK has the focus first; the address can be reached to be copied.
  EXPECT_EQ(order, QStringList({contactnames::kOK, contactnames::kAddress, contactnames::kOK}));
}

}  // namespace
