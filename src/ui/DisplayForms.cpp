#include "DisplayForms.h"

#include <QFile>
#include <QList>
#include <cmath>

namespace vantrel {
namespace {

// A path split into code points, so that a character outside the basic plane counts once
// and is never cut in half.
struct PathText {
  explicit PathText(const QString& path) : points(path.toUcs4()) {}

  qsizetype Length() const { return points.size(); }
  bool FromRoot() const { return !points.isEmpty() && points.front() == U'/'; }
  // The first character, upper-cased; a "/" stays itself.
  QString First() const {
    if (points.isEmpty()) return {};
    const char32_t upper = QChar::toUpper(static_cast<char32_t>(points.front()));
    return QString::fromUcs4(&upper, 1);
  }
  QString From(qsizetype start) const {
    if (start >= points.size()) return {};
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()) + start,
                             points.size() - start);
  }
  QString Last(qsizetype count) const {
    count = std::clamp<qsizetype>(count, 0, points.size());
    return From(points.size() - count);
  }
  // What stands for the part that is left out: "/..." below the root, "D:\..." after a drive.
  QString Elision() const { return FromRoot() ? QStringLiteral("/...") : First() + ":\\..."; }

  QList<uint> points;
};

}  // namespace

QString DecodePath(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
}

QString PathDisplayForm(const QString& path, double width) {
  const PathText text(path);
  if (text.Length() == 0) return {};
  const double fitting = width / 7.0;
  if (fitting >= static_cast<double>(text.Length())) return text.First() + text.From(1);
  // nearbyint under the default rounding mode sends an exact half to the even neighbour.
  const auto tail = static_cast<qsizetype>(std::nearbyint(fitting - 5.0));
  return text.Elision() + text.Last(tail);
}

QString ProgressLabelText(const QString& path) {
  const PathText text(path);
  const QString open = QStringLiteral("\"  ");
  if (text.Length() <= 50) return open + text.First() + text.From(1) + QStringLiteral("  \"");
  return open + text.Elision() + text.Last(45) + QStringLiteral("   \"");
}

}  // namespace vantrel
