#pragma once

#include <QString>

class RecordActions;
struct MainControls;

namespace vantrel {
struct Session;
}

// The result boxes as the filter bar narrows them down: each box of a kind with records shows
// only the records one of whose paths holds the bar's text, and its count says how many of
// them that is. The boxes' text, the records and the saved results stay whole; with the bar
// closed or empty every box shows all its records and the counts are the run's.
class ResultFilter {
 public:
  ResultFilter(const vantrel::Session& session, const MainControls& controls,
               const RecordActions& records)
      : S(session), controls_(controls), records_(records) {}

  // Applies the bar as it is now to the results of a finished run (narrow), or shows every
  // box whole, as during a run and in a pause, whose records are still being written.
  // Returns an empty string, or why a kind's records could not be read for it (that box is
  // then shown whole).
  QString Apply(bool narrow) const;
  // Reads the paths of every kind with records, as the first Apply would: once per run,
  // when the bar opens.
  void ReadPaths() const;

 private:
  const vantrel::Session& S;
  const MainControls& controls_;
  const RecordActions& records_;
};
