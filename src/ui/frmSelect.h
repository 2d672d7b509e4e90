#pragma once

#include <QDialog>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <string>

class QGroupBox;
class QLineEdit;
class QPushButton;

class DirectoryList;
class NamedComboBox;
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

  // Opens the sides at these directories (the last pair chosen) instead of the program's
  // current directory; an empty one keeps its side where it is.
  void StartAt(const std::string& directory1, const std::string& directory2);

  // The folder dialog behind Browse, which shows listing files beside the directories; tests
  // put their own here. Returns the chosen directory or listing, or an empty string when none
  // was chosen.
  using FolderChooser =
      std::function<QString(QWidget* parent, const QString& title, const QString& start)>;
  static FolderChooser ChooseFolder;

  // The directories chosen on each side when OK was pressed, as the system names them
  // (bytes, not necessarily UTF-8), without a "/" appended; or the listing file or the remote
  // tree (host:PATH, ssh://) typed in the side's path field, as typed.
  const std::string& ChosenDirectory1() const { return chosen1_; }
  const std::string& ChosenDirectory2() const { return chosen2_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // One side of the dialog: its frame, drive list, directory list and the drive that the
  // drive list last showed without error.
  struct Side {
    QGroupBox* Frame = nullptr;
    NamedComboBox* Drive = nullptr;
    DirectoryList* Dir = nullptr;
    QString LastDrive;
    // The path typed, pasted, completed or shown for the directory list's current one.
    QLineEdit* Path = nullptr;
    QPushButton* Browse = nullptr;
  };

  // 7275 x 4590 twips: the two frames and the buttons, and under the frames the path row.
  static constexpr QSize kLeastSize{485, 306};

  void BuildSide(Side& side, int number);
  void PlaceControls();
  void FillDrives(Side& side);
  void DriveChanged(Side& side);
  bool ShowDrive(Side& side);
  void SelectDrive(Side& side, const QString& rootPath);
  QString CurrentDrive(const Side& side) const;
  void BuildPathRow(Side& side, int number);
  // Opens directory in the side's list, on the drive that holds it.
  void GoTo(Side& side, const QByteArray& directory);
  // The typed path when the user has changed it, else the list's own bytes.
  QByteArray PathOf(const Side& side) const;
  // Goes to what the path field names; a path that is not a directory is said in a box.
  bool GoToTypedPath(Side& side);
  void BrowseFor(Side& side, int number);
  void Swap();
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
  QPushButton* swapButton_ = nullptr;
  bool pathOpened_ = false;
};
