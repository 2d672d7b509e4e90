// Times one comparison inside the desktop program, from Start to the finished state, on the
// offscreen platform: what the windows and their yields add to the engine's own run.
//
//   vantrel-bench-gui [--jobs N] DIR1 DIR2
//
// Prints the wall time of the run and of loading the result boxes, and the yield count.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "FileSystem.h"
#include "Session.h"
#include "frmMain.h"

int main(int argc, char** argv) {
  int jobs = 0;  // as the program itself reads: the default readers, more on slow mounts
  std::vector<std::string> dirs;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--jobs") == 0 && i + 1 < argc) {
      jobs = std::atoi(argv[++i]);
    } else {
      dirs.push_back(argv[i]);
    }
  }
  if (dirs.size() != 2 || jobs < 0) {
    std::fputs("usage: vantrel-bench-gui [--jobs N] DIR1 DIR2\n", stderr);
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
  QApplication app(argc, argv);

  std::unique_ptr<vantrel::FileSystem> disk = vantrel::MakeDiskFileSystem(jobs);
  frmMain window(*disk);
  window.Terminate = [] {};
  QString failed = window.Load();
  if (!failed.isEmpty()) {
    std::fprintf(stderr, "vantrel-bench-gui: %s\n", failed.toLocal8Bit().constData());
    return 2;
  }
  window.show();
  QApplication::processEvents();

  window.ChooseDirectories(dirs[0], dirs[1]);
  const vantrel::Session& S = window.session();
  QElapsedTimer timer;
  timer.start();
  // Start runs the whole comparison inside its handler, as the toolbar button would.
  window.StartResume();
  double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
  std::printf("gui run: %.3f s, %lld yields, %d records, %zu problems\n", seconds,
              static_cast<long long>(window.Yields()),
              S.Result.DirMissingCount + S.Result.FileMissingCount + S.Result.SizeErrorCount,
              S.Result.ReadProblems.size());
  window.close();
  return 0;
}
