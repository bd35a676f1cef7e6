#pragma once
// The update engine: a step machine that carries out one update job
// against one device. It owns the step number, the counters and the
// transfer state, reads time only from its Clock and talks only through its
// Datagram_Io. It never sleeps and starts no thread: a fixed pause is a
// state of the machine, and whoever drives it (the runner thread, or a
// test in virtual time) calls it again when a datagram arrives or the next
// deadline comes.
//
// Driving it:
//   Start();                                  binds the endpoint, step 0
//   while (NotExit) {
//     Run_Update();                           one pass: the current step's action or expiry
//     wait for a datagram or Next_Deadline()  -> On_UDP_Read(bytes, sender)
//   }
//   Finish();                                 closes the files, releases the endpoint
//
// Every call except clearing NotExit must be serialized by the caller (one
// engine lock). NotExit may be cleared from any thread: the run stops
// before the next pass. Status reports leave through the callback, in
// order, on the calling thread.

#include "common/Clock.h"
#include "updater/engine/Datagram_Io.h"
#include "updater/engine/Engine_Context.h"
#include "updater/engine/Engine_Status.h"
#include "updater/engine/Engine_Steps.h"
#include "updater/engine/Job_Steps.h"
#include "updater/job/Job_Model.h"
#include "updater/protocol/Fixed_Requests.h"

#include <QByteArrayView>
#include <QHostAddress>

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

class TUpdate_Engine {
public:
  // Job and Requests outlive the engine; of the operations the engine
  // changes only the STM32 sector fields and, in a read-back job,
  // StartAddress_Bank. Start_Status holds the values the
  // window shows before the run. Work_Folder is where a parameter change
  // keeps its working file: the updater's own folder unless given.
  TUpdate_Engine(TJob &Job, const TFixed_Requests &Requests, Clock &Time, Datagram_Io &Io,
                 const TStatus_Report &Start_Status, TStatus_Callback Status_Callback,
                 const QString &Work_Folder = {});
  ~TUpdate_Engine();
  TUpdate_Engine(const TUpdate_Engine &) = delete;
  TUpdate_Engine &operator=(const TUpdate_Engine &) = delete;

  // Start-up. When the endpoint cannot be bound the run ends at once with
  // "Device Not Found" on the INIT line.
  void Start();

  // A received datagram. It is matched against the current step only, and
  // only when it comes from the device address, the restart address or the
  // current operation's target.
  void On_UDP_Read(QByteArrayView Datagram, const QHostAddress &Sender);

  // One pass of the update run.
  void Run_Update();

  // When the next pass has something to do, on the Clock's scale: now for
  // a step that acts, the first millisecond past the limit for a wait, the
  // end of a pause. Nothing once the run has ended.
  std::optional<std::int64_t> Next_Deadline() const;

  // After the run: closes an open file and releases the endpoint. Called
  // by the destructor too.
  void Finish();

  // The run goes on while it is true.
  std::atomic<bool> NotExit{false};

  // Empty while every datagram left; otherwise a sentence naming the
  // address and the system's reason, for the end of the run.
  QString Send_Failure_Sentence() const { return E.Send_Failure_Sentence(); }

  const TEngine_Context &Context() const { return E; }
  const TStatus_Report &Status() const { return Status_.Values(); }

private:
  bool Sender_Allowed(const QHostAddress &Sender) const;

  // A host text of the run and the address it gives, kept until the text
  // changes, so that a datagram is checked without reading the text again.
  struct THost_Seen {
    QString Text;
    std::optional<QHostAddress> Address;
    bool Filled = false;
  };
  bool Same_Host(const QHostAddress &Sender, const QString &Host, THost_Seen &Seen) const;
  mutable std::array<THost_Seen, 3> Hosts_Seen;
  const TStep_Rule *Rule_For(std::int32_t Step_Number) const;
  void Unbuilt_Step();

  Clock &Time;
  Datagram_Io &Io;
  TEngine_Status Status_;
  TEngine_Context E;
  const TJob_Step_Map &Steps;
  bool Io_Open = false;
};
