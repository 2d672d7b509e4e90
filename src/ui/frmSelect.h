#pragma once

#include <QDialog>
#include <QString>
#include <memory>
#include <string>

class QComboBox;
class QGroupBox;
class QPushButton;

class DirectoryList;
class VolumeSource;

// The modal dialog in which the two directories to compare are chosen, each with a drive
// list (the mounted volumes) and a directory list. OK accepts the dialog with the two chosen
// directories; CANCEL, Esc and the close button reject it. What a choice means for the
// session is the caller's affair.
class frmSelect : public QDialog {
  Q_OBJECT

 public:
  // volumes: where the drive lists come from; nullptr means the system's mounted volumes.
  // The dialog does not take ownership of a given source.
  explicit frmSelect(QWidget* mainWindow, VolumeSource* volumes = nullptr);
  ~frmSelect() override;

  // The directories chosen on each side when OK was pressed, as the system names them
  // (bytes, not necessarily UTF-8), without a "/" appended.
  const std::string& ChosenDirectory1() const { return chosen1_; }
  const std::string& ChosenDirectory2() const { return chosen2_; }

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
  void cmdOK_Click();

  QWidget* mainWindow_;
  std::string chosen1_;
  std::string chosen2_;
  std::unique_ptr<VolumeSource> ownVolumes_;
  VolumeSource* volumes_;
  QByteArray startDir_;
  QString startVolume_;  // the volume that holds startDir_
  Side side1_;
  Side side2_;
  QPushButton* cmdOK_ = nullptr;
  QPushButton* cmdCancel_ = nullptr;
};
