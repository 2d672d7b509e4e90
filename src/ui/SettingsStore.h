#pragma once

#include <QStringList>
#include <string>
#include <vector>

// The per-user settings store, "Settings" of the application "Vantrel": the main window's
// geometry in twips, kept as decimal text, and the choices the windows remember.
namespace vantrel {

struct MainGeometry {
  double Left = 1000;
  double Top = 1000;
  double Width = 7000;
  double Height = 8000;
};

// The stored geometry; a value that is absent or not a number gives its default.
MainGeometry ReadMainGeometry();
// Whether a size of the main window has been stored at all: before the first close, there
// is none.
bool HasStoredMainGeometry();

// Stores the four values as decimal text, in the order Left, Top, Width, Height.
void SaveMainGeometry(int left, int top, int width, int height);

// Run > Follow Symbolic Links, under "FollowLinks"; off when absent.
bool ReadFollowLinks();
void SaveFollowLinks(bool follow);

// Run > Compare Contents, under "CompareContents"; off when absent.
bool ReadCompareContents();
void SaveCompareContents(bool compare);
// A checkable option of the Run menu, under its key (such as "CaseSensitive"); off when
// absent.
bool ReadRunChoice(const char* key);
void SaveRunChoice(const char* key, bool on);

// Run > Exclusions..., one pattern a value, under "Exclusions".
QStringList ReadExclusions();
void SaveExclusions(const QStringList& patterns);

// The pairs of directories chosen last, the latest first, as the system names them, under
// "Recent". Saving a pair puts it first and keeps at most kRecentPairs.
struct DirectoryPair {
  std::string First;
  std::string Second;
  bool operator==(const DirectoryPair&) const = default;
};
inline constexpr int kRecentPairs = 6;
std::vector<DirectoryPair> ReadRecentPairs();
void SaveRecentPair(const DirectoryPair& pair);

// Writes everything pending to the store, before the program ends without unwinding.
void FlushSettings();

}  // namespace vantrel
