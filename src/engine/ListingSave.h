#pragma once

#include <string>

namespace vantrel {

class ListingWriter;
struct Session;

// Scans the tree at S.Tree[0].RootPath as a comparison's scan would, with S.Options (links,
// exclusions, entries that cannot be read), and writes its listing to Writer: a header, then
// each directory as it is listed, and the end record only when the scan went to its end.
// RootAsGiven is the directory as the user named it, OutputName where the listing goes (for
// messages). Problems are told to S.Listener; a
// failure of the scan or of the writing is S.Result.RunFailure. True when the listing is
// whole.
bool SaveListing(Session& S, const std::string& RootAsGiven, ListingWriter& Writer,
                 const std::string& OutputName);

}  // namespace vantrel
