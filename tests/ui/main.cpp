// One QApplication for the whole test process. The settings store, the runtime directory
// and TMPDIR (where the windows make their work directories) point into a private temporary
// folder so that the tests never touch the user's own configuration, removed even when the
// program is killed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

#include "Leftovers.h"

int main(int argc, char** argv) {
  // Test discovery runs the program without ctest's environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");

  QTemporaryDir home;
  if (!home.isValid()) return 2;
  vantrel::test::WatchDirectory(QFile::encodeName(home.path()).toStdString());
  const QString config = home.filePath("config");
  const QString runtime = home.filePath("runtime");
  const QString temp = home.filePath("tmp");
  QDir().mkpath(config);
  QDir().mkpath(runtime);
  QDir().mkpath(temp);
  QFile::setPermissions(runtime,
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
  qputenv("TMPDIR", QFile::encodeName(temp));

  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
