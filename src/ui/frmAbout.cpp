/*
 * Builds a fixed-size modal dialog from labels, a framed text box and two buttons, each placed by
 * hand in twips rather than by a layout. The constructor creates the controls first and then fills
 * in the texts, the position, the icon and the colours, the last two borrowed from the main window
 * if there is one. The main window pointer is kept because the second button closes this dialog
 * and opens the next one with the main window as its parent.
 */
#include "frmAbout.h"

#include <QCoreApplication>
#include <QFont>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "DialogPlacement.h"
#include "Fonts.h"
#include "ObjectNames.h"
#include "WindowRules.h"
#include "frmContact.h"

namespace names = objectnames::about;

namespace {

const QString kAppTitle = QStringLiteral("Vantrel");
const QString kLicence = QCoreApplication::translate(
    "frmAbout", "Copyright (c) 2026 The Vantrel developers. MIT License.");

// The parent owns the label, and where is in pixels relative to that parent, as TwipsRect returns
// it.
QLabel* AddLabel(QWidget* parent, const char* name, const QString& text, const QFont& font,
                 const QRect& where) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QLatin1String(name));
  label->setFont(font);
  label->setGeometry(where);
  return label;
}

QPushButton* AddButton(QWidget* parent, const char* name, const QString& caption,
                       const QRect& where) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setFont(vantrel::SansSerifFont(8.25));
  button->setGeometry(where);
  return button;
}

// The description box in its frame: read-only, its scroll bar always shown, and Tab leaves it.
QPlainTextEdit* AddDescription(QWidget* dialog) {
  auto* frame = new QGroupBox(frmAbout::tr("Description"), dialog);
  frame->setObjectName(QString::fromLatin1(names::kDescriptionFrame));
  frame->setFont(vantrel::SerifFont(12));
  // The frame ends at 1320 + 1695 = 3015 twips, where the licence label starts, and that label
  // ends at 3240, where the buttons start. Changing the height here means moving those as well.
  frame->setGeometry(TwipsRect(120, 1320, 6135, 1695));
  auto* description = new QPlainTextEdit(frame);
  description->setObjectName(QString::fromLatin1(names::kDescription));
  description->setFont(vantrel::SerifFont(9.75));
  // Relative to the frame, not the dialog: 8 pixels from its left edge and 393 wide in a frame of
  // 409, which leaves 8 on the right too.
  description->setGeometry(TwipsRect(120, 360, 5895, 1215));
  description->setReadOnly(true);
  description->setTabChangesFocus(true);
  description->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  description->setAccessibleName(frmAbout::tr("Description"));
  return description;
}

// The dialog and its description box take the main window's background colour.
void TakeBackground(QWidget* dialog, QPlainTextEdit* description, const QWidget& mainWindow) {
  // The dialog paints its background with the Window role but a text box uses Base, so the one
  // colour goes into two different roles. Working on copies of the palettes keeps their other
  // colours.
  const QColor background = mainWindow.palette().color(QPalette::Window);
  QPalette own = dialog->palette();
  own.setColor(QPalette::Window, background);
  dialog->setPalette(own);
  QPalette text = description->palette();
  text.setColor(QPalette::Base, background);
  description->setPalette(text);
}

}  // namespace

// The line breaks stay outside the tr() calls, so a translation cannot alter the paragraph
// structure. Each pair of CR LF leaves an empty line between two paragraphs.
QString frmAbout::DescriptionText() {
  const QString crlf2 = QStringLiteral("\r\n\r\n");
  return tr("This is a simple utility that compares two directories and display the errors. "
            "There are three types of errors in this utility. ") +
         crlf2 +
         tr("1-   Directory missing error :   If one directory contains a particular         "
            "directory and other directory do not.") +
         crlf2 +
         tr(" 2-   File missing error :   If one directory contains a particular file and "
            "other directory do not.") +
         crlf2 +
         tr("3-   File size error :   If both directories contain a particular file but the "
            "file sizes do not match.") +
         crlf2 + tr("These errors are displayed in their assigned boxes.") + crlf2 +
         tr("You don't have to do much to compare two directories with this utility. Just "
            "select the directories you want to compare by pressing \" Select Directories \" "
            "button on toolbar. Then press the \" Start \" button and the directories are "
            "analyzed for errors. At the end if you want to save the reported errors in a "
            "file simply press \" Save \" button on the toolbar.");
}

frmAbout::frmAbout(QWidget* mainWindow) : QDialog(mainWindow), mainWindow_(mainWindow) {
  setObjectName(QString::fromLatin1(names::kWindow));
  SetUpModalDialog(this, WindowFunctions::MoveAndClose);
  // 426 by 249 pixels. With no layout to move the controls, a resizable window would only uncover
  // empty space or cut them off.
  setFixedSize(TwipsToPixels(6390), TwipsToPixels(3735));
  setFont(vantrel::SerifFont(8.25));

  // Without a main window the icon is null, its pixmap is empty and the picture label stays blank.
  const QIcon icon = mainWindow != nullptr ? mainWindow->windowIcon() : QIcon();
  auto* picture = new QLabel(this);
  picture->setObjectName(QString::fromLatin1(names::kIcon));
  picture->setGeometry(TwipsRect(240, 240, 540, 540));
  picture->setAlignment(Qt::AlignCenter);
  picture->setPixmap(icon.pixmap(QSize(32, 32)));
  picture->setAccessibleName(tr("%1 icon").arg(kAppTitle));

  auto* title = AddLabel(this, names::kTitle, QString(), vantrel::SerifFont(14.25, true),
                         TwipsRect(1200, 120, 3885, 480));
  // Set on the label itself, so the title stays black when TakeBackground later changes the
  // dialog's palette, which child widgets inherit from.
  QPalette black = title->palette();
  black.setColor(QPalette::WindowText, Qt::black);
  title->setPalette(black);
  auto* version = AddLabel(this, names::kVersion, QString(), vantrel::SerifFont(9.75),
                           TwipsRect(1320, 600, 3885, 345));
  AddLabel(this, names::kAuthor, tr("Author    Tamsel"), vantrel::SerifFont(12),
           TwipsRect(1320, 960, 3975, 375));

  // The licence, in the gap between the description and the buttons.
  auto* licence = AddLabel(this, names::kLicence, kLicence, vantrel::SansSerifFont(8.25),
                           TwipsRect(120, 3015, 6135, 225));
  licence->setAlignment(Qt::AlignCenter);

  QPlainTextEdit* description = AddDescription(this);

  QPushButton* okButton = AddButton(this, names::kOK, tr("OK"), TwipsRect(1440, 3240, 1260, 345));
  // Push buttons in a dialog are auto-default, so Enter presses CONTACT INFO while that button has
  // the focus.
  okButton->setDefault(true);  // Esc closes the dialog too, as reject()
  connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
  QPushButton* contactButton =
      AddButton(this, names::kContactButton, tr("CONTACT INFO"), TwipsRect(3360, 3240, 1620, 345));
  connect(contactButton, &QPushButton::clicked, this, &frmAbout::ContactInfoClicked);

  setTabOrder(description, okButton);
  setTabOrder(okButton, contactButton);
  // Otherwise the description, first in the tab order, would take the focus on opening.
  okButton->setFocus();

  // Load.
  setWindowTitle(tr("About ") + kAppTitle);
  version->setText(tr("Version   ") + QStringLiteral(VANTREL_VERSION));
  title->setText(kAppTitle);
  CentreOverMainWindow(this, mainWindow);
  // TakeBackground needs a real window to read the colour from; without one the dialog keeps its
  // default colours.
  if (mainWindow != nullptr) TakeBackground(this, description, *mainWindow);
  setWindowIcon(icon);
  description->setPlainText(DescriptionText());
}

void frmAbout::ContactInfoClicked() {
  // The About dialog goes first and does not come back; the Contact dialog belongs to the
  // main window.
  accept();
  // accept() only hides the dialog and marks its event loop to end. If it was opened with exec(),
  // that call returns only after this function does, hence after the Contact dialog has closed.
  // This object must still exist here, since mainWindow_ is read after accept().
  frmContact contact(mainWindow_);
  contact.exec();
}
