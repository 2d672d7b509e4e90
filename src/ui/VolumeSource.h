#pragma once

#include <QList>
#include <QString>

// One mounted volume as the drive lists show it.
struct Volume {
  QString RootPath;  // "/" or a mount point without a trailing "/"
  QString Name;      // the volume's label; may be empty
};

// Where the drive lists get their volumes from, and whether a volume can be read. The real
// source asks the system; tests give their own list and take volumes offline at will, since
// no real medium can be removed here.
class VolumeSource {
 public:
  virtual ~VolumeSource() = default;

  // The mounted volumes, each root path once, in the order they are to be listed.
  virtual QList<Volume> Volumes() = 0;

  // Whether the volume mounted at rootPath is ready, which includes that its root directory
  // can be listed. Otherwise the volume counts as "Device not available".
  virtual bool IsReady(const QString& rootPath) = 0;

  // The root path of the listed volume that holds path: the one with the longest root path
  // that is path itself or one of its ancestors. Empty when no volume holds it.
  QString VolumeOf(const QString& path);
};

// The system's mounted volumes (QStorageInfo).
class SystemVolumes : public VolumeSource {
 public:
  QList<Volume> Volumes() override;
  bool IsReady(const QString& rootPath) override;
};
