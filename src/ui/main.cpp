// The desktop program: one main window over the real file system.
#include <QApplication>
#include <QIcon>
#include <QMessageBox>

#include "FileSystem.h"
#include "frmMain.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Vantrel"));
  QApplication::setOrganizationName(QStringLiteral("Vantrel"));
  QApplication::setDesktopFileName(QStringLiteral("vantrel"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/pictures/app.svg")));

  vantrel::PosixFileSystem fileSystem;
  frmMain window(fileSystem);
  const QString failed = window.Load();
  if (!failed.isEmpty()) {
    QMessageBox::critical(nullptr, QStringLiteral("Vantrel "), failed);
    return 1;
  }
  window.show();
  return QApplication::exec();
}
