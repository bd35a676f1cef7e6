#pragma once
// The update engine's thread: TThreadUpdateUDP owns the engine's UDP
// sockets in its own event loop, feeds each datagram to the engine, runs a
// pass, and sleeps until the next datagram or the engine's next deadline.
// No busy loop: between events the thread waits in its event loop.
//
// Threads: the constructor, Stop and the destructor run on the caller's
// thread; everything else runs on the engine thread. The status callback is
// called on the engine thread, in order.

#include "updater/runner/Engine_Start.h"
#include "updater/job/Job_Model.h"
#include "updater/protocol/Fixed_Requests.h"

#include <QMutex>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>

enum class TTrace_Kind { Sent, Not_Sent, Received };

class TThreadUpdateUDP : public QThread, public TEngine_Run {
  Q_OBJECT
public:
  // Warning gets plain sentences about what the run had to do without (the
  // local boot port that could not be bound), on the engine thread.
  TThreadUpdateUDP(TJob &Job, const TFixed_Requests &Requests, const TStatus_Report &Initial,
                   TStatus_Callback Report, std::function<void(const QString &)> Warning = {});
  // Stops the engine and waits (bounded) for the thread to end.
  ~TThreadUpdateUDP() override;

  // Clears NotExit and wakes the thread; never blocks.
  void Stop() override;
  // True when the run ended by itself (not through Stop).
  bool Ended_By_Itself() const { return Ended_Itself.load(); }

  // Optional: every datagram sent, not sent (with the system's reason) and
  // received, for a trace (engine thread).
  std::function<void(TTrace_Kind Kind, const QString &Host, quint16 Port, const QByteArray &Bytes,
                     const QString &Not_Sent_Reason)>
      Trace;

protected:
  void run() override;

private:
  TJob &Job;
  const TFixed_Requests &Requests;
  TStatus_Report Initial;
  TStatus_Callback Report;
  std::function<void(const QString &)> Warning;
  std::atomic<bool> Stop_Asked{false};
  std::atomic<bool> Ended_Itself{false};
  // Lives on the engine thread while its loop runs; Stop posts a call of
  // Wake_Up (set and read on the engine thread only) to it.
  QMutex Waker_Guard;
  QObject *Waker = nullptr;
  std::function<void()> Wake_Up;
};

// The starter the updater window gets: a TThreadUpdateUDP, started.
std::unique_ptr<TEngine_Run> Start_Thread_Update_UDP(TJob &Job, const TFixed_Requests &Requests,
                                                     const TStatus_Report &Initial, TStatus_Callback Report);
