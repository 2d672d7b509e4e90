// The desktop program: one main window over the real file system.
#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <memory>

#include "FileSystem.h"
#include "frmMain.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Vantrel"));
  QApplication::setOrganizationName(QStringLiteral("Vantrel"));
  QApplication::setDesktopFileName(QStringLiteral("vantrel"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/pictures/app.svg")));

  // With more than one core, directories are read ahead of the run on a few threads; the run
  // itself stays on this one.
  std::unique_ptr<vantrel::FileSystem> disk = vantrel::MakeDiskFileSystem(vantrel::DefaultJobs());
  frmMain window(*disk);
  const QString failed = window.Load();
  if (!failed.isEmpty()) {
    QMessageBox::critical(nullptr, QStringLiteral("Vantrel "), failed);
    return 1;
  }
  window.show();
  return QApplication::exec();
}
