// The desktop program: one main window over the real file system.
#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <memory>

#include "FileSystem.h"
#include "PrefetchingFileSystem.h"
#include "frmMain.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Vantrel"));
  QApplication::setOrganizationName(QStringLiteral("Vantrel"));
  QApplication::setDesktopFileName(QStringLiteral("vantrel"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/pictures/app.svg")));

  // With more than one core, directories are read ahead of the run on a few threads; the run
  // itself stays on this one.
  vantrel::PosixFileSystem disk;
  std::unique_ptr<vantrel::PrefetchingFileSystem> ahead;
  if (vantrel::DefaultJobs() > 1) {
    ahead = std::make_unique<vantrel::PrefetchingFileSystem>(disk, vantrel::DefaultJobs());
  }
  frmMain window(ahead ? static_cast<vantrel::FileSystem&>(*ahead) : disk);
  const QString failed = window.Load();
  if (!failed.isEmpty()) {
    QMessageBox::critical(nullptr, QStringLiteral("Vantrel "), failed);
    return 1;
  }
  window.show();
  return QApplication::exec();
}
