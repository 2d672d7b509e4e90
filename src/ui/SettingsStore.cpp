/*
 * Keeps the program's choices between sessions in QSettings, under keys that begin with
 * "Settings/". Each function opens its own store object; objects for the same store share their
 * data within the process, so a value saved by one is seen by the next. A reader gives a default
 * or an empty list for an absent key, so nothing has to be set up before the first start.
 * SaveMainGeometry and FlushSettings write to permanent storage at once, while the other savers
 * leave the moment to QSettings.
 */
#include "SettingsStore.h"

#include <QSettings>
#include <QString>

namespace vantrel {
namespace {

// An absent key yields the fallback as text, which is then parsed like a stored value. Stored
// "7000" gives 7000; "wide" or an empty text fails to parse and gives the fallback.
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
  // Each field still holds its default from MainGeometry here and serves as its own fallback, so
  // one bad value does not spoil the other three.
  geometry.Left = ReadNumber(store, "MainLeft", geometry.Left);
  geometry.Top = ReadNumber(store, "MainTop", geometry.Top);
  geometry.Width = ReadNumber(store, "MainWidth", geometry.Width);
  geometry.Height = ReadNumber(store, "MainHeight", geometry.Height);
  return geometry;
}

// ReadMainGeometry cannot tell this, as it returns defaults and stored values alike. Either size
// is enough; a stored position alone does not count.
bool HasStoredMainGeometry() {
  const QSettings store(QStringLiteral("Vantrel"), QStringLiteral("Vantrel"));
  return store.contains(QStringLiteral("Settings/MainWidth")) ||
         store.contains(QStringLiteral("Settings/MainHeight"));
}

void SaveMainGeometry(int left, int top, int width, int height) {
  QSettings store(QStringLiteral("Vantrel"), QStringLiteral("Vantrel"));
  store.setValue(QStringLiteral("Settings/MainLeft"), QString::number(left));
  store.setValue(QStringLiteral("Settings/MainTop"), QString::number(top));
  store.setValue(QStringLiteral("Settings/MainWidth"), QString::number(width));
  store.setValue(QStringLiteral("Settings/MainHeight"), QString::number(height));
  store.sync();
}

bool ReadFollowLinks() {
  const QSettings store(QStringLiteral("Vantrel"), QStringLiteral("Vantrel"));
  return store.value(QStringLiteral("Settings/FollowLinks"), false).toBool();
}

void SaveFollowLinks(bool follow) {
  QSettings store(QStringLiteral("Vantrel"), QStringLiteral("Vantrel"));
  store.setValue(QStringLiteral("Settings/FollowLinks"), follow);
}

bool ReadCompareContents() {
  const QSettings store(QStringLiteral("Vantrel"), QStringLiteral("Vantrel"));
  return store.value(QStringLiteral("Settings/CompareContents"), false).toBool();
}

void SaveCompareContents(bool compare) {
  QSettings store(QStringLiteral("Vantrel"), QStringLiteral("Vantrel"));
  store.setValue(QStringLiteral("Settings/CompareContents"), compare);
}

bool ReadRunChoice(const char* key) {
  const QSettings store(QStringLiteral("Vantrel"), QStringLiteral("Vantrel"));
  // The key shares one group with the other settings, so it must differ from names used for
  // something else, such as "Recent" or "Exclusions".
  return store.value(QStringLiteral("Settings/") + QLatin1String(key), false).toBool();
}

void SaveRunChoice(const char* key, bool on) {
  QSettings store(QStringLiteral("Vantrel"), QStringLiteral("Vantrel"));
  store.setValue(QStringLiteral("Settings/") + QLatin1String(key), on);
}

QStringList ReadExclusions() {
  const QSettings store(QStringLiteral("Vantrel"), QStringLiteral("Vantrel"));
  // An absent value gives an empty list, and a lone string, as a list of one may come back from
  // the store, gives a list of one.
  return store.value(QStringLiteral("Settings/Exclusions")).toStringList();
}

void SaveExclusions(const QStringList& patterns) {
  QSettings store(QStringLiteral("Vantrel"), QStringLiteral("Vantrel"));
  store.setValue(QStringLiteral("Settings/Exclusions"), patterns);
}

std::vector<DirectoryPair> ReadRecentPairs() {
  // Not const, unlike the stores in the other readers, because reading an array changes the
  // object's current position.
  QSettings store(QStringLiteral("Vantrel"), QStringLiteral("Vantrel"));
  std::vector<DirectoryPair> pairs;
  // Kept as bytes, so that a name that is not valid UTF-8 comes back as it was.
  const int size = store.beginReadArray(QStringLiteral("Settings/Recent"));
  // Bounded by kRecentPairs as well, so a longer stored array is cut to its latest pairs.
  for (int i = 0; i < size && i < kRecentPairs; ++i) {
    store.setArrayIndex(i);
    DirectoryPair pair{store.value(QStringLiteral("First")).toByteArray().toStdString(),
                       store.value(QStringLiteral("Second")).toByteArray().toStdString()};
    // A missing half reads as empty, and such a pair is dropped; the result can therefore be
    // shorter than the stored size.
    if (!pair.First.empty() && !pair.Second.empty()) pairs.push_back(pair);
  }
  store.endArray();
  return pairs;
}

void SaveRecentPair(const DirectoryPair& pair) {
  std::vector<DirectoryPair> pairs = ReadRecentPairs();
  // Taking out an equal pair first moves it instead of doubling it: with A, B, C stored, saving B
  // gives B, A, C. The order within a pair counts, so the same two directories swapped are another
  // pair.
  std::erase(pairs, pair);
  pairs.insert(pairs.begin(), pair);
  // A new pair on top of six makes seven, and the oldest, at the end, falls away.
  if (pairs.size() > kRecentPairs) pairs.resize(kRecentPairs);
  QSettings store(QStringLiteral("Vantrel"), QStringLiteral("Vantrel"));
  // The old array is removed whole, so that no entry beyond the new size stays behind.
  store.remove(QStringLiteral("Settings/Recent"));
  store.beginWriteArray(QStringLiteral("Settings/Recent"), static_cast<int>(pairs.size()));
  for (int i = 0; i < static_cast<int>(pairs.size()); ++i) {
    store.setArrayIndex(i);
    store.setValue(QStringLiteral("First"), QByteArray::fromStdString(pairs[i].First));
    store.setValue(QStringLiteral("Second"), QByteArray::fromStdString(pairs[i].Second));
  }
  store.endArray();
}

void FlushSettings() {
  QSettings store(QStringLiteral("Vantrel"), QStringLiteral("Vantrel"));
  // A new object can write out what earlier ones left pending, since they share the same data in
  // the process.
  store.sync();
}

}  // namespace vantrel
