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
#include "updater/engine/Engine_Stats.h"
#include "updater/engine/Engine_Status.h"
#include "updater/engine/Engine_Steps.h"
#include "updater/engine/Image_Store.h"
#include "updater/engine/Operation_Outcome.h"
#include "updater/job/Job_Model.h"
#include "updater/protocol/Fixed_Requests.h"
#include "updater/protocol/Loader_Kinds.h"

#include <QByteArrayView>
#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class TEngine_Context;
struct TJob_Step_Map;

class TUpdate_Engine {
public:
  // Job and Requests outlive the engine; of the operations the engine
  // changes only the STM32 sector fields and, in a read-back job,
  // StartAddress_Bank. Start_Status holds the values the
  // window shows before the run. Work_Folder is where a parameter change
  // keeps its working file: the updater's own folder unless given. Images
  // are the run's images, shared by its engines and outliving them; none:
  // the engine opens its own.
  TUpdate_Engine(TJob &Job, const TFixed_Requests &Requests, Clock &Time, Datagram_Io &Io,
                 const TStatus_Report &Start_Status, TStatus_Callback Status_Callback,
                 const QString &Work_Folder = {}, TImage_Store *Images = nullptr);
  ~TUpdate_Engine();
  TUpdate_Engine(const TUpdate_Engine &) = delete;
  TUpdate_Engine &operator=(const TUpdate_Engine &) = delete;

  // Start-up. When the endpoint cannot be bound the run ends at once with
  // "Device Not Found" on the INIT line.
  void Start();

  // A received datagram. It is matched against the current step only, and
  // only when it comes from a peer of the run (Is_Peer). Sender as one
  // number, first part in the top byte.
  void On_UDP_Read(QByteArrayView Datagram, std::uint32_t Sender);
  void On_UDP_Read(QByteArrayView Datagram, const QHostAddress &Sender);

  // Who may answer: the device (as the job names it, or as an expansion
  // operation renamed it for the rest of the run), its address after the
  // application starts, and the current operation's target.
  bool Is_Peer(std::uint32_t Sender) const;
  // A datagram of the device the job names belongs to this run, also after
  // a rename has made it no peer (the engine then drops it).
  bool Is_Device_Of_Run(std::uint32_t Sender) const;
  // Where the device may answer from besides the addresses the job names:
  // the current operation's target, and the device's address once an
  // expansion operation has moved it (empty while it has not). Asked on the
  // engine's own thread, for a runner that routes datagrams on another.
  struct TMoving_Peers {
    TRun_Address Target;
    TRun_Address Moved;
  };
  TMoving_Peers Moving_Peers() const;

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
  QString Send_Failure_Sentence() const;

  const TStatus_Report &Status() const { return Status_.Values(); }
  // The run's phases and round trips; complete once the run has ended.
  const TEngine_Stats &Stats() const;

  // What the run moved, summed over its operations: image bytes the
  // device acknowledged, and bytes read back. Each operation counts once,
  // however often its transfer started again.
  struct TTransferred {
    std::int64_t Written = 0;
    std::int64_t Read = 0;
  };
  TTransferred Transferred() const;
  // How far the current transfer has come, in bytes from its start.
  std::int64_t Transfer_Offset() const;
  // The file the engine writes into right now; empty when none.
  QString File_Being_Written() const;
  // An image or a read-back file is open.
  bool Holds_File() const;
  // Once finished: the read-back file the run left half read, under the
  // name that says so; empty when there is none.
  const QString &Partial_File() const { return Half_Read; }

  // What the run found and did, for its end.
  std::int32_t Current_Step() const;
  // A loader of this job answered the identification.
  bool Loader_Identified() const;
  // The loader of a family the job has no section for that answered instead.
  std::optional<TLoader_Kind> Foreign_Loader() const;
  std::int32_t Protection_Value() const;
  // The device's address now: an expansion operation can replace it.
  QString Device_Address() const;
  // Why an operation failed before anything of it was sent; empty otherwise.
  const QString &Refusal() const;
  // Why a read-back or control file could not be written; empty otherwise.
  const QString &File_Error() const;
  // Sentences about the run for its trace and report.
  const QStringList &Notes() const;
  // Every operation of the list the run works through, as it left them.
  std::vector<TOperation_Outcome> Operations() const;

private:
  void Count_Transfer(const TStatus_Report &R);
  const TStep_Rule *Rule_For(std::int32_t Step_Number) const;
  void Unbuilt_Step();
  void Note_Phase();

  Clock &Time;
  Datagram_Io &Io;
  TEngine_Status Status_;
  TImage_Store Own_Images;
  // What the step units share; no one outside the engine sees into it.
  std::unique_ptr<TEngine_Context> Context;
  TEngine_Context &E;
  const TJob_Step_Map &Steps;
  bool Io_Open = false;
  bool Finished = false;
  // Bytes acknowledged and read back, per operation of a list.
  std::map<std::pair<const void *, std::int32_t>, TTransferred> Per_Operation;
  QString Writing_At_Report;  // open for writing at the last report
  QString Half_Read;
};

// A loader on boot port 2007 replies to local port 2007, whatever port the
// request came from: a job that uses it needs that port of its own.
bool Needs_Boot_Listen_Port(const TJob_Settings &S);
