#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

// Turns SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGALRM, SIGUSR1 and SIGUSR2 into a call on the
// event loop. The handler only
// writes the signal's number into one end of a socket pair; a notifier on the other end runs
// onSignal from the event loop, which also turns inside every yield of a run and inside the
// wait of a paused one. A signal ignored when the program started (nohup) stays ignored.
class SignalWatcher : public QObject {
 public:
  explicit SignalWatcher(std::function<void(int)> onSignal, QObject* parent = nullptr);
  ~SignalWatcher() override;

 private:
  void Deliver();

  std::function<void(int)> onSignal_;
  QSocketNotifier* notifier_ = nullptr;
  bool delivered_ = false;
};
