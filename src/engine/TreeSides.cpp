/*
 * Turns the two operands of a comparison into tree sources: a directory read in place, a listing
 * read from a file or pipe, or a remote tree whose client streams a listing. OpenSide settles the
 * kind and opens local listings, but a remote operand is only parsed there; StartRemoteSide then
 * starts its client and opens the listing on the client's descriptor. UseSides lends the listings
 * to the session, and EndSides ends the clients and gathers what went wrong.
 */
#include "TreeSides.h"

#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "FileSystem.h"
#include "ListingFile.h"
#include "Quoting.h"
#include "Session.h"

namespace vantrel {

std::string DirectoryRefusal(const std::string& dir) {
  struct stat st;
  // stat follows links, so a link to a directory is accepted; errno is read only when stat has
  // failed.
  const int error = stat(dir.c_str(), &st) != 0 ? errno : S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  return error == 0 ? std::string() : QuoteName(dir) + ": " + ErrorText(error);
}

SideKind KindOfSide(const std::string& operand, std::string& refusal) {
  // A refusal without a parsed result still counts as remote, so OpenSide reports that refusal
  // instead of looking for a local path.
  if (ParseRemoteOperand(operand, refusal) || !refusal.empty()) return SideKind::Remote;
  struct stat st;
  if (stat(operand.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) &&
      // A pipe is read once, so its first bytes are not looked at before it is opened.
      (!S_ISREG(st.st_mode) || IsListingFile(operand))) {
    return SideKind::Listing;
  }
  // Missing paths and ordinary files land here too, and DirectoryRefusal then words the error,
  // such as ENOTDIR for a text file.
  return SideKind::Directory;
}

bool OpenSide(const std::string& operand, TreeSide& side, std::string& failure) {
  switch (KindOfSide(operand, failure)) {
    case SideKind::Remote:
      side.Remote = ParseRemoteOperand(operand, failure);
      return side.Remote.has_value();
    case SideKind::Listing:
      side.Listing = ListingFileSystem::Open(operand, -1, failure);
      return side.Listing != nullptr;
    case SideKind::Directory:
      failure = DirectoryRefusal(operand);
      return failure.empty();
  }
  return false;
}

std::vector<std::string> ListingOptions(bool followLinks, bool contents,
                                        const std::vector<std::string>& patterns) {
  std::vector<std::string> listing;
  if (followLinks) listing.push_back("--follow-links");
  // The far side hashes its files' contents, so that only their digests come over.
  if (contents) listing.push_back("--content");
  for (const std::string& pattern : patterns)
    listing.push_back("--exclude=" + pattern);
  return listing;
}

bool StartRemoteSide(TreeSide& side, const std::string& operand,
                     const std::vector<std::string>& sshArguments, RemoteHooks hooks,
                     std::string& failure) {
  // Whether the reading was given up while it waited: the client is then ended at once.
  auto gaveUp = std::make_shared<bool>(false);
  std::function<bool()> waiting;
  if (hooks.Waiting) {
    // Copies the hook, since hooks itself is moved into the client below.
    waiting = [inner = hooks.Waiting, gaveUp] { return *gaveUp = inner(); };
  }
  side.Client = RemoteTree::Start(*side.Remote, sshArguments, std::move(hooks), failure);
  if (!side.Client) return false;
  side.Listing =
      ListingFileSystem::Open(operand, side.Client->ListingFd(), failure, std::move(waiting));
  if (!side.Listing) {
    // The listing only saw its stream end.
    const std::string ended = side.Client->Finish(*gaveUp);
    if (!ended.empty()) failure = ended;
    return false;
  }
  // The check holds a bare pointer, so side.Client must stay alive as long as the listing may call
  // it.
  RemoteTree* client = side.Client.get();
  side.Listing->CheckEndWith([client] { return client->Finish(false); });
  return true;
}

namespace {

// Patterns as a reader would type them again, or "none".
std::string PatternList(const std::vector<std::string>& patterns) {
  if (patterns.empty()) return "none";
  std::string list;
  for (const std::string& pattern : patterns) {
    if (!list.empty()) list += ' ';
    list += "--exclude=" + QuoteName(pattern);
  }
  return list;
}

}  // namespace

std::vector<std::string> ListingOptionNotes(const ListingHeader& header, bool followLinks,
                                            const std::vector<std::string>& patterns) {
  std::vector<std::string> notes;
  // The order counts: the patterns a, b against b, a also give a note.
  if (header.Excludes != patterns) {
    notes.push_back("was listed with the exclusions " + PatternList(header.Excludes) +
                    ", this comparison has " + PatternList(patterns) +
                    ": what only one of them leaves out may be reported as missing");
  }
  if (header.FollowLinks != followLinks) {
    notes.push_back(
        std::string("was listed ") +
        (header.FollowLinks ? "following symbolic links" : "without following symbolic links") +
        ", this comparison " + (followLinks ? "follows them" : "does not follow them"));
  }
  return notes;
}

void UseSides(Session& S, const TreeSide (&sides)[2]) {
  for (int t = 0; t < 2; ++t) {
    // A plain directory keeps the RootPath and Source the session already has.
    if (!sides[t].Listing) continue;
    S.Tree[t].RootPath = sides[t].Listing->RootPath();
    // Source does not own the listing, so sides must outlive the session's reading of it.
    S.Tree[t].Source = sides[t].Listing.get();
  }
}

std::vector<std::string> EndSides(TreeSide (&sides)[2]) {
  std::vector<std::string> messages;
  for (TreeSide& side : sides) {
    if (!side.Client) continue;
    const std::string ended = side.Client->Finish(true);
    // A client's message that equals the listing's failure is left to the loop below, so it
    // appears once.
    if (!ended.empty() && (!side.Listing || ended != side.Listing->Failure()))
      messages.push_back(ended);
  }
  for (const TreeSide& side : sides) {
    if (side.Listing && !side.Listing->Failure().empty())
      messages.push_back(side.Listing->Failure());
  }
  return messages;
}

}  // namespace vantrel
