#include "SignalWatcher.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>

#include "EndingSignals.h"

namespace {

// The writing end, for the handler; -1 while no watcher exists.
volatile std::sig_atomic_t writeEnd = -1;

void OnSignal(int sig) {
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(sig);
  // A full socket already holds a signal to act on; nothing is lost by a failed write.
  if (writeEnd >= 0 && write(writeEnd, &number, 1) < 0) {
  }
  errno = saved;
}

}  // namespace

SignalWatcher::SignalWatcher(std::function<void(int)> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal)) {
  int ends[2];
  // Non-blocking, so that a handler never waits on a full socket.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0) return;
  writeEnd = ends[1];
  notifier_ = new QSocketNotifier(ends[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &SignalWatcher::Deliver);

  vantrel::CatchEndingSignals(OnSignal);
}

SignalWatcher::~SignalWatcher() {
  if (!notifier_) return;
  vantrel::ReleaseEndingSignals(OnSignal);
  const int end = writeEnd;
  writeEnd = -1;
  close(end);
  close(static_cast<int>(notifier_->socket()));
}

void SignalWatcher::Deliver() {
  unsigned char number = 0;
  const ssize_t got = read(static_cast<int>(notifier_->socket()), &number, 1);
  // The first signal is acted on; later ones only arrive while the program is closing.
  if (got != 1 || delivered_) return;
  delivered_ = true;
  onSignal_(number);
}
