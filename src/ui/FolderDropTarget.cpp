/*
 * Turns folders dropped on either of two line edits into calls of the Choices functions. The
 * object filters the events of both boxes: drag events are answered by whether a drop would be
 * usable, and the drop itself is handed on as one side or as a pair. DroppedDirectories() decides
 * for both stages what counts as a folder.
 */
#include "FolderDropTarget.h"

#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>
#include <utility>
#include <vector>

#include "DirectoryList.h"

namespace {

// The local directories among the dropped URLs, as the system names them.
std::vector<std::string> DroppedDirectories(const QMimeData* data) {
  std::vector<std::string> directories;
  if (data == nullptr || !data->hasUrls()) return directories;
  for (const QUrl& url : data->urls()) {
    // Remote URLs are passed over before the disk is asked; links to directories count, as
    // DirectoryError() follows them.
    if (!url.isLocalFile()) continue;
    const QByteArray path = QFile::encodeName(url.toLocalFile());
    if (DirectoryError(path.constData()) == 0) directories.push_back(path.toStdString());
  }
  return directories;
}

}  // namespace

FolderDropTarget::FolderDropTarget(QLineEdit* box1, QLineEdit* box2, Choices choices,
                                   QObject* parent)
    : QObject(parent), box1_(box1), box2_(box2), choices_(std::move(choices)) {
  // The filter sees these events before the box does, which would otherwise insert the dropped
  // URLs as text.
  for (QLineEdit* box : {box1_, box2_}) {
    box->setAcceptDrops(true);
    box->installEventFilter(this);
  }
}

int FolderDropTarget::SideOf(const QObject* box) const {
  return box == box1_ ? 1 : box == box2_ ? 2 : 0;
}

bool FolderDropTarget::eventFilter(QObject* watched, QEvent* event) {
  const int side = SideOf(watched);
  const QEvent::Type type = event->type();
  if (side == 0 ||
      (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)) {
    return QObject::eventFilter(watched, event);
  }
  if (type != QEvent::Drop) {
    // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both types.
    auto* drag = static_cast<QDragMoveEvent*>(event);
    const bool wanted = choices_.Allowed() && !DroppedDirectories(drag->mimeData()).empty();
    if (wanted) {
      drag->acceptProposedAction();
    } else {
      drag->ignore();
    }
    // The event ends here even when refused, so that the box does not take it up itself.
    return true;
  }
  auto* drop = static_cast<QDropEvent*>(event);
  const std::vector<std::string> directories = DroppedDirectories(drop->mimeData());
  // Asked again at the drop, since the answer may have changed since the last drag event.
  if (directories.empty() || !choices_.Allowed()) {
    drop->ignore();
    return true;
  }
  drop->acceptProposedAction();
  // Folders beyond the second are dropped from the choice. One folder and two files on box2 make a
  // ChooseSide call for side 2.
  if (directories.size() >= 2) {
    choices_.ChoosePair(directories[0], directories[1]);
  } else {
    choices_.ChooseSide(side, directories[0]);
  }
  return true;
}
