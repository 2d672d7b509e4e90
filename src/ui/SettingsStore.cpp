#include "SettingsStore.h"

#include <QSettings>
#include <QString>

namespace vantrel {
namespace {

double ReadNumber(const QSettings& store, const char* key, double fallback) {
  const QString text =
      store.value(QStringLiteral("Settings/") + key, QString::number(fallback)).toString();
  bool ok = false;
  const double value = text.trimmed().toDouble(&ok);
  return ok ? value : fallback;
}

}  // namespace

MainGeometry ReadMainGeometry() {
  // A store object per use: another one may have written since.
  const QSettings store(QStringLiteral("Vantrel"), QStringLiteral("Vantrel"));
  MainGeometry geometry;
  geometry.Left = ReadNumber(store, "MainLeft", geometry.Left);
  geometry.Top = ReadNumber(store, "MainTop", geometry.Top);
  geometry.Width = ReadNumber(store, "MainWidth", geometry.Width);
  geometry.Height = ReadNumber(store, "MainHeight", geometry.Height);
  return geometry;
}

void SaveMainGeometry(int left, int top, int width, int height) {
  QSettings store(QStringLiteral("Vantrel"), QStringLiteral("Vantrel"));
  store.setValue(QStringLiteral("Settings/MainLeft"), QString::number(left));
  store.setValue(QStringLiteral("Settings/MainTop"), QString::number(top));
  store.setValue(QStringLiteral("Settings/MainWidth"), QString::number(width));
  store.setValue(QStringLiteral("Settings/MainHeight"), QString::number(height));
  store.sync();
}

void FlushSettings() {
  QSettings store(QStringLiteral("Vantrel"), QStringLiteral("Vantrel"));
  store.sync();
}

}  // namespace vantrel
