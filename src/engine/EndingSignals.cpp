/*
 * Installs and removes one handler across kEndingSignals, reading each signal's current action
 * before deciding whether to replace it.
 */
#include "EndingSignals.h"

namespace vantrel {

void CatchEndingSignals(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int sig : kEndingSignals) {
    struct sigaction before {};
    sigaction(sig, nullptr, &before);
    if (before.sa_handler != SIG_IGN) sigaction(sig, &action, nullptr);
  }
}

void ReleaseEndingSignals(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (int sig : kEndingSignals) {
    struct sigaction before {};
    sigaction(sig, nullptr, &before);
    // A signal that CatchEndingSignals left ignored does not match here, so it stays ignored.
    if (before.sa_handler == handler) sigaction(sig, &action, nullptr);
  }
}

}  // namespace vantrel
