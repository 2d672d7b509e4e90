#include "Fonts.h"

#include <QFontDatabase>
#include <QString>

namespace vantrel {
namespace {

QFont Font(const QString& family, double points, bool bold) {
  QFont font(family);
  font.setPointSizeF(points);
  font.setBold(bold);
  return font;
}

}  // namespace

QFont SansSerifFont(double points, bool bold) {
  return Font(QStringLiteral("MS Sans Serif"), points, bold);
}

QFont SerifFont(double points, bool bold) {
  return Font(QStringLiteral("Times New Roman"), points, bold);
}

// Fontconfig's usual stand-in for "MS Sans Serif" is much wider than the original, which cuts
// the toolbar's captions; the metric-compatible face of Arial, when installed, keeps the
// widths the captions were laid out for.
void PreferMetricCompatibleFaces() {
  static const bool done = [] {
    const QString wanted = QStringLiteral("Liberation Sans");
    if (QFontDatabase::hasFamily(wanted)) {
      QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), wanted);
    }
    return true;
  }();
  (void)done;
}

}  // namespace vantrel
