#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "OutputFile.h"

namespace vantrel {

class ListingWriter;
struct Session;

// How far a listing being saved has come: what has been written of it, for a display on
// another thread than the scan's.
struct ListingProgress {
  std::atomic<int64_t> Directories{0};
  std::atomic<int64_t> Entries{0};
};

// Scans the tree at S.Tree[0].RootPath as a comparison's scan would, with S.Options (links,
// exclusions, entries that cannot be read), and writes its listing to Writer: a header, then
// each directory as it is listed, and the end record only when the scan went to its end.
// RootAsGiven is the directory as the user named it, OutputName where the listing goes (for
// messages). Problems are told to S.Listener; a
// failure of the scan or of the writing is S.Result.RunFailure. True when the listing is
// whole. Progress, where given, counts what has been written.
bool SaveListing(Session& S, const std::string& RootAsGiven, ListingWriter& Writer,
                 const std::string& OutputName, ListingProgress* Progress = nullptr);

// The same listing saved as the file Destination, so that a file there is never replaced by
// one cut short: it is written into a new file beside Destination, which is flushed to the
// disk and renamed over it only once whole, and removed otherwise. watch.TemporaryFile is
// told the new file's name as soon as it exists and "" once it is renamed or removed, so
// that a program that ends in between can remove it. The new file, where it lies in the
// tree listed, is not listed. True when the listing is in place. A failure of the scan or of
// a write (under Destination's name) is S.Result.RunFailure, as above; one of making,
// flushing or renaming the new file is Failure.
bool SaveListingFile(Session& S, const std::string& RootAsGiven, const std::string& Destination,
                     const OutputWatch& watch, OutputFailure& Failure,
                     ListingProgress* Progress = nullptr);

}  // namespace vantrel
