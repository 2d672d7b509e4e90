// The windows as the README shows them, for scripts/screenshot on a virtual X server.
//   screenshot_session TREE1 TREE2 MARKER          the main window after one run
//   screenshot_session TREE1 TREE2 MARKER select   the selection dialog at the last pair
// The program creates MARKER once the window is on screen, and closes when "MARKER.done"
// appears.
#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <memory>

#include "FileSystem.h"
#include "SettingsStore.h"
#include "frmMain.h"

namespace {

// Creates the marker, then closes the window (and a dialog open over it) once the marker's
// ".done" twin appears.
void MarkAndWait(frmMain& window, const QString& marker) {
  QFile(marker).open(QIODevice::WriteOnly);
  auto* waiting = new QTimer(&window);
  QObject::connect(waiting, &QTimer::timeout, &window, [&window, marker] {
    if (!QFile::exists(marker + QStringLiteral(".done"))) return;
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    window.close();
  });
  waiting->start(100);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const bool select = argc == 5 && std::strcmp(argv[4], "select") == 0;
  if (argc != 4 && !select) {
    std::fprintf(stderr, "usage: %s tree1 tree2 marker [select]\n", argv[0]);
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
  const QString marker = QString::fromLocal8Bit(argv[3]);
  if (select) {
    // The dialog opens at the pair chosen last.
    vantrel::SaveRecentPair({argv[1], argv[2]});
    window.show();
    QTimer::singleShot(500, &window, [&] {
      QTimer::singleShot(500, &window, [&] { MarkAndWait(window, marker); });
      window.SelectDirectories();
    });
    return QApplication::exec();
  }
  window.ChooseDirectories(argv[1], argv[2]);
  window.show();
  QTimer::singleShot(500, &window, [&] {
    window.StartResume();
    QTimer::singleShot(700, &window, [&] { MarkAndWait(window, marker); });
  });
  return QApplication::exec();
}
