// The display forms of paths: the main window's path boxes and the progress window's labels.
#include <gtest/gtest.h>

#include <QList>
#include <QString>
#include <ostream>

#include "DisplayForms.h"

// Failures show the text, not its bytes.
static void PrintTo(const QString& text, std::ostream* out) {
  *out << text.toStdString();
}

namespace {

using vantrel::PathDisplayForm;
using vantrel::ProgressLabelText;

QString Repeat(char c, int count) {
  return QString(count, QLatin1Char(c));
}

struct FormCase {
  const char* Path;
  double Width;
  const char* Shown;
};

TEST(PathDisplayForm, FollowsTheWidthRule) {
  const FormCase cases[] = {
      // 256 / 7 = 36.57: a path of 40 characters keeps its last 32 (31.57 rounds up).
      {"d:\\data\\projects\\2001\\reports\\quarterly\\", 256,
       "D:\\...projects\\2001\\reports\\quarterly\\"},
      {"c:\\", 256, "C:\\"},
      // The same rule below the root: "/..." and the tail, nothing upper-cased.
      {"/srv/data/projects/2001/reports/quarterly/", 256, "/...projects/2001/reports/quarterly/"},
      {"/home/ann/", 256, "/home/ann/"},
      {"/", 256, "/"},
      // An exact half goes to the even neighbour: 37.5 - 5 gives 32, 38.5 - 5 gives 34.
      {"/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/", 262.5,
       "/...aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/"},
      {"/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/", 269.5,
       "/...aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/"},
  };
  for (const FormCase& c : cases) {
    EXPECT_EQ(PathDisplayForm(QString::fromLatin1(c.Path), c.Width), QString::fromLatin1(c.Shown))
        << c.Path << " at " << c.Width;
  }
}

TEST(PathDisplayForm, ShowsAPathWholeUpToTheWidthInCharacters) {
  // 256 / 7 = 36.57 characters fit: 36 are shown whole, with the drive letter upper-cased.
  const QString fits = QStringLiteral("c:\\") + Repeat('x', 32) + QStringLiteral("\\");
  ASSERT_EQ(fits.size(), 36);
  EXPECT_EQ(PathDisplayForm(fits, 256), QStringLiteral("C") + fits.mid(1));
  const QString longer = fits + QStringLiteral("y\\");
  EXPECT_EQ(PathDisplayForm(longer, 256), QStringLiteral("C:\\...") + longer.right(32));
}

TEST(PathDisplayForm, CountsACharacterOutsideTheBasicPlaneOnce) {
  // 35 characters, one of them a single code point of two UTF-16 units: still shown whole.
  const QString path = QStringLiteral("/") + Repeat('a', 32) + QString::fromUcs4(U"\U0001F4C1") +
                       QStringLiteral("/");
  ASSERT_EQ(path.toUcs4().size(), 35);
  EXPECT_EQ(PathDisplayForm(path, 245), path);
  // 245 / 7 - 5 = 30 characters of tail, the whole character among them.
  EXPECT_EQ(PathDisplayForm(path + Repeat('b', 10), 245),
            QStringLiteral("/...") + Repeat('a', 18) + QString::fromUcs4(U"\U0001F4C1") +
                QStringLiteral("/") + Repeat('b', 10));
}

TEST(ProgressLabelText, QuotesShortPathsWholeAndCutsLongOnes) {
  EXPECT_EQ(ProgressLabelText(QStringLiteral("c:\\Data\\Old\\")),
            QStringLiteral("\"  C:\\Data\\Old\\  \""));
  const QString example =
      QStringLiteral("D:\\Projects\\Archive\\2001\\Customer Reports\\Quarterly\\Summaries\\");
  ASSERT_EQ(example.size(), 62);
  const QString shown = ProgressLabelText(example);
  EXPECT_EQ(shown,
            QStringLiteral("\"  D:\\...ve\\2001\\Customer Reports\\Quarterly\\Summaries\\   \""));
  EXPECT_EQ(shown.size(), 58);
}

TEST(ProgressLabelText, CutsAtFiftyCharacters) {
  const QString fifty = QStringLiteral("/") + Repeat('a', 48) + QStringLiteral("/");
  EXPECT_EQ(ProgressLabelText(fifty), QStringLiteral("\"  ") + fifty + QStringLiteral("  \""));
  const QString fiftyOne = QStringLiteral("/b") + fifty.mid(1);
  ASSERT_EQ(fiftyOne.size(), 51);
  EXPECT_EQ(ProgressLabelText(fiftyOne),
            QStringLiteral("\"  /...") + fiftyOne.right(45) + QStringLiteral("   \""));
  // Only a drive letter changes case; the rest of the path is shown as stored.
  EXPECT_EQ(ProgressLabelText(QStringLiteral("e:\\Mixed\\Case\\")),
            QStringLiteral("\"  E:\\Mixed\\Case\\  \""));
}

}  // namespace
