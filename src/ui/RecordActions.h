#pragma once

#include <QtGlobal>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "ErrorRecord.h"

class QString;
class QUrl;
class QWidget;
class RecordIndex;
struct MainControls;

namespace vantrel {
struct Session;
}

// What the main window's result boxes do with the record on a line: Copy Path, Open
// Containing Folder and Copy Record in the box's context menu (Enter and a double click open
// the folder), and the record's paths as the line's tooltip. A record is read from the
// session's record store by the number its first line shows, so the paths are exactly those
// the run met, not the upper-cased form the box shows.
class RecordActions {
 public:
  // The record shown on a line (0-based) of a kind's result box, with the lines it takes in
  // the box's whole text and whether the line is its second path's (a size difference
  // names both files). Every line of a record is its own, also those a name holding a line
  // feed adds.
  struct ShownRecord {
    vantrel::ErrorRecord Record;
    qsizetype FirstLine = 0;
    qsizetype LastLine = 0;
    bool SecondPath = false;
  };

  // Gives each result box of controls its menu actions, tooltip and activation; window is
  // the owner of the message a failure shows.
  RecordActions(const vantrel::Session& session, const MainControls& controls, QWidget* window);
  ~RecordActions();

  // Nothing for a line of no record.
  std::optional<ShownRecord> RecordOnLine(vantrel::ErrorKind kind, qsizetype line) const;
  void CopyPath(vantrel::ErrorKind kind, qsizetype line) const;
  void OpenContainingFolder(vantrel::ErrorKind kind, qsizetype line) const;
  void CopyRecord(vantrel::ErrorKind kind, qsizetype line) const;
  // The record's paths; empty for a line of no record.
  QString ToolTip(vantrel::ErrorKind kind, qsizetype line) const;

  // Where the records of kind stand in its box, as the box shows them now; the filter
  // finds its records' lines and paths here too.
  RecordIndex& Index(vantrel::ErrorKind kind) const;

  // Shows a folder in the desktop's file manager; tests put their own here.
  static std::function<bool(const QUrl&)> OpenFolder;

 private:
  void Connect(vantrel::ErrorKind kind);

  const vantrel::Session& S;
  const MainControls& controls_;
  QWidget* window_;
  mutable std::unique_ptr<RecordIndex> indexes_[std::size(vantrel::kAllErrorKinds)];
  mutable int generations_[std::size(vantrel::kAllErrorKinds)] = {};
};
