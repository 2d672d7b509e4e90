#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "TreeSides.h"

namespace vantrel {
struct Session;
}

// Why operand cannot be a side of the comparison, as a box says it ("PATH: reason"), or an
// empty string: a directory, a listing file whose header reads, or a tree on another
// machine written so that it can be reached safely.
std::string SideRefusal(const std::string& operand);

// The two sides the desktop program compares as the user named them: directories, listings
// saved by vantrel-compare --save-listing, or trees on other machines ([user@]host:PATH,
// ssh://). A listing is opened and a remote tree's ssh client started for each run, and
// both are let go after it, so that Compare Again reads them anew.
class RunSides {
 public:
  RunSides() = default;
  RunSides(const RunSides&) = delete;
  RunSides& operator=(const RunSides&) = delete;

  // ChooseRoots with the operands kept as named: a directory's root path is its operand, and
  // a listing or a remote tree is shown as named until a run reads the root it records.
  void Choose(vantrel::Session& S, const std::string& first, const std::string& second);
  // The side's operand (0 or 1), as Recent keeps it.
  const std::string& Operand(int t) const { return operands_[t]; }

  // Opens the sides for a run and makes them its roots; waiting is called while a remote
  // side has sent nothing yet, and its true gives up. False, with the reason in failure
  // (empty where waiting gave up), when a side cannot be opened: the run does not begin.
  bool Open(vantrel::Session& S, const std::function<bool()>& waiting, QString& failure);
  // After the run: the clients still running are ended (by their process ids), and the
  // listings let go. Returns what the sides said that the run's entries not read do not:
  // each line the far side wrote, after its host's name, and each failure; nothing after a
  // stop the user asked for.
  QStringList End(vantrel::Session& S);

 private:
  void Release(vantrel::Session& S);

  std::string operands_[2];
  vantrel::TreeSide sides_[2];
  std::mutex saidLock_;
  QStringList said_;
};
