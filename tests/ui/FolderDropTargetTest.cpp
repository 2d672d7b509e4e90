// Folders dropped from a file manager on the main window's path boxes.
#include "MainWindowFixture.h"

TEST_F(MainWindowTest, FoldersDroppedOnThePathBoxesChooseTheirSides) {
  DifferentTrees trees;
  WriteFile(trees.temp / "file.txt", "x");
  Open();
  auto* text6 = Find<QLineEdit>(names::kDir1PathBox);
  auto* text7 = Find<QLineEdit>(names::kDir2PathBox);
  const QString a = QString::fromStdString(vantrel::MakeRootPath(trees.A()));
  const QString b = QString::fromStdString(vantrel::MakeRootPath(trees.B()));

  // One folder on the second box waits there; the first box's folder completes the pair.
  bool accepted = false;
  DropOn(text7, {trees.B()}, &accepted);
  EXPECT_TRUE(accepted);
  EXPECT_EQ(States(), kIdle);
  EXPECT_EQ(text6->text(), "");
  EXPECT_EQ(text7->text(), vantrel::PathDisplayForm(b, text7->width()));
  DropOn(text6, {trees.A()});
  EXPECT_EQ(States(), kReady);
  EXPECT_EQ(S().Tree[0].RootPath, a.toStdString());
  EXPECT_EQ(S().Tree[1].RootPath, b.toStdString());

  // In the ready state a drop replaces its side; two folders fill both in their order.
  DropOn(text6, {trees.B()});
  EXPECT_EQ(S().Tree[0].RootPath, b.toStdString());
  EXPECT_EQ(S().Tree[1].RootPath, b.toStdString());
  DropOn(text7, {trees.A(), trees.B()});
  EXPECT_EQ(S().Tree[0].RootPath, a.toStdString());
  EXPECT_EQ(S().Tree[1].RootPath, b.toStdString());

  // A file is not a folder to compare.
  DropOn(text6, {trees.temp / "file.txt"}, &accepted);
  EXPECT_FALSE(accepted);
  EXPECT_EQ(S().Tree[0].RootPath, a.toStdString());

  // Once a run has begun, the pair stays until New Session.
  Start();
  DropOn(text6, {trees.B()}, &accepted);
  EXPECT_FALSE(accepted);
  EXPECT_EQ(S().Tree[0].RootPath, a.toStdString());
  EXPECT_EQ(States(), kFinishedWithErrors);
}
