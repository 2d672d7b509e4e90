// What the result boxes do with a record: Copy Path, Open Containing Folder, Copy Record and
// the tooltip, all with the paths exactly as the run met them.
#include "MainWindowFixture.h"

TEST_F(MainWindowTest, CopyPathKeepsTheBytesOfANameThatIsNotUtf8InItsTextAndFileUri) {
  TempDir temp;
  for (const char* dir : {"A", "B"})
    MakeDir(temp / dir);
  WriteFile(temp / "A/caf\xe9 100%.txt", "x");
  Open();
  Select(temp / "A", temp / "B");
  Start();
  ASSERT_EQ(S().Result.FileMissingCount, 1);
  window->Records().CopyPath(vantrel::ErrorKind::FileMissing, 0);
  // The text is the shell's form of the bytes, which a terminal takes back exactly.
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "$'" + temp / "A/caf\\xE9 100%.txt'");
  const QByteArray uri = QApplication::clipboard()->mimeData()->data("text/uri-list");
  EXPECT_TRUE(uri.endsWith("/A/caf%E9%20100%25.txt\r\n")) << uri.toStdString();
  EXPECT_EQ(QByteArray::fromPercentEncoding(uri.mid(7).chopped(2)).toStdString(),
            temp / "A/caf\xe9 100%.txt");
}

TEST_F(MainWindowTest, RecordActionsGiveTheExactPathsOfARecord) {
  TempDir temp;
  for (const char* dir : {"A", "A/Sub Dir", "B"})
    MakeDir(temp / dir);
  WriteFile(temp / "A/MiXed Case.txt", "m");
  WriteFile(temp / "A/Size.Txt", "333");
  WriteFile(temp / "B/size.TXT", "55555");
  Open();
  Select(temp / "A", temp / "B");
  Start();
  ASSERT_EQ(S().Result.DirMissingCount, 1);
  ASSERT_EQ(S().Result.FileMissingCount, 1);
  ASSERT_EQ(S().Result.SizeErrorCount, 1);
  using vantrel::ErrorKind;
  QClipboard* clipboard = QApplication::clipboard();
  auto copied = [&](ErrorKind kind, qsizetype line) {
    clipboard->clear();
    window->Records().CopyPath(kind, line);
    return clipboard->text().toStdString();
  };
  // The boxes show the paths upper-cased; Copy Path gives them as they are on disk, and for a
  // size difference the path of the line.
  EXPECT_TRUE(BoxText(2).contains("MIXED CASE.TXT"));
  EXPECT_EQ(copied(ErrorKind::FileMissing, 0), temp / "A/MiXed Case.txt");
  EXPECT_EQ(copied(ErrorKind::DirectoryMissing, 0), temp / "A/Sub Dir");
  EXPECT_EQ(copied(ErrorKind::FileSize, 0), temp / "A/Size.Txt");
  EXPECT_EQ(copied(ErrorKind::FileSize, 1), temp / "B/size.TXT");
  EXPECT_EQ(copied(ErrorKind::FileSize, 2), "") << "an empty line is no record";
  window->Records().CopyPath(ErrorKind::FileMissing, 0);
  EXPECT_EQ(clipboard->mimeData()->data("text/uri-list").toStdString(),
            "file://" +
                QByteArray::fromStdString(temp / "A/MiXed Case.txt")
                    .toPercentEncoding("/")
                    .toStdString() +
                "\r\n");

  window->Records().CopyRecord(ErrorKind::FileSize, 1);
  EXPECT_EQ(clipboard->text(), Box(3)->line(0) + "\n" + Box(3)->line(1));

  const QString tip = Box(2)->LineToolTip(0);
  EXPECT_TRUE(tip.contains(QString::fromStdString(temp / "A/MiXed Case.txt"))) << tip.toStdString();
  EXPECT_TRUE(tip.contains(QString::fromStdString(temp / "B/"))) << tip.toStdString();

  // Open Containing Folder, from the menu, a double click or Enter: the folder that holds the
  // line's path.
  const auto real = RecordActions::OpenFolder;
  std::vector<QUrl> opened;
  RecordActions::OpenFolder = [&](const QUrl& url) {
    opened.push_back(url);
    return true;
  };
  QMenu menu;
  Box(1)->AddLineActions(menu, 0);
  ASSERT_EQ(menu.actions().size(), 3);
  EXPECT_EQ(menu.actions()[0]->text(), "Copy &Path");
  EXPECT_EQ(menu.actions()[1]->text(), "&Open Containing Folder");
  EXPECT_EQ(menu.actions()[2]->text(), "Copy &Record");
  for (QAction* action : menu.actions())
    EXPECT_TRUE(action->isEnabled());
  menu.actions()[1]->trigger();
  Box(3)->setFocus();
  QTest::keyClick(Box(3), Qt::Key_Down);
  QTest::keyClick(Box(3), Qt::Key_Return);
  RecordActions::OpenFolder = real;
  EXPECT_EQ(opened, (std::vector<QUrl>{QUrl::fromLocalFile(QString::fromStdString(temp / "A")),
                                       QUrl::fromLocalFile(QString::fromStdString(temp / "B"))}));

  QMenu blank;
  Box(1)->AddLineActions(blank, 1);
  for (QAction* action : blank.actions())
    EXPECT_FALSE(action->isEnabled());
}

// Answers the next popup menu from a timer, as the user would with keys: `answer` gets the
// menu once it is shown.
void AnswerMenu(std::function<void(QMenu*)> answer) {
  auto* poll = new QTimer;
  poll->setInterval(5);
  QObject::connect(poll, &QTimer::timeout, [poll, answer = std::move(answer)] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr || !menu->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    answer(menu);
  });
  poll->start();
}

// Without a mouse: the caret goes to a record, and Shift+F10 or the Menu key (which the
// window system turns into a context menu event from the keyboard) opens its menu there,
// with Copy Path ready for Enter.
TEST_F(MainWindowTest, ShiftF10AndTheMenuKeyOpenTheRecordMenuAtTheCaret) {
  SixMissingFiles trees;
  Open();
  Select(trees.A(), trees.B());
  Start();
  ResultView* box = Box(2);
  box->setFocus();
  QTest::keyClick(box, Qt::Key_Down);
  QTest::keyClick(box, Qt::Key_Down);  // record 2, on its first line
  QApplication::clipboard()->clear();
  QString active;
  QPoint shownAt;
  AnswerMenu([&](QMenu* menu) {
    active = menu->activeAction() ? menu->activeAction()->text() : QString();
    shownAt = menu->pos();
    QTest::keyClick(menu, Qt::Key_Return);
  });
  QTest::keyClick(box, Qt::Key_F10, Qt::ShiftModifier);
  EXPECT_EQ(active, "Copy &Path");
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), trees.A() + "/d2/f.txt");
  const QRect caret = box->CharacterRect(box->CursorOffset());
  EXPECT_EQ(shownAt, box->viewport()->mapToGlobal(caret.bottomLeft()));

  QTest::keyClick(box, Qt::Key_Down);  // the empty line after record 2, which is no record
  QTest::keyClick(box, Qt::Key_Down);  // record 3
  AnswerMenu([](QMenu* menu) { QTest::keyClick(menu, Qt::Key_R); });  // Copy &Record
  QContextMenuEvent fromKeyboard(QContextMenuEvent::Keyboard, QPoint(1, 1), QPoint(1, 1));
  QApplication::sendEvent(box, &fromKeyboard);
  EXPECT_EQ(QApplication::clipboard()->text(), box->line(4));
  EXPECT_TRUE(box->line(4).startsWith(" 3-"));
}

// A name holding a line feed takes more than one line of its box: every line of the record is
// its own, Copy Path on any of them gives its path (the second file's only from a size
// record's "While" line on), and records after it are found as before. A piece of a name
// that looks like the start of another record is no record.
TEST_F(MainWindowTest, EveryLineOfARecordWithALineFeedGivesThatRecordsPaths) {
  TempDir temp;
  for (const char* dir : {"A", "B"})
    MakeDir(temp / dir);
  WriteFile(temp / "A/a\n 2-        x", "1");
  WriteFile(temp / "A/b.txt", "1");
  WriteFile(temp / "A/s\nize", "333");
  WriteFile(temp / "B/s\nize", "55555");
  Open();
  Select(temp / "A", temp / "B");
  Start();
  ASSERT_EQ(S().Result.FileMissingCount, 2);
  ASSERT_EQ(S().Result.SizeErrorCount, 1);
  using vantrel::ErrorKind;
  QClipboard* clipboard = QApplication::clipboard();
  auto copied = [&](ErrorKind kind, qsizetype line) {
    clipboard->clear();
    window->Records().CopyPath(kind, line);
    return clipboard->text().toStdString();
  };
  // Box 2: record 1 on lines 0 and 1, its empty line 2, record 2 on line 3.
  ASSERT_TRUE(Box(2)->line(1).startsWith(" 2-        X"));
  const std::string first = "$'" + temp / "A/a\\n 2-        x'";
  EXPECT_EQ(copied(ErrorKind::FileMissing, 0), first);
  EXPECT_EQ(copied(ErrorKind::FileMissing, 1), first);
  EXPECT_EQ(copied(ErrorKind::FileMissing, 2), "");
  EXPECT_EQ(copied(ErrorKind::FileMissing, 3), temp / "A/b.txt");
  window->Records().CopyRecord(ErrorKind::FileMissing, 1);
  EXPECT_EQ(clipboard->text(), Box(2)->line(0) + "\n" + Box(2)->line(1));

  // Box 3: "S", "IZE ... While S", "IZE ...": lines 0 and 1 up to its end are tree 1's.
  EXPECT_EQ(copied(ErrorKind::FileSize, 0), "$'" + temp / "A/s\\nize'");
  EXPECT_EQ(copied(ErrorKind::FileSize, 1), "$'" + temp / "A/s\\nize'");
  EXPECT_TRUE(Box(3)->line(2).startsWith("While"));
  EXPECT_EQ(copied(ErrorKind::FileSize, 2), "$'" + temp / "B/s\\nize'");
  EXPECT_EQ(copied(ErrorKind::FileSize, 3), "$'" + temp / "B/s\\nize'");
  EXPECT_EQ(copied(ErrorKind::FileSize, 4), "");
  EXPECT_TRUE(Box(3)->LineToolTip(3).contains("/B/s\nize"));
}
