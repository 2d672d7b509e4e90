#include "frmContact.h"

#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

#include "DialogPlacement.h"
#include "Fonts.h"

QString frmContact::ContactAddress() {
  return QStringLiteral("vantrel@example.org");
}

frmContact::frmContact(QWidget* mainWindow) : QDialog(mainWindow) {
  setObjectName(QStringLiteral("frmContact"));
  setWindowTitle(QStringLiteral("Contact Info"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setModal(true);
  setFixedSize(TwipsToPixels(5280), TwipsToPixels(1995));

  auto* Picture1 = new QLabel(this);
  Picture1->setObjectName(QStringLiteral("Picture1"));
  Picture1->setGeometry(TwipsRect(120, 120, 735, 735));
  Picture1->setAlignment(Qt::AlignCenter);
  Picture1->setPixmap(QIcon(QStringLiteral(":/pictures/envelopes.svg")).pixmap(QSize(48, 48)));
  Picture1->setAccessibleName(QStringLiteral("Bundle of envelopes"));

  auto* Label1 = new QLabel(
      QStringLiteral("Please send your comments/suggestions on the email address given below."),
      this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setFont(vantrel::SerifFont(12, true));
  Label1->setGeometry(TwipsRect(960, 120, 4095, 615));
  Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  Label1->setWordWrap(true);

  auto* Label2 = new QLabel(ContactAddress(), this);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->setFont(vantrel::SerifFont(12, true));
  Label2->setGeometry(TwipsRect(1440, 840, 2535, 375));
  // The address can be reached with Tab and copied from the keyboard.
  Label2->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  Label2->setFocusPolicy(Qt::StrongFocus);

  auto* Command1 = new QPushButton(QStringLiteral("OK"), this);
  Command1->setObjectName(QStringLiteral("Command1"));
  Command1->setGeometry(TwipsRect(1920, 1440, 1575, 375));
  Command1->setDefault(true);  // Esc closes the dialog too, as reject()
  connect(Command1, &QPushButton::clicked, this, &QDialog::accept);
  setTabOrder(Label2, Command1);
  Command1->setFocus();

  // Load.
  CentreOverMainWindow(this, mainWindow);
  if (mainWindow != nullptr) setWindowIcon(mainWindow->windowIcon());
}
