#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ListingFileSystem.h"
#include "RemoteTree.h"

namespace vantrel {

struct Session;

// One side of a comparison as its operand names it: a directory (nothing below is set), a
// listing saved by --save-listing standing for one, or a tree on another machine, whose
// client is started for the run (StartRemoteSide) and ended after it (EndSides).
struct TreeSide {
  std::unique_ptr<ListingFileSystem> Listing;
  std::optional<RemoteOperand> Remote;
  std::unique_ptr<RemoteTree> Client;
};

enum class SideKind { Directory, Listing, Remote };

// What operand names, judged without reading more than a file's first bytes: a tree on
// another machine where it is written as one, a listing where it is a file that begins as
// one (or a pipe), else a directory, which may not be there. refusal is set, and the kind is
// Remote, for a remote operand that cannot be reached safely.
SideKind KindOfSide(const std::string& operand, std::string& refusal);

// Opens operand into side. False, with failure set, when it is none of the three: a listing
// that cannot be read, a remote tree that cannot be reached safely, a path that is not a
// directory.
bool OpenSide(const std::string& operand, TreeSide& side, std::string& failure);

// The reason a directory cannot be compared (it is missing, it is a file), or an empty string.
std::string DirectoryRefusal(const std::string& dir);

// The options the far side lists a remote tree with: those that decide what a scan reads.
std::vector<std::string> ListingOptions(bool followLinks, bool contents,
                                        const std::vector<std::string>& patterns);

// A listing stands for its tree as it was scanned then. Where that scan left out other
// entries or took links otherwise than this comparison's would, records may tell of the
// difference in the options rather than in the trees: what to tell the user of it, each a
// sentence to follow the listing's name; none where they agree.
std::vector<std::string> ListingOptionNotes(const ListingHeader& header, bool followLinks,
                                            const std::vector<std::string>& patterns);

// Starts ssh with sshArguments for a remote side named operand and opens the listing it
// sends. The listing's end waits for the client and fails as the client did, so that a run
// over a connection that failed is never complete. False with failure set when the client
// cannot be started or its listing cannot be opened; where the client failed, its reason is
// the one given.
bool StartRemoteSide(TreeSide& side, const std::string& operand,
                     const std::vector<std::string>& sshArguments, RemoteHooks hooks,
                     std::string& failure);

// The roots of a run whose sides may be listings: such a side stands for its tree, under the
// root path it recorded. The roots of the plain directories are set before.
void UseSides(Session& S, const TreeSide (&sides)[2]);

// After the run: a client still running (the run stopped or failed before its stream ended)
// is killed; one that failed after its stream was read whole has said so through its listing.
// The messages to give, in order: each client's failure not already its listing's, then each
// listing's failure.
std::vector<std::string> EndSides(TreeSide (&sides)[2]);

}  // namespace vantrel
