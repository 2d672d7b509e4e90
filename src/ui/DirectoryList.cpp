#include "DirectoryList.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyledItemDelegate>
#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "FileSystem.h"
#include "TextCompare.h"

int DirectoryError(const char* path) {
  struct stat info;
  if (stat(path, &info) != 0) return errno;
  return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

namespace {

constexpr int kPathRole = Qt::UserRole;
constexpr int kLevelRole = Qt::UserRole + 1;
constexpr int kIndentPerLevel = 7;

QByteArray WithoutTrailingSlash(QByteArray path) {
  while (path.size() > 1 && path.endsWith('/'))
    path.chop(1);
  return path;
}

bool Holds(const QByteArray& root, const QByteArray& path) {
  if (root == "/") return path.startsWith('/');
  return path == root || path.startsWith(root + '/');
}

QByteArray Child(const QByteArray& directory, const QByteArray& name) {
  return directory == "/" ? "/" + name : directory + '/' + name;
}

struct Subdirectories {
  int Error = 0;
  std::vector<std::string> Names;
};

// The subdirectories of directory, links to directories included, in name order.
Subdirectories ListSubdirectories(const QByteArray& directory) {
  Subdirectories result;
  DIR* dir = opendir(directory.constData());
  if (dir == nullptr) {
    result.Error = errno;
    return result;
  }
  const int fd = dirfd(dir);
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir);
    if (entry == nullptr) {
      result.Error = errno;
      break;
    }
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    bool isDirectory = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
      struct stat info;
      isDirectory = fstatat(fd, entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
    }
    if (isDirectory) result.Names.push_back(name);
  }
  closedir(dir);
  std::sort(result.Names.begin(), result.Names.end(),
            [](const auto& a, const auto& b) { return vantrel::TextCompare(a, b) < 0; });
  return result;
}

// Indents each line by its level below the volume's root, as the classic list does.
class LevelDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem indented(option);
    indented.rect.adjust(Indent(index), 0, 0, 0);
    QStyledItemDelegate::paint(painter, indented, index);
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return QStyledItemDelegate::sizeHint(option, index) + QSize(Indent(index), 0);
  }

 private:
  static int Indent(const QModelIndex& index) {
    return index.data(kLevelRole).toInt() * kIndentPerLevel;
  }
};

}  // namespace

DirectoryList::DirectoryList(QWidget* parent) : QListWidget(parent) {
  setItemDelegate(new LevelDelegate(this));
  setSelectionMode(QAbstractItemView::SingleSelection);
  setIconSize(QSize(16, 16));
  // Deep names are shown whole: the list scrolls sideways, and each line's tooltip holds the
  // full path.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setTextElideMode(Qt::ElideNone);
  Fill();
}

void DirectoryList::SetPath(const QByteArray& rootPath, const QByteArray& directory) {
  path_ = WithoutTrailingSlash(directory);
  root_ = WithoutTrailingSlash(rootPath);
  if (root_.isEmpty() || !Holds(root_, path_)) root_ = "/";
  Fill();
}

QListWidgetItem* DirectoryList::ItemFor(const QByteArray& directory) const {
  const QByteArray wanted = WithoutTrailingSlash(directory);
  for (int row = 0; row < count(); ++row) {
    if (item(row)->data(kPathRole).toByteArray() == wanted) return item(row);
  }
  return nullptr;
}

void DirectoryList::OpenItem(QListWidgetItem* line) {
  if (line == nullptr) return;
  const QByteArray path = line->data(kPathRole).toByteArray();
  if (path.isEmpty() || path == path_) return;
  path_ = path;
  Fill();
}

void DirectoryList::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  QListWidgetItem* line = currentItem();
  // Enter on a line other than the current directory opens it. On the current directory it
  // would change nothing, so it goes on to the dialog's default button.
  if (enter && line != nullptr && line->data(kPathRole).toByteArray() != path_ &&
      !line->data(kPathRole).toByteArray().isEmpty()) {
    OpenItem(line);
    event->accept();
    return;
  }
  if (enter) {
    event->ignore();
    return;
  }
  QListWidget::keyPressEvent(event);
}

void DirectoryList::mouseDoubleClickEvent(QMouseEvent* event) {
  // Handled here rather than through the view's signals, because opening refills the list
  // and the view would go on to use the line that was just removed.
  if (event->button() == Qt::LeftButton) {
    if (QListWidgetItem* line = itemAt(event->position().toPoint())) {
      event->accept();
      OpenItem(line);
      return;
    }
  }
  QListWidget::mouseDoubleClickEvent(event);
}

void DirectoryList::AddLine(const QString& text, const QByteArray& path, int level, bool opened) {
  auto* line = new QListWidgetItem(
      style()->standardIcon(opened ? QStyle::SP_DirOpenIcon : QStyle::SP_DirClosedIcon), text,
      this);
  line->setData(kPathRole, path);
  line->setData(kLevelRole, level);
  line->setToolTip(QFile::decodeName(path));
  QString role = opened ? tr("open folder") : tr("folder");
  if (path == path_) role = tr("current folder");
  line->setData(Qt::AccessibleDescriptionRole, role);
}

void DirectoryList::Fill() {
  clear();
  // The path from the root down: the root by its full path, every level below by its name.
  AddLine(QFile::decodeName(root_), root_, 0, true);
  int level = 0;
  QByteArray reached = root_;
  const QByteArray below = path_.mid(root_ == "/" ? 1 : root_.size() + 1);
  for (const QByteArray& name : below.split('/')) {
    if (name.isEmpty()) continue;
    reached = Child(reached, name);
    AddLine(QFile::decodeName(name), reached, ++level, true);
  }
  QListWidgetItem* current = item(count() - 1);

  const Subdirectories children = ListSubdirectories(path_);
  listingError_ = children.Error;
  for (const std::string& name : children.Names) {
    const QByteArray bytes = QByteArray::fromStdString(name);
    AddLine(QFile::decodeName(bytes), Child(path_, bytes), level + 1, false);
  }
  if (listingError_ != 0) {
    auto* note = new QListWidgetItem(
        tr("Cannot be read: %1").arg(QString::fromStdString(vantrel::ErrorText(listingError_))), this);
    note->setFlags(Qt::NoItemFlags);
    note->setData(kLevelRole, level + 1);
    note->setToolTip(
        tr("%1 cannot be read: %2")
            .arg(QFile::decodeName(path_), QString::fromStdString(vantrel::ErrorText(listingError_))));
  }
  setCurrentItem(current);
  // The current directory near the top, with two levels above it and its subdirectories
  // below.
  scrollToItem(item(std::max(0, row(current) - 2)), QAbstractItemView::PositionAtTop);
  emit PathChanged();
}
