#pragma once

#include <string>

namespace vantrel {

struct Session;

// Why the last run is not complete, when it ended early: "The comparison was stopped before
// it ended.", or the path that failed and the system's reason.
std::string NotCompleteReason(const Session& S);

// The report's name in the work directory, and WorkDir + "/result.txt", for messages.
inline constexpr const char* kReportName = "result.txt";
std::string ReportPath(const Session& S);

// Opens the report in the work directory for reading; -1 with errno set on a failure.
int OpenReport(const Session& S);

// Assembles "result.txt" in the work directory from the error files, a section for each kind
// the run compared, followed by the entries that could not be read, for a run that ended
// early why it is not complete, and for a run made with options which were in force
// (OptionsInForce.h). Returns an empty string on success, otherwise what failed with the
// system's reason.
std::string BuildReport(Session& S);

// Builds the report and moves it to Destination (WriteOutputFile says how each kind of
// destination is treated; an old file is never lost). Returns an empty string on success,
// otherwise what failed with the system's reason.
std::string SaveReport(Session& S, const std::string& Destination);

// Moves the report that BuildReport built to Destination, as SaveReport does.
std::string MoveReport(Session& S, const std::string& Destination);

}  // namespace vantrel
