#pragma once

#include <string>

namespace vantrel {

struct Session;

// WorkDir + "/result.txt".
std::string ReportPath(const Session& S);

// Assembles "result.txt" in the work directory from the three error files. Returns an
// empty string on success, otherwise what failed with the system's reason.
std::string BuildReport(Session& S);

// Builds the report and moves it to Destination. An existing file there is replaced only
// once the new one is complete; a move to another file system copies. Returns an empty
// string on success, otherwise what failed with the system's reason.
std::string SaveReport(Session& S, const std::string& Destination);

}  // namespace vantrel
