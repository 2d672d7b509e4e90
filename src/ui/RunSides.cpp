#include "RunSides.h"

#include <QCoreApplication>
#include <cstdlib>

#include "ComparisonRun.h"
#include "DirectoryList.h"
#include "DisplayForms.h"
#include "FileSystem.h"
#include "Quoting.h"
#include "Session.h"

namespace {

QString tr(const char* text) {
  return QCoreApplication::translate("RunSides", text);
}

// The program that lists a remote tree on the far side, found there on the PATH.
constexpr const char* kFarProgram = "vantrel-compare";

}  // namespace

std::string SideRefusal(const std::string& operand) {
  std::string refusal;
  const vantrel::SideKind kind = vantrel::KindOfSide(operand, refusal);
  if (kind == vantrel::SideKind::Remote) return refusal;
  if (kind == vantrel::SideKind::Listing) {
    // Only a file's header is read: a pipe can be read once, by the run.
    std::string failure;
    if (vantrel::IsListingFile(operand) && !vantrel::ListingFileSystem::Open(operand, -1, failure))
      return failure;
    return {};
  }
  const int error = DirectoryError(operand.c_str());
  return error == 0 ? std::string() : operand + ": " + vantrel::ErrorText(error);
}

void RunSides::Choose(vantrel::Session& S, const std::string& first, const std::string& second) {
  Release(S);
  vantrel::ChooseRoots(S, first, second);
  operands_[0] = first;
  operands_[1] = second;
  for (int t = 0; t < 2; ++t) {
    std::string refusal;
    if (vantrel::KindOfSide(operands_[t], refusal) == vantrel::SideKind::Directory)
      operands_[t] = S.Tree[t].RootPath;
    else
      S.Tree[t].RootPath = operands_[t];
  }
}

bool RunSides::Open(vantrel::Session& S, const std::function<bool()>& waiting, QString& failure) {
  Release(S);
  {
    std::lock_guard lock(saidLock_);
    said_.clear();
  }
  // A side read from elsewhere is shown as named again until the run reads its root.
  for (int t = 0; t < 2; ++t)
    S.Tree[t].RootPath = operands_[t];
  auto fail = [&](const std::string& reason) {
    Release(S);
    if (S.StopRequested) {
      // Given up by the user, who needs no reason.
      std::lock_guard lock(saidLock_);
      said_.clear();
      failure.clear();
      return false;
    }
    // What the far side said comes first: it tells why its connection failed.
    std::lock_guard lock(saidLock_);
    QStringList lines = said_;
    said_.clear();
    if (!reason.empty()) lines << vantrel::DecodePath(reason);
    failure = lines.join(QLatin1Char('\n'));
    return false;
  };
  for (int t = 0; t < 2; ++t) {
    // A directory is the run's to read, through the session's file system, and its failures
    // are the run's.
    std::string reason;
    if (vantrel::KindOfSide(operands_[t], reason) == vantrel::SideKind::Directory) continue;
    if (!vantrel::OpenSide(operands_[t], sides_[t], reason)) return fail(reason);
    const vantrel::TreeSide& side = sides_[t];
    if (S.Options.CompareContents && side.Listing && !side.Listing->Header().Contents) {
      return fail(
          operands_[t] + ": " +
          tr("the listing was made without contents and holds no digests of them").toStdString());
    }
    if (side.Listing) {
      std::lock_guard lock(saidLock_);
      for (const std::string& note : vantrel::ListingOptionNotes(
               side.Listing->Header(), S.Options.FollowLinks, S.Options.ExcludePatterns.Lines()))
        said_ << vantrel::DecodePath(vantrel::OneLine(operands_[t]) + " " + note);
    }
  }
  for (int t = 0; t < 2; ++t) {
    vantrel::TreeSide& side = sides_[t];
    if (!side.Remote) continue;
    const std::string host = side.Remote->Host;
    vantrel::RemoteHooks hooks;
    hooks.Said = [this, host](const std::string& line) {
      std::lock_guard lock(saidLock_);
      said_ << vantrel::DecodePath(vantrel::OneLine(host) + ": " + vantrel::OneLine(line));
    };
    hooks.Waiting = waiting;
    hooks.NoTerminal = true;
    const std::vector<std::string> arguments = vantrel::SshArguments(
        *side.Remote, kFarProgram,
        vantrel::ListingOptions(S.Options.FollowLinks, S.Options.CompareContents,
                                S.Options.ExcludePatterns.Lines()));
    std::string reason;
    if (!vantrel::StartRemoteSide(side, operands_[t], arguments, std::move(hooks), reason)) {
      if (S.StopRequested) reason.clear();
      return fail(reason);
    }
    if (S.Options.CompareContents && !side.Listing->Header().Contents) {
      return fail(operands_[t] + ": " +
                  tr("the program on the far side sent no digests of contents (it is older "
                     "than this one)")
                      .toStdString());
    }
  }
  vantrel::UseSides(S, sides_);
  return true;
}

QStringList RunSides::End(vantrel::Session& S) {
  QStringList messages;
  const std::vector<std::string> ended = vantrel::EndSides(sides_);
  {
    std::lock_guard lock(saidLock_);
    messages = said_;
    said_.clear();
  }
  // A stop the user asked for gives the listings up, and whatever the far side says of its
  // end is no news; a failure the run has told as an entry not read is not told twice.
  if (S.StopRequested && !S.Result.RunFailure) {
    messages.clear();
  } else {
    for (const std::string& message : ended) {
      bool told = false;
      for (const vantrel::ReadProblem& problem : S.Result.ReadProblems)
        told = told || problem.Reason.find(message) != std::string::npos;
      if (!told) messages << vantrel::DecodePath(message);
    }
  }
  Release(S);
  return messages;
}

void RunSides::Release(vantrel::Session& S) {
  for (int t = 0; t < 2; ++t) {
    if (sides_[t].Listing && S.Tree[t].Source == sides_[t].Listing.get())
      S.Tree[t].Source = nullptr;
    sides_[t] = vantrel::TreeSide{};
  }
}
