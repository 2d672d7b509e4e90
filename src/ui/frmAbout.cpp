#include "frmAbout.h"

#include <QFont>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "DialogPlacement.h"
#include "Fonts.h"
#include "frmContact.h"

namespace {

const QString kAppTitle = QStringLiteral("Vantrel");
const QString kLicence =
    QStringLiteral("Copyright (c) 2026 The Vantrel developers. MIT License.");

QLabel* AddLabel(QWidget* parent, const char* name, const QString& text, const QFont& font,
                 const QRect& where) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QLatin1String(name));
  label->setFont(font);
  label->setGeometry(where);
  return label;
}

}  // namespace

QString frmAbout::DescriptionText() {
  const QString crlf2 = QStringLiteral("\r\n\r\n");
  return QStringLiteral(
             "This is a simple utility that compares two directories and display the errors. "
             "There are three types of errors in this utility. ") +
         crlf2 +
         QStringLiteral(
             "1-   Directory missing error :   If one directory contains a particular         "
             "directory and other directory do not.") +
         crlf2 +
         QStringLiteral(
             " 2-   File missing error :   If one directory contains a particular file and "
             "other directory do not.") +
         crlf2 +
         QStringLiteral(
             "3-   File size error :   If both directories contain a particular file but the "
             "file sizes do not match.") +
         crlf2 + QStringLiteral("These errors are displayed in their assigned boxes.") + crlf2 +
         QStringLiteral(
             "You don't have to do much to compare two directories with this utility. Just "
             "select the directories you want to compare by pressing \" Select Directories \" "
             "button on toolbar. Then press the \" Start \" button and the directories are "
             "analyzed for errors. At the end if you want to save the reported errors in a "
             "file simply press \" Save \" button on the toolbar.");
}

frmAbout::frmAbout(QWidget* mainWindow) : QDialog(mainWindow), mainWindow_(mainWindow) {
  setObjectName(QStringLiteral("frmAbout"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setModal(true);
  setFixedSize(TwipsToPixels(6390), TwipsToPixels(3735));
  setFont(vantrel::SerifFont(8.25));

  const QIcon icon = mainWindow != nullptr ? mainWindow->windowIcon() : QIcon();
  auto* picIcon = new QLabel(this);
  picIcon->setObjectName(QStringLiteral("picIcon"));
  picIcon->setGeometry(TwipsRect(240, 240, 540, 540));
  picIcon->setAlignment(Qt::AlignCenter);
  picIcon->setPixmap(icon.pixmap(QSize(32, 32)));
  picIcon->setAccessibleName(QStringLiteral("%1 icon").arg(kAppTitle));

  auto* lblTitle = AddLabel(this, "lblTitle", QString(), vantrel::SerifFont(14.25, true),
                            TwipsRect(1200, 120, 3885, 480));
  QPalette black = lblTitle->palette();
  black.setColor(QPalette::WindowText, Qt::black);
  lblTitle->setPalette(black);
  auto* lblVersion = AddLabel(this, "lblVersion", QString(), vantrel::SerifFont(9.75),
                              TwipsRect(1320, 600, 3885, 345));
  AddLabel(this, "lblAuthor", QStringLiteral("Author    Tamsel"), vantrel::SerifFont(12),
           TwipsRect(1320, 960, 3975, 375));

  // The licence, in the gap between the description and the buttons.
  auto* lblLicence = AddLabel(this, "lblLicence", kLicence, vantrel::SansSerifFont(8.25),
                              TwipsRect(120, 3015, 6135, 225));
  lblLicence->setAlignment(Qt::AlignCenter);

  auto* Frame1 = new QGroupBox(QStringLiteral("Description"), this);
  Frame1->setObjectName(QStringLiteral("Frame1"));
  Frame1->setFont(vantrel::SerifFont(12));
  Frame1->setGeometry(TwipsRect(120, 1320, 6135, 1695));
  auto* Text1 = new QPlainTextEdit(Frame1);
  Text1->setObjectName(QStringLiteral("Text1"));
  Text1->setFont(vantrel::SerifFont(9.75));
  Text1->setGeometry(TwipsRect(120, 360, 5895, 1215));
  Text1->setReadOnly(true);
  Text1->setTabChangesFocus(true);
  Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Text1->setAccessibleName(QStringLiteral("Description"));

  auto* cmdOK = new QPushButton(QStringLiteral("OK"), this);
  cmdOK->setObjectName(QStringLiteral("cmdOK"));
  cmdOK->setFont(vantrel::SansSerifFont(8.25));
  cmdOK->setGeometry(TwipsRect(1440, 3240, 1260, 345));
  cmdOK->setDefault(true);  // Esc closes the dialog too, as reject()
  connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);

  auto* Command1 = new QPushButton(QStringLiteral("CONTACT INFO"), this);
  Command1->setObjectName(QStringLiteral("Command1"));
  Command1->setFont(vantrel::SansSerifFont(8.25));
  Command1->setGeometry(TwipsRect(3360, 3240, 1620, 345));
  connect(Command1, &QPushButton::clicked, this, &frmAbout::Command1_Click);

  setTabOrder(Text1, cmdOK);
  setTabOrder(cmdOK, Command1);
  cmdOK->setFocus();

  // Load.
  setWindowTitle(QStringLiteral("About ") + kAppTitle);
  lblVersion->setText(QStringLiteral("Version   ") + QStringLiteral(VANTREL_VERSION));
  lblTitle->setText(kAppTitle);
  CentreOverMainWindow(this, mainWindow);
  if (mainWindow != nullptr) {
    const QColor background = mainWindow->palette().color(QPalette::Window);
    QPalette own = palette();
    own.setColor(QPalette::Window, background);
    setPalette(own);
    QPalette text = Text1->palette();
    text.setColor(QPalette::Base, background);
    Text1->setPalette(text);
  }
  setWindowIcon(icon);
  Text1->setPlainText(DescriptionText());
}

void frmAbout::Command1_Click() {
  // The About dialog goes first and does not come back; the Contact dialog belongs to the
  // main window.
  accept();
  frmContact contact(mainWindow_);
  contact.exec();
}
