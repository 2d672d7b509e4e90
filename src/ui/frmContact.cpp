/*
 * Builds the whole Contact dialog in its constructor: a picture, an invitation, a selectable
 * address and an OK button, laid out at fixed twips positions without a layout. The dialog owns
 * them as their Qt parent, so nothing is deleted here.
 */
#include "frmContact.h"

#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

#include "DialogPlacement.h"
#include "Fonts.h"
#include "ObjectNames.h"
#include "WindowRules.h"

namespace names = objectnames::contact;

QString frmContact::ContactAddress() {
  return QStringLiteral("vantrel@example.org");
}

frmContact::frmContact(QWidget* mainWindow) : QDialog(mainWindow) {
  setObjectName(QString::fromLatin1(names::kWindow));
  setWindowTitle(tr("Contact Info"));
  SetUpModalDialog(this, WindowFunctions::MoveAndClose);
  // At 15 twips to a pixel this is 352 by 133 pixels.
  setFixedSize(TwipsToPixels(5280), TwipsToPixels(1995));

  auto* picture = new QLabel(this);
  picture->setObjectName(QString::fromLatin1(names::kPicture));
  picture->setGeometry(TwipsRect(120, 120, 735, 735));
  picture->setAlignment(Qt::AlignCenter);
  picture->setPixmap(QIcon(QStringLiteral(":/pictures/envelopes.svg")).pixmap(QSize(48, 48)));
  picture->setAccessibleName(tr("Bundle of envelopes"));

  auto* invitation = new QLabel(
      tr("Please send your comments/suggestions on the email address given below."), this);
  invitation->setObjectName(QString::fromLatin1(names::kInvitation));
  invitation->setFont(vantrel::SerifFont(12, true));
  // Ends at 735 twips, 7 pixels above the address at 840; a longer translation has to wrap within
  // these 41 pixels.
  invitation->setGeometry(TwipsRect(960, 120, 4095, 615));
  invitation->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  invitation->setWordWrap(true);

  auto* address = new QLabel(ContactAddress(), this);
  address->setObjectName(QString::fromLatin1(names::kAddress));
  address->setFont(vantrel::SerifFont(12, true));
  address->setGeometry(TwipsRect(1440, 840, 2535, 375));
  // The address can be reached with Tab and copied from the keyboard.
  address->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  // Must follow the interaction flags, because setting those makes QLabel choose a click-only
  // focus policy, which Tab would skip.
  address->setFocusPolicy(Qt::StrongFocus);

  auto* okButton = new QPushButton(tr("OK"), this);
  okButton->setObjectName(QString::fromLatin1(names::kOK));
  okButton->setGeometry(TwipsRect(1920, 1440, 1575, 375));
  okButton->setDefault(true);  // Esc closes the dialog too, as reject()
  connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
  setTabOrder(address, okButton);
  // Otherwise the address, first in the tab order, would take the keyboard when the dialog opens.
  okButton->setFocus();

  // Load.
  CentreOverMainWindow(this, mainWindow);
  if (mainWindow != nullptr) setWindowIcon(mainWindow->windowIcon());
}
