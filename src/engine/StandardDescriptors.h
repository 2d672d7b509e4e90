#pragma once

namespace vantrel {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is not open, so that no file the
// program opens later can take one of their numbers and receive what is meant for standard
// output or standard error. /dev/null is opened against the stream's direction (standard
// output for reading), so that using a stream that was closed still fails as it would have:
// a report sent to a closed standard output is an error, not silently lost. Call it first in
// main(). Returns false when /dev/null cannot be opened.
bool OpenStandardDescriptors();

}  // namespace vantrel
