#pragma once

#include <string>
#include <vector>

namespace vantrel {

struct RunResult;

// What was in force for a run beyond the plain comparison of names and sizes, one short
// sentence for each option that was on: the report lists them in a section of their own and
// the window shows them. None when every option was off, so that the report and the window
// of a run without options say nothing of them.
std::vector<std::string> OptionsInForce(const RunResult& result);

}  // namespace vantrel
