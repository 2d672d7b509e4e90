#include "frmSelect.h"

#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFont>
#include <QGroupBox>
#include <QMessageBox>
#include <QPushButton>
#include <cstdlib>
#include <memory>

#include "DialogPlacement.h"
#include "DirectoryList.h"
#include "Fonts.h"
#include "VolumeSource.h"
#include "WindowRules.h"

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
  QMessageBox box(QMessageBox::Critical, QStringLiteral("ERROR"),
                  QStringLiteral("Device not available"), QMessageBox::Retry | QMessageBox::Cancel,
                  parent);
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

}  // namespace

frmSelect::frmSelect(QWidget* mainWindow, VolumeSource* volumes)
    : QDialog(mainWindow), mainWindow_(mainWindow), volumes_(volumes) {
  if (volumes_ == nullptr) {
    ownVolumes_ = std::make_unique<SystemVolumes>();
    volumes_ = ownVolumes_.get();
  }
  setObjectName(QStringLiteral("frmSelect"));
  setWindowTitle(QStringLiteral("Select Directories"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  KeepWindowFunctions(this, WindowFunctions::Close);
  setModal(true);
  setFixedSize(TwipsToPixels(7275), TwipsToPixels(4110));

  // Every opening starts afresh at the program's current drive and directory.
  startDir_ = CurrentDirectory();
  startVolume_ = volumes_->VolumeOf(QFile::decodeName(startDir_));
  BuildSide(side1_, 1, 240);
  BuildSide(side2_, 2, 3120);

  cmdOK_ = new QPushButton(QStringLiteral("OK"), this);
  cmdOK_->setObjectName(QStringLiteral("cmdOK"));
  cmdOK_->setGeometry(TwipsRect(5880, 600, 1215, 495));
  cmdOK_->setDefault(true);
  connect(cmdOK_, &QPushButton::clicked, this, &frmSelect::cmdOK_Click);

  cmdCancel_ = new QPushButton(QStringLiteral("CANCEL"), this);
  cmdCancel_->setObjectName(QStringLiteral("cmdCancel"));
  cmdCancel_->setGeometry(TwipsRect(5880, 1440, 1215, 495));
  connect(cmdCancel_, &QPushButton::clicked, this, &QDialog::reject);

  setTabOrder(side1_.Dir, side1_.Drive);
  setTabOrder(side1_.Drive, side2_.Dir);
  setTabOrder(side2_.Dir, side2_.Drive);
  setTabOrder(side2_.Drive, cmdOK_);
  setTabOrder(cmdOK_, cmdCancel_);
  side1_.Dir->setFocus();

  side1_.LastDrive = CurrentDrive(side1_);
  side2_.LastDrive = CurrentDrive(side2_);
  CentreOverMainWindow(this, mainWindow_);
  if (mainWindow_ != nullptr) setWindowIcon(mainWindow_->windowIcon());
}

frmSelect::~frmSelect() = default;

void frmSelect::BuildSide(Side& side, int number, int left) {
  const QString n = QString::number(number);
  side.Frame = new QGroupBox(QStringLiteral("Directory #%1").arg(n), this);
  side.Frame->setObjectName(QStringLiteral("Frame") + n);
  side.Frame->setFont(vantrel::SerifFont(12, true));
  side.Frame->setGeometry(TwipsRect(left, 240, 2535, 3615));

  // The lists sit inside their frame, so that a screen reader announces them as part of the
  // frame's group; their positions are the dialog positions less the frame's own. They keep the
  // dialog's font rather than the frame's.
  const QFont plain = ListFont();
  side.Dir = new DirectoryList(side.Frame);
  side.Dir->setObjectName(QStringLiteral("Dir") + n);
  side.Dir->setFont(plain);
  side.Dir->setGeometry(TwipsRect(360, 600, 1815, 2340));
  side.Dir->setAccessibleName(QStringLiteral("Directory #%1 folders").arg(n));

  side.Drive = new QComboBox(side.Frame);
  side.Drive->setObjectName(QStringLiteral("Drive") + n);
  side.Drive->setFont(plain);
  side.Drive->setGeometry(TwipsRect(360, 3120, 1815, 345));
  side.Drive->setAccessibleName(QStringLiteral("Directory #%1 drive").arg(n));

  FillDrives(side);
  const int start = side.Drive->findData(startVolume_);
  side.Drive->setCurrentIndex(start >= 0 ? start : 0);
  side.Dir->SetPath(QFile::encodeName(startVolume_), startDir_);
  connect(side.Drive, &QComboBox::currentIndexChanged, this, [this, &side] { DriveChanged(side); });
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
  // The lists keep the system's bytes, so a name that is not valid UTF-8 is passed on as it is.
  chosen1_ = side1_.Dir->Path().toStdString();
  chosen2_ = side2_.Dir->Path().toStdString();
  accept();
}
