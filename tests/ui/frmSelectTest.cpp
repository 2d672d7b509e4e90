// The directory selection dialog: what OK stores, what CANCEL leaves alone, how the
// directory lists move, and the "Device not available" box through a volume source whose
// volumes the tests take offline.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "ComparisonRun.h"
#include "DirectoryList.h"
#include "FileSystem.h"
#include "ModalAnswers.h"
#include "ObjectNames.h"
#include "RunListener.h"
#include "Session.h"
#include "VolumeSource.h"
#include "WindowRules.h"
#include "frmSelect.h"

static void PrintTo(const QString& text, std::ostream* out) {
  *out << text.toStdString();
}

namespace {

namespace selectionnames = objectnames::selection;

using vantrel::test::ExpectAllAnswered;
using vantrel::test::ModalAnswers;

// Fills the listener argument that the fixture's Session is built with; each Yield is answered
// with false, whatever the value passed.
class QuietListener : public vantrel::RunListener {
 public:
  bool Yield(float) override { return false; }
};

// Volumes of the test's own choosing; any of them can be taken offline and back.
class FakeVolumes : public VolumeSource {
 public:
  // Each entry is a root path followed by a label, and the label may be empty, as it is for "/".
  QList<Volume> List;
  // Entries are compared as whole strings, so they must be spelled exactly as the root in List.
  QSet<QString> Offline;
  int ReadyQueries = 0;

  QList<Volume> Volumes() override { return List; }
  // A root counts as ready unless it is in Offline, whether or not List contains it. Offline is
  // read at each query, so a change made while a box is open takes effect at the next try.
  bool IsReady(const QString& rootPath) override {
    ++ReadyQueries;
    return !Offline.contains(rootPath);
  }
};

// Creates missing parents as well, and succeeds for a directory that already exists. ASSERT_TRUE
// needs a function returning void, and on failure it leaves this helper, not its caller.
void MakeDirectory(const QString& path) {
  ASSERT_TRUE(QDir().mkpath(path)) << path.toStdString();
}

// GoogleTest builds a new fixture for each test, so the tree, the volumes and the session start
// fresh. Tests that open several dialogs in a loop share one session between them.
class frmSelectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.isValid());
    home_ = temp_.filePath("home");
    media_ = temp_.filePath("media");
    cdrom_ = temp_.filePath("cdrom");
    MakeDirectory(home_ + "/work/inner");
    MakeDirectory(home_ + "/work/.hidden");
    MakeDirectory(home_ + "/work/Beta");
    MakeDirectory(home_ + "/other");
    MakeDirectory(media_ + "/photos");
    MakeDirectory(cdrom_ + "/disc");
    // A plain file among the subdirectories: the lists must leave it out, and the path field must
    // refuse it as not a directory.
    QFile file(home_ + "/work/notes.txt");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // "/" also contains the other three roots, so finding the volume of the current directory
    // means preferring the longer match, home_, to "/".
    volumes_.List = {{"/", ""}, {home_, "HOME"}, {media_, "USB"}, {cdrom_, "DISC"}};

    // Must be read before the change of directory below, or TearDown would have nowhere to return
    // to.
    previousDir_ = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(home_ + "/work"));
    // Read back from the system as bytes after the change, because the dialog's paths are compared
    // byte for byte with the directory the process is really in.
    startDir_ = CurrentDirectory();

    main_.setObjectName(objectnames::mainwindow::kWindow);
    main_.setGeometry(100, 80, 500, 560);
  }

  // Runs before the members are destroyed, so the process has left the temporary tree by the time
  // temp_ removes it.
  void TearDown() override { QDir::setCurrent(previousDir_); }

  // Given a null buffer, getcwd allocates one itself, which has to be freed here; QByteArray has
  // copied the bytes by then. The result is undecoded, so names that are not valid text survive.
  static QByteArray CurrentDirectory() {
    char* path = getcwd(nullptr, 0);
    QByteArray result(path);
    free(path);
    return result;
  }

  // The object name is the prefix followed by the side, 1 or 2. findChild gives null when no child
  // has both that name and that type.
  static DirectoryList* Dir(frmSelect& dialog, int side) {
    return dialog.findChild<DirectoryList*>(
        QString::fromLatin1(selectionnames::kDirectoryListPrefix) + QString::number(side));
  }
  static QComboBox* Drive(frmSelect& dialog, int side) {
    return dialog.findChild<QComboBox*>(QString::fromLatin1(selectionnames::kDriveListPrefix) +
                                        QString::number(side));
  }
  static QPushButton* Button(QDialog& dialog, const char* name) {
    return dialog.findChild<QPushButton*>(QLatin1String(name));
  }
  // Chooses a volume in a drive list as the user would.
  static void ChooseDrive(frmSelect& dialog, int side, const QString& root) {
    // The root must be spelled as in volumes_.List, since findData returns -1 for an unknown one
    // and that would clear the selection. Choosing the drive already shown changes no index, so
    // the combo box emits no change signal.
    QComboBox* drive = Drive(dialog, side);
    drive->setCurrentIndex(drive->findData(root));
  }
  // Takes the rows from top to bottom, so a comparison checks their order as well as their texts.
  static QStringList Lines(DirectoryList* list) {
    QStringList lines;
    for (int row = 0; row < list->count(); ++row)
      lines << list->item(row)->text();
    return lines;
  }

  // Declared first and therefore destroyed last: the tree on disk outlives the members below that
  // refer to it.
  QTemporaryDir temp_;
  QString home_, media_, cdrom_, previousDir_;
  QByteArray startDir_;
  FakeVolumes volumes_;
  // What the Select command does with the dialog's answer: OK chooses both directories.
  void StoreOnOk(frmSelect& dialog) {
    // The dialog is also the context object, so the connection ends with it and the captured
    // reference cannot be used afterwards. Everything runs in one thread, so the slot runs
    // directly and the session is already updated when click() returns.
    QObject::connect(&dialog, &QDialog::accepted, &dialog, [this, &dialog] {
      vantrel::ChooseRoots(S, dialog.ChosenDirectory1(), dialog.ChosenDirectory2());
    });
  }

  QuietListener listener_;
  // Must stay above the session, which is built from *fs_: members are constructed in the order of
  // declaration and destroyed in reverse.
  std::unique_ptr<vantrel::FileSystem> fs_ = vantrel::MakeDiskFileSystem(1);
  vantrel::Session S{listener_, *fs_};
  // Parent of the dialogs. They are locals of the test bodies, so they are gone before this widget
  // is destroyed and it has no child left to delete.
  QWidget main_;
};

// The current directory lies under both "/" and home_, so the drive checks also show that the
// deeper volume is the one selected.
TEST_F(frmSelectTest, OkWithoutTouchingTheListsStoresTheCurrentDirectoryOnBothSides) {
  frmSelect dialog(&main_, &volumes_);
  StoreOnOk(dialog);
  EXPECT_EQ(Drive(dialog, 1)->currentData().toString(), home_);
  EXPECT_EQ(Drive(dialog, 2)->currentData().toString(), home_);

  Button(dialog, selectionnames::kOK)->click();

  // The stored root ends in a slash while ChosenDirectory1 gives the path without one, as the last
  // check of this test shows.
  const std::string expected = startDir_.toStdString() + "/";
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(S.Tree[0].RootPath, expected);
  EXPECT_EQ(S.Tree[1].RootPath, expected);
  EXPECT_TRUE(S.DirsSelected);
  EXPECT_EQ(dialog.ChosenDirectory1(), startDir_.toStdString());
}

// A volume root that is "/" keeps its single "/"; every other directory, a volume root
// included, gets exactly one appended.
TEST_F(frmSelectTest, OkAppendsExactlyOneSlash) {
  const std::string mediaRoot = QFile::encodeName(media_).toStdString() + "/";
  struct Case {
    QString Volume1, Volume2;
    std::string Root1, Root2;
  };
  // The second case mirrors the first, so both sides meet both kinds of root. With media_ as
  // /tmp/x/media the stored root is /tmp/x/media/, while "/" stays "/" and does not become "//".
  const Case cases[] = {
      {"/", media_, "/", mediaRoot},
      {media_, "/", mediaRoot, "/"},
  };
  // The session is kept between the passes, but the second expects the two values exchanged, so
  // roots left over from the first pass would fail.
  for (const Case& c : cases) {
    frmSelect dialog(&main_, &volumes_);
    StoreOnOk(dialog);
    ChooseDrive(dialog, 1, c.Volume1);
    ChooseDrive(dialog, 2, c.Volume2);
    Button(dialog, selectionnames::kOK)->click();
    EXPECT_EQ(S.Tree[0].RootPath, c.Root1);
    EXPECT_EQ(S.Tree[1].RootPath, c.Root2);
  }
}

TEST_F(frmSelectTest, DirectoryListShowsThePathFromTheRootAndTheSubdirectories) {
  frmSelect dialog(&main_, &volumes_);
  StoreOnOk(dialog);
  DirectoryList* dir = Dir(dialog, 1);
  // The chain down to the current directory, then its subdirectories in name order, hidden
  // ones included and files left out.
  EXPECT_EQ(Lines(dir), QStringList({home_, "work", ".hidden", "Beta", "inner"}));
  // The current directory is the second row here, after the volume's root; the rows below it are
  // its subdirectories.
  EXPECT_EQ(dir->currentItem()->text(), "work");

  // A link to a directory is one; a dangling link is not.
  ASSERT_EQ(symlink("../other", QFile::encodeName(home_ + "/work/linked").constData()), 0);
  ASSERT_EQ(symlink("nowhere", QFile::encodeName(home_ + "/work/dangling").constData()), 0);
  // The links were made after the list was filled, so setting the same path again is what makes it
  // read the directory anew. The first argument is the volume's root, the second the directory to
  // show.
  dir->SetPath(QFile::encodeName(home_), startDir_);
  EXPECT_EQ(Lines(dir), QStringList({home_, "work", ".hidden", "Beta", "inner", "linked"}));

  // Another volume shows its root.
  ChooseDrive(dialog, 1, media_);
  EXPECT_EQ(Lines(dir), QStringList({media_, "photos"}));
  EXPECT_EQ(dir->Path(), QFile::encodeName(media_));
  // Coming back to the program's volume shows the program's directory again.
  ChooseDrive(dialog, 1, home_);
  EXPECT_EQ(dir->Path(), startDir_);
  EXPECT_EQ(Lines(Dir(dialog, 2)).first(), home_) << "the other side is not touched";
}

TEST_F(frmSelectTest, OpeningAnEntryMakesItCurrentAndHighlightingDoesNot) {
  frmSelect dialog(&main_, &volumes_);
  StoreOnOk(dialog);
  dialog.show();
  // The mouse positions below come from the rows' rectangles, which need a window that is shown
  // and laid out.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  DirectoryList* dir = Dir(dialog, 1);
  dir->setFocus();

  // Highlighting with the mouse or the arrow keys leaves the path alone.
  const QRect inner = dir->visualItemRect(dir->ItemFor(startDir_ + "/inner"));
  // An item view takes mouse events on its viewport, and visualItemRect is in the viewport's
  // coordinates, so the click is sent there and not to the list itself.
  QTest::mouseClick(dir->viewport(), Qt::LeftButton, {}, inner.center());
  EXPECT_EQ(dir->currentItem()->text(), "inner");
  // The highlight moves from inner up to Beta, yet the path must still be the starting directory.
  QTest::keyClick(dir, Qt::Key_Up);
  EXPECT_EQ(dir->Path(), startDir_);

  // A double-click opens.
  QTest::mouseDClick(dir->viewport(), Qt::LeftButton, {}, inner.center());
  EXPECT_EQ(dir->Path(), startDir_ + "/inner");
  // inner has no subdirectories, so the chain of three rows is the whole list.
  EXPECT_EQ(Lines(dir), QStringList({home_, "work", "inner"}));

  // Enter opens the highlighted entry: here the volume's root at the top.
  dir->setCurrentRow(0);
  QTest::keyClick(dir, Qt::Key_Return);
  EXPECT_EQ(dir->Path(), QFile::encodeName(home_));
  EXPECT_TRUE(dialog.isVisible()) << "Enter that opens an entry does not press OK";
  EXPECT_FALSE(S.DirsSelected);

  // Enter on the current directory itself goes on to the default button.
  QTest::keyClick(dir, Qt::Key_Return);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(S.Tree[0].RootPath, QFile::encodeName(home_).toStdString() + "/");
  // Side 2 was not touched, so it still yields the starting directory while side 1 yields the
  // opened root.
  EXPECT_EQ(S.Tree[1].RootPath, startDir_.toStdString() + "/");
}

TEST_F(frmSelectTest, NamesThatAreNotUtf8AreStoredByteForByte) {
  // The byte 0xE9 with nothing after it is not a complete UTF-8 sequence. Decoding the name to a
  // QString and encoding it again would not return the same four bytes.
  const QByteArray name("caf\xe9", 4);
  const QByteArray path = QFile::encodeName(media_) + "/" + name;
  // Made with the system call because QDir takes a QString, which cannot carry this name
  // unchanged.
  ASSERT_EQ(mkdir(path.constData(), 0700), 0);
  frmSelect dialog(&main_, &volumes_);
  StoreOnOk(dialog);
  ChooseDrive(dialog, 2, media_);
  DirectoryList* dir = Dir(dialog, 2);
  QListWidgetItem* line = dir->ItemFor(path);
  ASSERT_NE(line, nullptr) << "a name that is not UTF-8 is listed";
  dir->OpenItem(line);
  Button(dialog, selectionnames::kOK)->click();
  // Compares bytes, so a detour through text anywhere between the list and the stored root would
  // show here.
  EXPECT_EQ(S.Tree[1].RootPath, path.toStdString() + "/");
  rmdir(path.constData());  // QTemporaryDir passes over such names
}

TEST_F(frmSelectTest, DirectoryThatCannotBeListedSaysSoInsteadOfLookingEmpty) {
  frmSelect dialog(&main_, &volumes_);
  StoreOnOk(dialog);
  DirectoryList* dir = Dir(dialog, 1);
  // The row is fetched while Beta still exists. Removing the directory afterwards leaves the row
  // in the list, as if another program had deleted it after the listing.
  QListWidgetItem* line = dir->ItemFor(startDir_ + "/Beta");
  ASSERT_NE(line, nullptr);
  ASSERT_TRUE(QDir(home_ + "/work/Beta").removeRecursively());
  dir->OpenItem(line);

  EXPECT_EQ(dir->item(dir->count() - 1)->text(), "Cannot be read: No such file or directory");
  // Without flags the row can be neither selected nor activated, so the message cannot be opened
  // like a directory.
  EXPECT_EQ(dir->item(dir->count() - 1)->flags(), Qt::NoItemFlags);
}

TEST_F(frmSelectTest, CancelEscAndCloseChangeNothing) {
  const std::function<void(frmSelect&)> ways[] = {
      [](frmSelect& d) { Button(d, selectionnames::kCancel)->click(); },
      [](frmSelect& d) { QTest::keyClick(&d, Qt::Key_Escape); },
      [](frmSelect& d) { d.close(); },
  };
  // Recognisable values stand in both roots beforehand, so a stored path, or an emptied one, would
  // be noticed.
  S.Tree[0].RootPath = "/before/1/";
  S.Tree[1].RootPath = "/before/2/";
  for (const auto& leave : ways) {
    frmSelect dialog(&main_, &volumes_);
    StoreOnOk(dialog);
    // The dialog must be visible first, or the check that it has closed would pass without proving
    // anything.
    dialog.show();
    ChooseDrive(dialog, 1, media_);
    // Both sides are moved away from the start before leaving, so there is a choice that could
    // wrongly be stored.
    Dir(dialog, 1)->OpenItem(Dir(dialog, 1)->ItemFor(QFile::encodeName(media_) + "/photos"));
    ChooseDrive(dialog, 2, "/");
    leave(dialog);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(S.Tree[0].RootPath, "/before/1/");
    EXPECT_EQ(S.Tree[1].RootPath, "/before/2/");
    EXPECT_FALSE(S.DirsSelected);
    // The chosen directory stays empty after a rejection, although photos was opened in the list.
    EXPECT_EQ(dialog.ChosenDirectory1(), "");
  }
  // The next opening starts at the program's directory again.
  frmSelect again(&main_, &volumes_);
  StoreOnOk(again);
  EXPECT_EQ(Dir(again, 1)->Path(), startDir_);
  EXPECT_EQ(Drive(again, 1)->currentData().toString(), home_);
}

TEST_F(frmSelectTest, UnreadableVolumeAsksRetryOrCancel) {
  for (const int side : {1, 2}) {
    SCOPED_TRACE(side);
    // Gives the opposite side: 3 - 1 is 2 and 3 - 2 is 1.
    const int other = 3 - side;
    // Set anew on each pass, because the previous one ends with media_ offline and choosing media_
    // below would then open a box with no answer queued.
    volumes_.Offline = {cdrom_};
    frmSelect dialog(&main_, &volumes_);
    StoreOnOk(dialog);
    DirectoryList* dir = Dir(dialog, side);
    // media_ is ready, so it becomes the last working drive, the one the first Cancel must return
    // to.
    ChooseDrive(dialog, side, media_);

    {  // Cancel: back to the last drive that worked, and its directory list.
      ModalAnswers answers;
      // Queued before the drive is chosen: the box is modal, so ChooseDrive does not return until
      // it has been answered.
      answers.AnswerBox(QMessageBox::Cancel);
      ChooseDrive(dialog, side, cdrom_);
      ExpectAllAnswered(answers);
      ASSERT_EQ(answers.Boxes.size(), 1u);
      EXPECT_EQ(answers.Boxes[0].Title, "ERROR");
      EXPECT_EQ(answers.Boxes[0].Text, "Device not available");
      EXPECT_EQ(answers.Boxes[0].Icon, QMessageBox::Critical);
      EXPECT_EQ(answers.Boxes[0].Buttons, QMessageBox::Retry | QMessageBox::Cancel);
      EXPECT_EQ(Drive(dialog, side)->currentData().toString(), media_);
      EXPECT_EQ(dir->Path(), QFile::encodeName(media_));
    }
    {  // Retry while the medium is still missing asks again; after it is in, the drive shows.
      ModalAnswers answers;
      answers.AnswerBox(QMessageBox::Retry);
      // Answers are used in order. The first Retry finds cdrom_ still offline and brings a second
      // box; the second answer empties Offline, so the next try succeeds after two boxes in all.
      answers.AnswerBox(QMessageBox::Retry, [this] { volumes_.Offline.clear(); });
      ChooseDrive(dialog, side, cdrom_);
      ExpectAllAnswered(answers);
      EXPECT_EQ(answers.Boxes.size(), 2u);
      EXPECT_EQ(Drive(dialog, side)->currentData().toString(), cdrom_);
      EXPECT_EQ(Lines(dir), QStringList({cdrom_, "disc"}));
    }
    {  // The drive that now worked is the one Cancel goes back to.
      // cdrom_ is now shown and ready while media_, the earlier fallback, is offline. Returning to
      // media_ would therefore be a stale choice.
      volumes_.Offline = {media_};
      ModalAnswers answers;
      answers.AnswerBox(QMessageBox::Cancel);
      ChooseDrive(dialog, side, media_);
      ExpectAllAnswered(answers);
      EXPECT_EQ(answers.Boxes.size(), 1u);
      EXPECT_EQ(Drive(dialog, side)->currentData().toString(), cdrom_);
      EXPECT_EQ(dir->Path(), QFile::encodeName(cdrom_));
    }
    EXPECT_EQ(Dir(dialog, other)->Path(), startDir_);
    EXPECT_EQ(Drive(dialog, other)->currentData().toString(), home_);
    EXPECT_FALSE(S.DirsSelected);
  }
}

TEST_F(frmSelectTest, CentresOverTheMovedMainWindowAndTakesItsIcon) {
  QPixmap red(16, 16);
  // One solid colour lets a single pixel from the middle of the icon prove where it came from.
  red.fill(Qt::red);
  main_.setWindowIcon(QIcon(red));
  main_.show();
  for (const QRect& where : {QRect(40, 30, 600, 700), QRect(333, 121, 640, 481)}) {
    main_.setGeometry(where);
    // Lets the move and resize be handled before the dialog is built, so that its position is
    // worked out from the new geometry.
    QCoreApplication::processEvents();
    frmSelect dialog(&main_, &volumes_);
    StoreOnOk(dialog);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QPointF offset =
        QRectF(dialog.frameGeometry()).center() - QRectF(main_.frameGeometry()).center();
    // Windows sit on whole pixels, so a rest of half a pixel is allowed for. Leaving frames aside,
    // a main window at x 333 and 640 wide has its centre at 653, and a dialog 485 wide would need
    // its left edge at 410.5.
    EXPECT_LE(qAbs(offset.x()), 1.0) << where.x();
    EXPECT_LE(qAbs(offset.y()), 1.0) << where.y();
    // At 15 twips to the pixel, 7275 / 15 is 485 and 4590 / 15 is 306.
    EXPECT_EQ(dialog.size(), QSize(485, 306));  // 7275 x 4590 twips: a row for the paths
    EXPECT_EQ(dialog.windowIcon().pixmap(16).toImage().pixelColor(8, 8), QColor(Qt::red));
  }
}

TEST_F(frmSelectTest, EveryControlHasASpokenNameAndTheTabOrderReads) {
  frmSelect dialog(&main_, &volumes_);
  StoreOnOk(dialog);
  dialog.show();
  // Focus belongs to the active window; without one, QApplication::focusWidget() would be null in
  // the loop below.
  QApplication::setActiveWindow(&dialog);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));

  struct Expected {
    const char* Name;
    QString Spoken;
    QAccessible::Role Role;
  };
  const Expected controls[] = {
      {selectionnames::kDir1, "Directory #1 folders", QAccessible::List},
      {selectionnames::kDrive1, "Directory #1 drive", QAccessible::ComboBox},
      {selectionnames::kPath1, "Directory #1 path", QAccessible::EditableText},
      {selectionnames::kBrowse1, "Browse for directory #1", QAccessible::Button},
      {selectionnames::kDir2, "Directory #2 folders", QAccessible::List},
      {selectionnames::kDrive2, "Directory #2 drive", QAccessible::ComboBox},
      {selectionnames::kPath2, "Directory #2 path", QAccessible::EditableText},
      {selectionnames::kBrowse2, "Browse for directory #2", QAccessible::Button},
      {selectionnames::kOK, "OK", QAccessible::Button},
      {selectionnames::kCancel, "CANCEL", QAccessible::Button},
      {selectionnames::kSwap, "Swap the two directories", QAccessible::Button},
  };
  QStringList order;
  for (const Expected& control : controls) {
    auto* widget = dialog.findChild<QWidget*>(QLatin1String(control.Name));
    ASSERT_NE(widget, nullptr) << control.Name;
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    ASSERT_NE(face, nullptr) << control.Name;
    EXPECT_EQ(face->role(), control.Role) << control.Name;
    EXPECT_FALSE(face->state().disabled) << control.Name;
    if (control.Role == QAccessible::ComboBox) {
      // A drive list is spoken by its own name (not by its current entry, as a combo box is
      // on Linux), its entry as its value, and introduced by its frame too.
      EXPECT_EQ(widget->accessibleName(), control.Spoken);
      EXPECT_EQ(face->text(QAccessible::Name), control.Spoken);
      ASSERT_EQ(face->childCount(), 1) << control.Name;
      EXPECT_EQ(face->child(0)->childCount(), Drive(dialog, 1)->count()) << "its entries";
      EXPECT_EQ(face->text(QAccessible::Value), home_ + "  [HOME]");
      const auto labels = face->relations(QAccessible::Label);
      ASSERT_EQ(labels.size(), 1) << control.Name;
      // The first 12 characters of "Directory #1 drive" are "Directory #1", the caption of the
      // frame.
      EXPECT_EQ(labels[0].first->text(QAccessible::Name), control.Spoken.left(12));
    } else {
      EXPECT_EQ(face->text(QAccessible::Name), control.Spoken) << control.Name;
    }
    // Records where the focus really is, not which control is being checked, so the table and the
    // tab order are compared independently. One Tab follows each of the eleven controls, which
    // brings the focus back to the first.
    order << QApplication::focusWidget()->objectName();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  EXPECT_EQ(order,
            QStringList({selectionnames::kDir1, selectionnames::kDrive1, selectionnames::kPath1,
                         selectionnames::kBrowse1, selectionnames::kDir2, selectionnames::kDrive2,
                         selectionnames::kPath2, selectionnames::kBrowse2, selectionnames::kOK,
                         selectionnames::kCancel, selectionnames::kSwap}));
  EXPECT_EQ(QApplication::focusWidget()->objectName(), selectionnames::kDir1) << "Tab goes round";

  // The lines of a directory list are spoken by name, the current one marked as such.
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(Dir(dialog, 1));
  QStringList spoken;
  for (int i = 0; i < list->childCount(); ++i)
    spoken << list->child(i)->text(QAccessible::Name);
  EXPECT_EQ(spoken, QStringList({home_, "work", ".hidden", "Beta", "inner"}));
  // Child 1 is the row for work, the directory the list is in.
  EXPECT_EQ(list->child(1)->text(QAccessible::Description), "current folder");

  // The frames are read by their captions.
  EXPECT_EQ(
      QAccessible::queryAccessibleInterface(dialog.findChild<QGroupBox*>(selectionnames::kFrame2))
          ->text(QAccessible::Name),
      "Directory #2");
  EXPECT_EQ(dialog.windowTitle(), "Select Directories");
  EXPECT_TRUE(Button(dialog, selectionnames::kOK)->isDefault());
}

// Gives null if the dialog has no line edit named Path1 or Path2 for the side.
static QLineEdit* PathField(frmSelect& dialog, int side) {
  return dialog.findChild<QLineEdit*>(QStringLiteral("Path%1").arg(side));
}

TEST_F(frmSelectTest, APathTypedOrPastedIsOpenedAndChosen) {
  frmSelect dialog(&main_, &volumes_);
  StoreOnOk(dialog);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  QLineEdit* path1 = PathField(dialog, 1);
  QLineEdit* path2 = PathField(dialog, 2);
  // The field shows the list's directory and follows it.
  EXPECT_EQ(path1->text(), QFile::decodeName(startDir_));
  Dir(dialog, 1)->OpenItem(Dir(dialog, 1)->ItemFor(QFile::encodeName(home_ + "/work/inner")));
  EXPECT_EQ(path1->text(), home_ + "/work/inner");

  // Enter opens the typed directory in the list, on the drive that holds it; the dialog
  // stays open.
  path2->setFocus();
  path2->setText(media_ + "/photos");
  // The text was set without being opened, so this Enter must open it and must not reach the
  // default button.
  QTest::keyClick(path2, Qt::Key_Return);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(Dir(dialog, 2)->Path(), QFile::encodeName(media_ + "/photos"));
  // Side 2 started on home_; the drive list has to follow the typed path to the volume that holds
  // it.
  EXPECT_EQ(Drive(dialog, 2)->currentData().toString(), media_);

  // OK takes a path typed and not yet opened; one that is not a directory is said in a box
  // and the dialog stays.
  ModalAnswers answers;
  // A single answer is queued for the rest of the test, so exactly one error box is expected: the
  // one for the plain file.
  answers.AnswerBox(QMessageBox::Ok);
  path1->setText(home_ + "/work/notes.txt");
  Button(dialog, selectionnames::kOK)->click();
  ASSERT_EQ(answers.Boxes.size(), 1u);
  EXPECT_EQ(answers.Boxes[0].Text, home_ + "/work/notes.txt: Not a directory");
  EXPECT_EQ(answers.Boxes[0].Icon, QMessageBox::Critical);
  EXPECT_FALSE(S.DirsSelected);
  EXPECT_TRUE(dialog.isVisible());

  // Enter opens the typed path; Enter again, with nothing new typed, is OK.
  path1->setFocus();
  // The trailing slash is typed on purpose: the list must report the directory without it, and the
  // stored root must still end in just one.
  path1->setText(home_ + "/other/");
  QTest::keyClick(path1, Qt::Key_Return);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(Dir(dialog, 1)->Path(), QFile::encodeName(home_ + "/other"));
  // Gives the event loop a turn between the two keys, so whatever the first Enter queued is
  // handled before the second arrives.
  QTest::qWait(1);
  QTest::keyClick(path1, Qt::Key_Return);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(S.Tree[0].RootPath, QFile::encodeName(home_ + "/other/").toStdString());
  EXPECT_EQ(S.Tree[1].RootPath, QFile::encodeName(media_ + "/photos/").toStdString());
  ExpectAllAnswered(answers);
}

TEST_F(frmSelectTest, CompletionOffersTheDirectoriesOfTheFileSystem) {
  frmSelect dialog(&main_, &volumes_);
  QCompleter* completer = PathField(dialog, 1)->completer();
  ASSERT_NE(completer, nullptr);
  // The cast gives null for any other kind of model, which the next check reports.
  auto* model = qobject_cast<QFileSystemModel*>(completer->model());
  ASSERT_NE(model, nullptr);
  EXPECT_TRUE(model->filter() & QDir::Dirs);
  EXPECT_FALSE(model->filter() & QDir::Files);
  // The model reads directories on a thread of its own, as they are asked for.
  const QModelIndex work = model->index(home_ + "/work");
  ASSERT_TRUE(work.isValid());
  model->fetchMore(work);
  // The three rows are .hidden, Beta and inner; notes.txt is left out by the filter. The wait is
  // needed because the rows arrive from the other thread.
  ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount(work) == 3; })) << model->rowCount(work);
  completer->setCompletionPrefix(home_ + "/work/B");
  EXPECT_EQ(completer->completionCount(), 1);
  EXPECT_EQ(completer->currentCompletion(), home_ + "/work/Beta");
}

TEST_F(frmSelectTest, BrowseUsesTheFolderDialogAndSwapExchangesTheSides) {
  // ChooseFolder is a static member shared by all dialogs in the process, and the replacement
  // below refers to locals of this test. It has to be put back before they go out of scope.
  const frmSelect::FolderChooser real = frmSelect::ChooseFolder;
  struct Asked {
    QString Title;
    QString Start;
  };
  std::vector<Asked> asked;
  QString answer = media_ + "/photos";
  // Records what was asked and returns the current value of answer, so changing that variable
  // later changes the next reply without a new function.
  frmSelect::ChooseFolder = [&](QWidget*, const QString& title, const QString& start) {
    asked.push_back({title, start});
    return answer;
  };
  {
    frmSelect dialog(&main_, &volumes_);
    StoreOnOk(dialog);
    Button(dialog, selectionnames::kBrowse2)->click();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Title, "Directory #2");
    EXPECT_EQ(asked[0].Start, QFile::decodeName(startDir_));
    EXPECT_EQ(Dir(dialog, 2)->Path(), QFile::encodeName(media_ + "/photos"));
    EXPECT_EQ(PathField(dialog, 2)->text(), media_ + "/photos");

    // Cancelled, the folder dialog changes nothing.
    answer.clear();
    Button(dialog, selectionnames::kBrowse1)->click();
    EXPECT_EQ(Dir(dialog, 1)->Path(), startDir_);

    // Side 1 still has the starting directory and side 2 has photos, so the exchange must move the
    // drive selection along with the path on both sides.
    Button(dialog, selectionnames::kSwap)->click();
    EXPECT_EQ(Dir(dialog, 1)->Path(), QFile::encodeName(media_ + "/photos"));
    EXPECT_EQ(Drive(dialog, 1)->currentData().toString(), media_);
    EXPECT_EQ(Dir(dialog, 2)->Path(), startDir_);
    EXPECT_EQ(Drive(dialog, 2)->currentData().toString(), home_);
    Button(dialog, selectionnames::kOK)->click();
    EXPECT_EQ(S.Tree[0].RootPath, QFile::encodeName(media_ + "/photos/").toStdString());
    EXPECT_EQ(S.Tree[1].RootPath, startDir_.toStdString() + "/");
  }
  frmSelect::ChooseFolder = real;
}

TEST_F(frmSelectTest, OpensAtTheLastPairAndListsDeepNamesWhole) {
  const QByteArray deep = QFile::encodeName(home_ + "/other/") +
                          QByteArray("a folder with a name far too long for the list's width");
  ASSERT_TRUE(QDir().mkpath(QFile::decodeName(deep)));
  frmSelect dialog(&main_, &volumes_);
  // Takes paths without a trailing slash and puts each side on the volume that holds its path, in
  // place of the current directory.
  dialog.StartAt(QFile::encodeName(media_ + "/photos").toStdString(),
                 QFile::encodeName(home_ + "/other").toStdString());
  EXPECT_EQ(Dir(dialog, 1)->Path(), QFile::encodeName(media_ + "/photos"));
  EXPECT_EQ(Drive(dialog, 1)->currentData().toString(), media_);
  EXPECT_EQ(Dir(dialog, 2)->Path(), QFile::encodeName(home_ + "/other"));

  DirectoryList* list = Dir(dialog, 2);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  QListWidgetItem* line = list->ItemFor(deep);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->toolTip(), QFile::decodeName(deep));
  // With elision off a long name is not shortened with dots; the row keeps its full width, and
  // that is what gives the scroll bar a range.
  EXPECT_EQ(list->textElideMode(), Qt::ElideNone);
  EXPECT_GT(list->horizontalScrollBar()->maximum(), 0) << "the list scrolls to the name's end";
}

TEST(SystemVolumesTest, ListTheRootAndFindTheVolumeOfADirectory) {
  // Uses the machine's real volumes, so the checks hold to what is true of any system: "/" exists,
  // roots are not repeated, and the current directory has a volume.
  SystemVolumes volumes;
  const QList<Volume> list = volumes.Volumes();
  QStringList roots;
  for (const Volume& volume : list)
    roots << volume.RootPath;
  EXPECT_TRUE(roots.contains("/"));
  // A set drops repeated entries, so equal sizes mean that there were none.
  EXPECT_EQ(roots.size(), QSet<QString>(roots.begin(), roots.end()).size()) << "each root once";

  const QString here = QDir::currentPath();
  const QString holder = volumes.VolumeOf(here);
  EXPECT_TRUE(roots.contains(holder)) << here.toStdString();
  // The slash added to the holder keeps a volume /data from being taken for the holder of
  // /database.
  EXPECT_TRUE(holder == "/" || here == holder || here.startsWith(holder + "/"));
  EXPECT_TRUE(volumes.IsReady("/"));
  EXPECT_FALSE(volumes.IsReady("/no/such/volume/here"));
}

}  // namespace

// The dialog can be enlarged, its first size being its least: the lists and the path
// fields take what it gains, the buttons stay on the right, and a long path shows its end.
TEST_F(frmSelectTest, EnlargedTheListsAndPathsGrowAndAPathShowsItsEnd) {
  frmSelect dialog(&main_, &volumes_);
  EXPECT_EQ(dialog.minimumSize(), QSize(485, 306));
  EXPECT_EQ(AppliedWindowFunctions(&dialog), 2 | 32);  // resized and closed, never moved
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  const QRect list = Dir(dialog, 2)->geometry();
  const QRect path = PathField(dialog, 1)->geometry();
  const QRect ok = Button(dialog, selectionnames::kOK)->geometry();
  // Adds 300 to the width and 200 to the height of the first size, 485 by 306.
  dialog.resize(785, 506);
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.size() == QSize(785, 506); }));
  // The list gets half of the added width, 150, and all of the added height, 200. The path field
  // also widens by 150 but keeps its height and moves down by 200, and OK moves right by the full
  // 300.
  EXPECT_EQ(Dir(dialog, 2)->geometry(), list.adjusted(0, 0, 150, 200));
  EXPECT_EQ(PathField(dialog, 1)->geometry(), path.translated(0, 200).adjusted(0, 0, 150, 0));
  // QRect::right() is the last column inside the rectangle, so 1 is added to reach the edge; the
  // other 4 is the gap before the button.
  EXPECT_EQ(PathField(dialog, 2)->geometry().right() + 1 + 4,
            Button(dialog, selectionnames::kBrowse2)->geometry().left());
  EXPECT_EQ(Button(dialog, selectionnames::kOK)->geometry(), ok.translated(300, 0));
  EXPECT_LE(Button(dialog, selectionnames::kBrowse2)->geometry().right(), dialog.width());

  // The field shows the end of the list's directory, also after a swap.
  QLineEdit* field = PathField(dialog, 1);
  Dir(dialog, 1)->SetPath("/", QFile::encodeName(home_ + "/work"));
  ASSERT_EQ(field->text(), home_ + "/work");
  EXPECT_EQ(field->cursorPosition(), field->text().size());
  // Puts the cursor at the front before the swap, so an end position seen afterwards in the other
  // field cannot have been carried over from this one.
  field->setCursorPosition(0);
  Button(dialog, selectionnames::kSwap)->click();
  EXPECT_EQ(PathField(dialog, 2)->text(), home_ + "/work");
  EXPECT_EQ(PathField(dialog, 2)->cursorPosition(), PathField(dialog, 2)->text().size());
}
