#pragma once

namespace vantrel::cli {

// vantrel-compare as a whole: parses the arguments (argv[0] is the program's name), runs the
// comparison and writes the report. Returns the exit status: 0 no differences, 1 differences
// found, 2 trouble.
int Main(int argc, char** argv);

}  // namespace vantrel::cli
