/*
 * Lists the mounted volumes sorted by root path, tests whether one can be read, and finds the
 * volume a path lies on by comparing path text alone, so links and ".." are not resolved.
 */
#include "VolumeSource.h"

#include <dirent.h>

#include <QFile>
#include <QSet>
#include <QStorageInfo>
#include <algorithm>

namespace {

QString WithoutTrailingSlash(QString path) {
  while (path.size() > 1 && path.endsWith(u'/'))
    path.chop(1);
  return path;
}

// The slash added to root keeps "/mnt/a" from holding "/mnt/ab"; "/" is handled apart because it
// would become "//".
bool Holds(const QString& root, const QString& path) {
  if (root == u"/") return path.startsWith(u'/');
  return path == root || path.startsWith(root + u'/');
}

}  // namespace

QString VolumeSource::VolumeOf(const QString& path) {
  const QString wanted = WithoutTrailingSlash(path);
  QString best;
  for (const Volume& volume : Volumes()) {
    const QString root = WithoutTrailingSlash(volume.RootPath);
    // With "/" and "/mnt/usb" listed, "/mnt/usb/x" fits both and the longer root wins.
    if (Holds(root, wanted) && root.size() > best.size()) best = root;
  }
  return best;
}

QList<Volume> SystemVolumes::Volumes() {
  QList<Volume> volumes;
  QSet<QString> seen;
  for (const QStorageInfo& storage : QStorageInfo::mountedVolumes()) {
    if (!storage.isValid()) continue;
    const QString root = WithoutTrailingSlash(storage.rootPath());
    // One mount point may be reported more than once; the first entry, with its name, is kept.
    if (seen.contains(root)) continue;
    seen.insert(root);
    volumes.append({root, storage.name()});
  }
  std::sort(volumes.begin(), volumes.end(),
            [](const Volume& a, const Volume& b) { return a.RootPath < b.RootPath; });
  return volumes;
}

bool SystemVolumes::IsReady(const QString& rootPath) {
  const QStorageInfo storage(rootPath);
  if (!storage.isValid() || !storage.isReady()) return false;
  // A volume that is mounted but whose root cannot be listed is of no more use than one
  // without a medium.
  DIR* root = opendir(QFile::encodeName(rootPath).constData());
  if (root == nullptr) return false;
  closedir(root);
  return true;
}
