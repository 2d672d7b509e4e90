#include "frmSelect.h"

#include <unistd.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFont>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <memory>

#include "DialogPlacement.h"
#include "DirectoryList.h"
#include "DisplayForms.h"
#include "FileSystem.h"
#include "Fonts.h"
#include "NamedComboBox.h"
#include "ObjectNames.h"
#include "RunSides.h"
#include "VolumeSource.h"
#include "WindowRules.h"

namespace names = objectnames::selection;

namespace {

// The process's working directory as the system names it.
QByteArray CurrentDirectory() {
  std::unique_ptr<char, decltype(&std::free)> path(getcwd(nullptr, 0), &std::free);
  return path ? QByteArray(path.get()) : QByteArray("/");
}

QString DriveText(const Volume& volume) {
  if (volume.Name.isEmpty() || volume.Name == volume.RootPath) return volume.RootPath;
  return QStringLiteral("%1  [%2]").arg(volume.RootPath, volume.Name);
}

// "Device not available" with Retry and Cancel; true for Retry.
bool AskRetry(QWidget* parent) {
  QMessageBox box(QMessageBox::Critical, QCoreApplication::translate("frmSelect", "ERROR"),
                  QCoreApplication::translate("frmSelect", "Device not available"),
                  QMessageBox::Retry | QMessageBox::Cancel, parent);
  box.setDefaultButton(QMessageBox::Retry);
  box.setEscapeButton(QMessageBox::Cancel);
  return box.exec() == QMessageBox::Retry;
}

// The application's font with every property set, so that it is not taken from the frame.
QFont ListFont() {
  const QFont base = QApplication::font();
  QFont font(base.family());
  font.setPointSizeF(base.pointSizeF());
  font.setWeight(base.weight());
  font.setItalic(base.italic());
  return font;
}

// A path too long for its field shows its end, the directory it names.
void ShowPath(QLineEdit* field, const QString& path) {
  field->setText(path);
  field->setCursorPosition(static_cast<int>(path.size()));
}

}  // namespace

frmSelect::frmSelect(QWidget* mainWindow, VolumeSource* volumes)
    : QDialog(mainWindow), mainWindow_(mainWindow), volumes_(volumes) {
  if (volumes_ == nullptr) {
    ownVolumes_ = std::make_unique<SystemVolumes>();
    volumes_ = ownVolumes_.get();
  }
  setObjectName(QString::fromLatin1(names::kWindow));
  setWindowTitle(tr("Select Directories"));
  SetUpModalDialog(this, WindowFunctions::ResizeAndClose);
  // The two frames and the buttons, and below the frames a row with each side's path and
  // Browse. That is the dialog's size and its least: the user may enlarge it, and the lists
  // and paths grow (PlaceControls).
  setMinimumSize(kLeastSize);
  resize(kLeastSize);

  // Every opening starts afresh at the program's current drive and directory.
  startDir_ = CurrentDirectory();
  startVolume_ = volumes_->VolumeOf(QFile::decodeName(startDir_));
  BuildSide(side1_, 1);
  BuildSide(side2_, 2);
  BuildPathRow(side1_, 1);
  BuildPathRow(side2_, 2);

  cmdOK_ = new QPushButton(tr("OK"), this);
  cmdOK_->setObjectName(QString::fromLatin1(names::kOK));
  cmdOK_->setDefault(true);
  connect(cmdOK_, &QPushButton::clicked, this, &frmSelect::cmdOK_Click);

  cmdCancel_ = new QPushButton(tr("CANCEL"), this);
  cmdCancel_->setObjectName(QString::fromLatin1(names::kCancel));
  connect(cmdCancel_, &QPushButton::clicked, this, &QDialog::reject);

  swapButton_ = new QPushButton(tr("S&wap"), this);
  swapButton_->setObjectName(QString::fromLatin1(names::kSwap));
  swapButton_->setToolTip(tr("Swap the two directories"));
  swapButton_->setAccessibleName(tr("Swap the two directories"));
  connect(swapButton_, &QPushButton::clicked, this, &frmSelect::Swap);

  QWidget* const order[] = {side1_.Dir, side1_.Drive, side1_.Path, side1_.Browse,
                            side2_.Dir, side2_.Drive, side2_.Path, side2_.Browse,
                            cmdOK_,     cmdCancel_,   swapButton_};
  for (size_t i = 0; i + 1 < std::size(order); ++i)
    setTabOrder(order[i], order[i + 1]);
  side1_.Dir->setFocus();

  PlaceControls();
  side1_.LastDrive = CurrentDrive(side1_);
  side2_.LastDrive = CurrentDrive(side2_);
  CentreOverMainWindow(this, mainWindow_);
  if (mainWindow_ != nullptr) setWindowIcon(mainWindow_->windowIcon());
}

frmSelect::~frmSelect() = default;

void frmSelect::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  PlaceControls();
}

void frmSelect::PlaceControls() {
  // What the dialog has beyond its least size: each side takes half of the width, the
  // lists all of the height; the path row stays under the frames and the buttons on the
  // right.
  const int wider = std::max(0, width() - kLeastSize.width());
  const int taller = std::max(0, height() - kLeastSize.height());
  const int half = wider / 2;
  const struct {
    Side& Placed;
    int Left;   // twips, the unit of the dialog's layout
    int Shift;  // pixels to the right
    int Grow;   // pixels wider
  } sides[] = {{side1_, 240, 0, half}, {side2_, 3120, half, wider - half}};
  for (const auto& side : sides) {
    side.Placed.Frame->setGeometry(TwipsRect(side.Left, 240, 2535, 3615)
                                       .adjusted(side.Shift, 0, side.Shift + side.Grow, taller));
    side.Placed.Dir->setGeometry(TwipsRect(360, 600, 1815, 2340).adjusted(0, 0, side.Grow, taller));
    side.Placed.Drive->setGeometry(
        TwipsRect(360, 3120, 1815, 345).translated(0, taller).adjusted(0, 0, side.Grow, 0));
    side.Placed.Path->setGeometry(TwipsRect(side.Left, 3975, 1515, 375)
                                      .translated(side.Shift, taller)
                                      .adjusted(0, 0, side.Grow, 0));
    side.Placed.Browse->setGeometry(
        TwipsRect(side.Left + 1575, 3975, 960, 375).translated(side.Shift + side.Grow, taller));
  }
  cmdOK_->setGeometry(TwipsRect(5880, 600, 1215, 495).translated(wider, 0));
  cmdCancel_->setGeometry(TwipsRect(5880, 1440, 1215, 495).translated(wider, 0));
  swapButton_->setGeometry(TwipsRect(5880, 2280, 1215, 495).translated(wider, 0));
}

void frmSelect::BuildSide(Side& side, int number) {
  const QString n = QString::number(number);
  side.Frame = new QGroupBox(tr("Directory #%1").arg(n), this);
  side.Frame->setObjectName(QString::fromLatin1(names::kFramePrefix) + n);
  side.Frame->setFont(vantrel::SerifFont(12, true));

  // The lists sit inside their frame, so that a screen reader announces them as part of the
  // frame's group; their positions are the dialog positions less the frame's own. They keep the
  // dialog's font rather than the frame's.
  const QFont plain = ListFont();
  side.Dir = new DirectoryList(side.Frame);
  side.Dir->setObjectName(QString::fromLatin1(names::kDirectoryListPrefix) + n);
  side.Dir->setFont(plain);
  side.Dir->setAccessibleName(tr("Directory #%1 folders").arg(n));

  side.Drive = new NamedComboBox(side.Frame);
  side.Drive->setObjectName(QString::fromLatin1(names::kDriveListPrefix) + n);
  side.Drive->setFont(plain);
  side.Drive->setAccessibleName(tr("Directory #%1 drive").arg(n));

  FillDrives(side);
  const int start = side.Drive->findData(startVolume_);
  side.Drive->setCurrentIndex(start >= 0 ? start : 0);
  side.Dir->SetPath(QFile::encodeName(startVolume_), startDir_);
  connect(side.Drive, &QComboBox::currentIndexChanged, this, [this, &side] { DriveChanged(side); });
}

namespace {

// The folder dialog behind Browse, which shows listing files beside the directories and takes
// one as the choice too.
class FolderOrListingDialog : public QFileDialog {
 public:
  FolderOrListingDialog(QWidget* parent, const QString& title, const QString& start)
      : QFileDialog(parent, title, start) {
    setFileMode(QFileDialog::Directory);
    // The system's own dialogs choose a folder or a file, never either.
    setOption(QFileDialog::DontUseNativeDialog);
    setNameFilter(frmSelect::tr("Directories and listings (*.vtl)"));
    // The dialog takes only a directory in this mode and disables its button for a file; a
    // listing file named is let through after it has decided. Its name field and buttons are
    // the dialog's own controls, found by their names.
    auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (name == nullptr || buttons == nullptr) return;
    auto letListingThrough = [this, buttons] {
      const QStringList files = selectedFiles();
      QPushButton* choose = buttons->button(QDialogButtonBox::Open);
      if (choose && files.size() == 1 && QFileInfo(files.front()).isFile() &&
          vantrel::IsListingFile(QFile::encodeName(files.front()).toStdString())) {
        choose->setEnabled(true);
      }
    };
    connect(name, &QLineEdit::textChanged, this, letListingThrough);
    connect(this, &QFileDialog::currentChanged, this, letListingThrough);
  }
  QString Chosen;

  void accept() override {
    const QStringList files = selectedFiles();
    if (files.size() == 1 && QFileInfo(files.front()).isFile() &&
        vantrel::IsListingFile(QFile::encodeName(files.front()).toStdString())) {
      Chosen = files.front();
      done(QDialog::Accepted);
      return;
    }
    QFileDialog::accept();
  }
};

// Whether path names a listing or a tree on another machine rather than a directory.
bool NamesOtherSide(const QByteArray& path) {
  std::string refusal;
  return vantrel::KindOfSide(path.toStdString(), refusal) != vantrel::SideKind::Directory;
}

}  // namespace

frmSelect::FolderChooser frmSelect::ChooseFolder = [](QWidget* parent, const QString& title,
                                                      const QString& start) {
  FolderOrListingDialog dialog(parent, title, start);
  if (dialog.exec() != QDialog::Accepted) return QString();
  if (!dialog.Chosen.isEmpty()) return dialog.Chosen;
  return dialog.selectedFiles().value(0);
};

void frmSelect::BuildPathRow(Side& side, int number) {
  const QString n = QString::number(number);
  side.Path = new QLineEdit(this);
  side.Path->setObjectName(QString::fromLatin1(names::kPathPrefix) + n);
  side.Path->setAccessibleName(tr("Directory #%1 path").arg(n));
  side.Path->setClearButtonEnabled(false);
  // Completion over the file system, directories only, as the user types.
  auto* model = new QFileSystemModel(side.Path);
  model->setFilter(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
  model->setRootPath(QStringLiteral("/"));
  auto* completer = new QCompleter(model, side.Path);
  completer->setCompletionMode(QCompleter::PopupCompletion);
  side.Path->setCompleter(completer);
  // Enter in the field opens what it names in the list; Enter again, with nothing new typed,
  // is the dialog's OK. The field says so even when a completion popup has the key, which
  // then never reaches the dialog: the mark lasts until the event loop turns.
  connect(side.Path, &QLineEdit::returnPressed, this, [this, &side] {
    // A listing or a remote tree is not opened in the list: its Enter is the dialog's OK.
    if (PathOf(side) == side.Dir->Path() || NamesOtherSide(PathOf(side))) return;
    side.Path->completer()->popup()->hide();
    GoToTypedPath(side);
    pathOpened_ = true;
    QTimer::singleShot(0, this, [this] { pathOpened_ = false; });
  });
  // A completion chosen from the popup is opened at once.
  connect(completer, qOverload<const QString&>(&QCompleter::activated), this,
          [this, &side] { QTimer::singleShot(0, this, [this, &side] { GoToTypedPath(side); }); });

  side.Browse = new QPushButton(number == 1 ? tr("&Browse...") : tr("B&rowse..."), this);
  side.Browse->setObjectName(QString::fromLatin1(names::kBrowsePrefix) + n);
  side.Browse->setAccessibleName(tr("Browse for directory #%1").arg(n));
  connect(side.Browse, &QPushButton::clicked, this,
          [this, &side, number] { BrowseFor(side, number); });

  // The field shows the list's current directory whenever the list moves.
  auto follow = [&side] { ShowPath(side.Path, QFile::decodeName(side.Dir->Path())); };
  connect(side.Dir, &DirectoryList::PathChanged, side.Path, follow);
  follow();
}

void frmSelect::StartAt(const std::string& directory1, const std::string& directory2) {
  if (!directory1.empty()) GoTo(side1_, QByteArray::fromStdString(directory1));
  if (!directory2.empty()) GoTo(side2_, QByteArray::fromStdString(directory2));
}

void frmSelect::GoTo(Side& side, const QByteArray& directory) {
  const QString volume = volumes_->VolumeOf(QFile::decodeName(directory));
  {
    // The drive list follows without a drive change of its own.
    const QSignalBlocker quiet(side.Drive);
    SelectDrive(side, volume);
  }
  side.Dir->SetPath(QFile::encodeName(volume.isEmpty() ? QStringLiteral("/") : volume), directory);
  side.LastDrive = CurrentDrive(side);
}

QByteArray frmSelect::PathOf(const Side& side) const {
  // A name that is not valid UTF-8 cannot be typed back as it was: while the field shows the
  // list's directory, the list's bytes are the choice.
  if (side.Path->text() == QFile::decodeName(side.Dir->Path())) return side.Dir->Path();
  QByteArray typed = QFile::encodeName(side.Path->text().trimmed());
  std::string refusal;
  if (vantrel::KindOfSide(typed.toStdString(), refusal) == vantrel::SideKind::Remote) return typed;
  if (typed.startsWith("~/") || typed == "~")
    typed.replace(0, 1, QFile::encodeName(QDir::homePath()));
  if (!typed.startsWith('/')) typed = QFile::encodeName(QDir::currentPath()) + '/' + typed;
  return typed;
}

bool frmSelect::GoToTypedPath(Side& side) {
  const QByteArray path = PathOf(side);
  if (path == side.Dir->Path()) return true;
  const bool otherSide = NamesOtherSide(path);
  const int error = otherSide ? 0 : DirectoryError(path.constData());
  const std::string refusal = otherSide ? SideRefusal(path.toStdString()) : std::string();
  if (error != 0 || !refusal.empty()) {
    const QString text = otherSide
                             ? vantrel::DecodePath(refusal)
                             : tr("%1: %2").arg(QFile::decodeName(path),
                                                QString::fromStdString(vantrel::ErrorText(error)));
    QMessageBox box(QMessageBox::Critical, tr("Select Directories"), text, QMessageBox::Ok, this);
    box.exec();
    side.Path->setFocus();
    side.Path->selectAll();
    return false;
  }
  // A listing or a remote tree stays in the field, the side's choice as it is.
  if (!otherSide) GoTo(side, path);
  return true;
}

void frmSelect::BrowseFor(Side& side, int number) {
  const QString chosen =
      ChooseFolder(this, tr("Directory #%1").arg(number), QFile::decodeName(PathOf(side)));
  if (chosen.isEmpty()) return;
  side.Path->setText(chosen);
  GoToTypedPath(side);
}

void frmSelect::Swap() {
  // A path being typed goes over with its side.
  const QString typed1 = side1_.Path->text();
  const QString typed2 = side2_.Path->text();
  const QByteArray listed1 = side1_.Dir->Path();
  GoTo(side1_, side2_.Dir->Path());
  GoTo(side2_, listed1);
  ShowPath(side1_.Path, typed2);
  ShowPath(side2_.Path, typed1);
}

void frmSelect::keyPressEvent(QKeyEvent* event) {
  // The Enter that opened a typed path is not also the dialog's OK.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && pathOpened_) {
    pathOpened_ = false;
    return;
  }
  QDialog::keyPressEvent(event);
}

void frmSelect::FillDrives(Side& side) {
  for (const Volume& volume : volumes_->Volumes()) {
    side.Drive->addItem(DriveText(volume), volume.RootPath);
    side.Drive->setItemData(side.Drive->count() - 1, volume.RootPath, Qt::ToolTipRole);
  }
  // The list is narrow; the drop-down may be as wide as its longest entry.
  side.Drive->view()->setMinimumWidth(side.Drive->view()->sizeHintForColumn(0) + 24);
}

QString frmSelect::CurrentDrive(const Side& side) const {
  return side.Drive->currentData().toString();
}

void frmSelect::SelectDrive(Side& side, const QString& rootPath) {
  const int index = side.Drive->findData(rootPath);
  if (index >= 0) side.Drive->setCurrentIndex(index);
}

bool frmSelect::ShowDrive(Side& side) {
  const QString drive = CurrentDrive(side);
  if (!volumes_->IsReady(drive)) return false;
  // A volume's own current directory: the program's directory on the volume that holds it,
  // the root on every other one.
  const QByteArray root = QFile::encodeName(drive);
  side.Dir->SetPath(root, drive == startVolume_ ? startDir_ : root);
  return true;
}

void frmSelect::DriveChanged(Side& side) {
  while (!ShowDrive(side)) {
    if (AskRetry(this)) continue;
    // Going back raises this change once more, nested, and that puts the directory list
    // back on the last drive that worked.
    SelectDrive(side, side.LastDrive);
    break;
  }
  side.LastDrive = CurrentDrive(side);
}

void frmSelect::cmdOK_Click() {
  // A path typed and not yet opened is the choice once it is found to be a directory.
  if (!GoToTypedPath(side1_) || !GoToTypedPath(side2_)) return;
  // The lists keep the system's bytes, so a name that is not valid UTF-8 is passed on as it is.
  for (auto [side, chosen] : {std::pair{&side1_, &chosen1_}, std::pair{&side2_, &chosen2_}}) {
    const QByteArray typed = PathOf(*side);
    *chosen = (typed != side->Dir->Path() && NamesOtherSide(typed) ? typed : side->Dir->Path())
                  .toStdString();
  }
  accept();
}
