#pragma once

#include <QDialog>
#include <QString>
#include <memory>

class QComboBox;
class QGroupBox;
class QPushButton;

namespace vantrel {
struct Session;
}
class DirectoryList;
class VolumeSource;

// The modal dialog in which the two directories to compare are chosen, each with a drive
// list (the mounted volumes) and a directory list. OK stores both as root paths, shows them in
// the main window's Text6 and Text7 and sets DirsSelected; CANCEL, Esc and the close button
// change nothing.
class frmSelect : public QDialog {
  Q_OBJECT

 public:
  // volumes: where the drive lists come from; nullptr means the system's mounted volumes.
  // The dialog does not take ownership of a given source.
  frmSelect(QWidget* mainWindow, vantrel::Session& session, VolumeSource* volumes = nullptr);
  ~frmSelect() override;

 private:
  // One side of the dialog: its frame, drive list, directory list and the drive that the
  // drive list last showed without error.
  struct Side {
    QGroupBox* Frame = nullptr;
    QComboBox* Drive = nullptr;
    DirectoryList* Dir = nullptr;
    QString LastDrive;
  };

  void BuildSide(Side& side, int number, int left);
  void FillDrives(Side& side);
  void DriveChanged(Side& side);
  bool ShowDrive(Side& side);
  void SelectDrive(Side& side, const QString& rootPath);
  QString CurrentDrive(const Side& side) const;
  void ApplySelection();
  void cmdOK_Click();

  QWidget* mainWindow_;
  vantrel::Session& S;
  std::unique_ptr<VolumeSource> ownVolumes_;
  VolumeSource* volumes_;
  QByteArray startDir_;
  QString startVolume_;  // the volume that holds startDir_
  Side side1_;
  Side side2_;
  QPushButton* cmdOK_ = nullptr;
  QPushButton* cmdCancel_ = nullptr;
};
