// The main window as the README shows it: two example trees chosen, one run finished. Used by
// scripts/screenshot on a virtual X server. Arguments: the two trees and a marker path; the
// program creates the marker once the results are on screen, and closes its window when
// "<marker>.done" appears.
#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "FileSystem.h"
#include "frmMain.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s tree1 tree2 marker\n", argv[0]);
    return 2;
  }
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/pictures/app.svg")));
  std::unique_ptr<vantrel::FileSystem> fileSystem = vantrel::MakeDiskFileSystem(1);
  frmMain window(*fileSystem);
  const QString failed = window.Load();
  if (!failed.isEmpty()) {
    std::fprintf(stderr, "%s\n", qPrintable(failed));
    return 1;
  }
  window.ChooseDirectories(argv[1], argv[2]);
  window.show();

  const QString marker = QString::fromLocal8Bit(argv[3]);
  QTimer::singleShot(500, &window, [&] {
    window.StartResume();
    QTimer::singleShot(700, &window, [&] {
      QFile(marker).open(QIODevice::WriteOnly);
      auto* waiting = new QTimer(&window);
      QObject::connect(waiting, &QTimer::timeout, &window, [&] {
        if (QFile::exists(marker + QStringLiteral(".done"))) window.close();
      });
      waiting->start(100);
    });
  });
  return QApplication::exec();
}
