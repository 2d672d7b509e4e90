#pragma once

#include <csignal>

namespace vantrel {

// The signals that end a process by default without a core dump and that nothing in the
// programs uses for anything else: on each of them a program removes its work directory
// before it ends.
inline constexpr int kEndingSignals[] = {SIGINT,  SIGTERM, SIGHUP, SIGPIPE,
                                         SIGALRM, SIGUSR1, SIGUSR2};

// Installs handler for every ending signal, with interrupted calls restarted so that a
// signal never turns into a read problem of the run. A signal that was ignored when the
// program started stays ignored: nohup, or a job started in the background of a script, has
// asked for just that.
void CatchEndingSignals(void (*handler)(int));

// Puts back the default action of every ending signal whose handler is still handler.
void ReleaseEndingSignals(void (*handler)(int));

}  // namespace vantrel
