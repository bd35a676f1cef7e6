#pragma once
// Where the update engine plugs into the updater window. The window builds
// the job and the fixed requests, and when its start timer fires it asks its
// TEngine_Starter for a running engine; closing asks that engine to stop.
// uplinda passes Start_Thread_Update_UDP (the runner thread on UDP
// sockets); the window's tests pass one that records what it was given.

#include "updater/job/Status_Lines.h"
#include "updater/job/Job_Model.h"
#include "updater/protocol/Fixed_Requests.h"

#include <QString>

#include <functional>
#include <memory>

// A started engine as the window sees it.
class TEngine_Run {
public:
  virtual ~TEngine_Run() = default;
  // Clears the engine's NotExit: it stops at its next check. Called on the
  // window's thread; must not block. A stop holds even when it comes before
  // the engine thread has begun its run: the thread must not set NotExit
  // back to true when it starts.
  virtual void Stop() = 0;
  // Why the engine was not started (another updater on this PC drives the
  // device); empty when it runs.
  virtual QString Refusal() const { return QString(); }
  // Why the device cannot be reached, found before anything was sent (a host
  // name of the job that does not resolve, port 2007 held by another
  // updater); the run then ends at once with "Device Not Found". Empty
  // otherwise.
  virtual QString Unresolved() const { return QString(); }
};

// Starts the engine on its own thread and returns at once. The job and the
// requests outlive the engine (the window owns them); the engine runs on a
// copy of the job whose host names are resolved, and changes nothing of the
// job itself. Initial holds the four values the window shows at start;
// the engine reports from there on through Report, which is thread-safe and
// never blocks. Returning nullptr means no engine was started; so does a
// run whose Refusal is not empty, which reports nothing.
// Destroying the TEngine_Run waits for the engine thread to end: the window
// does so only after Stop and its closing pause, before it goes itself, so
// Report is never called on a window that is gone.
using TEngine_Starter = std::function<std::unique_ptr<TEngine_Run>(
    TJob &Job, const TFixed_Requests &Requests, const TStatus_Report &Initial, TStatus_Callback Report)>;
