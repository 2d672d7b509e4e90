#pragma once

#include <QByteArray>
#include <QListWidget>

// 0 when path names a directory (after following links), otherwise the system's reason why
// it cannot be taken as one: stat's errno, or ENOTDIR for anything that is not a directory.
int DirectoryError(const char* path);

// A directory list in the classic form: the path from the volume's root down to the current
// directory, one line per level, and below it the current directory's subdirectories, hidden
// ones included. Opening a line (double-click or Enter) makes it the current directory;
// highlighting one does not.
//
// Paths are kept as the system's bytes, so names that are not valid UTF-8 can be opened and
// chosen; only the display decodes them. The listing uses POSIX calls, and a directory that
// cannot be listed shows a line with the system's reason instead of looking empty.
class DirectoryList : public QListWidget {
  Q_OBJECT

 public:
  explicit DirectoryList(QWidget* parent = nullptr);

  // Makes directory the current directory, shown from rootPath down. Both are absolute;
  // a trailing "/" is ignored except in "/" itself. A directory outside rootPath is shown
  // from "/".
  void SetPath(const QByteArray& rootPath, const QByteArray& directory);

  // The current directory, without a trailing "/" unless it is "/".
  QByteArray Path() const { return path_; }

  // The line showing directory, or nullptr.
  QListWidgetItem* ItemFor(const QByteArray& directory) const;

  // Opens a line as if the user had double-clicked it; the note line opens nothing.
  void OpenItem(QListWidgetItem* item);

 signals:
  // The current directory is another one (or the same one listed afresh).
  void PathChanged();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void Fill();
  void AddLine(const QString& text, const QByteArray& path, int level, bool opened);

  QByteArray root_ = "/";
  QByteArray path_ = "/";
  int listingError_ = 0;
};
