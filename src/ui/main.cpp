// The desktop program: one main window over the real file system.
#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FileSystem.h"
#include "SignalWatcher.h"
#include "StandardDescriptors.h"
#include "StartArguments.h"
#include "frmMain.h"

namespace {

// Without any of these (or -platform) Qt finds no platform to show a window on and aborts
// with a message about plugins that says nothing to someone on a text console.
bool HasGraphicalSession(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) {
      return true;
    }
  }
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

// What names the session Qt was asked to open: "DISPLAY=:99", "-platform xcb".
std::string SessionNamed(int argc, char** argv) {
  std::string named;
  auto add = [&named](const std::string& part) { named += (named.empty() ? "" : ", ") + part; };
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') add(std::string(name) + "=" + value);
  }
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) {
      add(std::string(argv[i]) + " " + argv[i + 1]);
    }
  }
  return named;
}

// While QApplication starts: Qt ends the program with abort() when no platform can be opened,
// as with a display that is set but has no server, after messages about plugins and about
// reinstalling that mislead. That is said in one line instead, and the program ends as without
// a graphical session. The platform's other messages wait until the start has gone well, and
// are then passed on as they came.
struct StartingMessages {
  std::string Session;
  QtMessageHandler Previous = nullptr;
  struct Held {
    QtMsgType Type;
    const char* Category;
    QString Text;
  };
  std::vector<Held> Platform;
};
StartingMessages starting;

void WhileStarting(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) {
    std::fprintf(stderr,
                 "vantrel: cannot reach the graphical session (%s); vantrel-compare works "
                 "without one\n",
                 starting.Session.c_str());
    std::_Exit(1);
  }
  if (context.category != nullptr && std::strncmp(context.category, "qt.qpa", 6) == 0) {
    starting.Platform.push_back({type, context.category, text});
    return;
  }
  starting.Previous(type, context, text);
}

void Started() {
  qInstallMessageHandler(starting.Previous);
  for (const StartingMessages::Held& held : starting.Platform) {
    const QMessageLogContext context(nullptr, 0, nullptr, held.Category);
    starting.Previous(held.Type, context, held.Text);
  }
  starting.Platform.clear();
}

}  // namespace

int main(int argc, char** argv) {
  if (!vantrel::OpenStandardDescriptors()) return 1;
  // --help and --version answer without a display.
  const EarlyAnswer early = ReadEarlyOptions(argc, argv);
  if (early.Exit) {
    std::fputs(early.Output.toLocal8Bit().constData(), stdout);
    return early.Status;
  }
  if (!HasGraphicalSession(argc, argv)) {
    std::fputs("vantrel: needs a graphical session; vantrel-compare works without one\n", stderr);
    return 1;
  }
  starting.Session = SessionNamed(argc, argv);
  starting.Previous = qInstallMessageHandler(WhileStarting);
  QApplication app(argc, argv);
  Started();
  QApplication::setApplicationName(QStringLiteral("Vantrel"));
  QApplication::setOrganizationName(QStringLiteral("Vantrel"));
  QApplication::setDesktopFileName(QStringLiteral("vantrel"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/pictures/app.svg")));

  // Qt has taken its own options out of argv; what is left is the program's.
  EarlyAnswer mistake;
  const StartArguments given = ReadCommandLine(argc, argv, &mistake);
  if (mistake.Exit) {
    std::fputs(mistake.Error.toLocal8Bit().constData(), stderr);
    return mistake.Status;
  }

  // With more than one core, directories are read ahead of the run on a few threads, more
  // where listings are slow as on a network mount; the run itself stays on this one.
  std::unique_ptr<vantrel::FileSystem> disk = vantrel::MakeDiskFileSystem(0);
  frmMain window(*disk);
  // Watching before the work directory exists: a signal from then on closes the window as
  // File > Exit does, which removes the directory, whenever the event loop next turns.
  SignalWatcher watcher([&window](int) { window.close(); });
  const QString failed = window.Load();
  if (!failed.isEmpty()) {
    QMessageBox::critical(nullptr, QStringLiteral("Vantrel "), failed);
    return 1;
  }
  window.TakeStartArguments(given);
  return QApplication::exec();
}
