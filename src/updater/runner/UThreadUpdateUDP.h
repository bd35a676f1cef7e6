#pragma once
// The update engines' threads: TThreadUpdateUDP drives one engine per
// device (the window's run has one, uplinda-cli --devices many). The
// engines are spread over a few runner threads, one for every few dozen
// engines that run at once and at most one per core; each engine lives on
// the one thread that started it, to its end. A thread waits in one wait on
// the sockets of its engines and on their earliest deadline, hands each
// datagram to the engine it belongs to, and runs that engine's passes; no
// thread per device, no busy loop.
//
// Sockets: each engine sends from its own ephemeral port, bound on the
// local address that routes to its device. Loaders on boot port 2007 reply
// to local port 2007 whatever the request came from, so when a job uses
// that port the runner binds 2007 once on that local address, without
// sharing it: a second updater on this PC is refused at Prepare instead of
// silently getting some of the replies. The first runner thread reads that
// port for all: a datagram arriving there goes to the engine whose device
// sent it, handed over to that engine's thread; one from no device of the
// run is dropped and counted.
//
// The sockets, the waits and the engines' clock come from a Runner_Io
// (Runner_Io.h): the system's, or the tests' network in virtual time.
//
// Host names: Prepare resolves every name of each device's job once
// (Job_Hosts.h), and the engine runs on a copy of the job that holds the
// addresses; a device whose job names no device that way never starts its
// engine and ends at once with "Device Not Found", its Unresolved saying
// why.
//
// Threads: the constructors, Set_Threads, Prepare, Stop and the destructor
// run on the caller's thread (Stop_From_Signal in a signal handler too);
// everything else runs on the runner threads. Reports and
// Device_Ended are called on the thread of the device's engine, one call at
// a time over all threads, in order for each device, and must not block.
// Outcome and Dropped_Datagrams are read once the thread has ended (an
// outcome also from Device_Ended of that device, or after it).

#include "common/Clock.h"
#include "updater/engine/Engine_Stats.h"
#include "updater/engine/Image_Store.h"
#include "updater/engine/Operation_Outcome.h"
#include "updater/job/Job_Hosts.h"
#include "updater/job/Job_Model.h"
#include "updater/job/Status_Lines.h"
#include "updater/protocol/Fixed_Requests.h"
#include "updater/runner/Device_Lock.h"
#include "updater/runner/Engine_Start.h"
#include "updater/runner/Runner_Io.h"
#include "updater/runner/Udp_Socket.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

// One datagram of a trace, with the time of its send or receive call.
struct TTrace_Record {
  std::int64_t Ns = 0;  // since the runner began; a send: when its call returned
  std::int64_t Call_Ns = 0;  // a send: how long its call took
  bool Sent = false;
  TIpv4 Peer = 0;
  std::uint16_t Port = 0;
  int Send_Error = 0;  // the system's error number of a send that failed
  QByteArray Bytes;
};

// What the run of one device gave.
struct TDevice_Outcome {
  // How messages name the device ("qd-bench (192.168.2.205)"), and its
  // address; the address is empty when the name did not resolve.
  QString Device;
  QString Address;
  // Why the device's engine never started: a host of its job names no device
  // (a name that does not resolve); its INIT line then says "Device Not
  // Found". Empty otherwise.
  QString Unresolved;
  bool Started = false;
  bool Ended_Itself = false;  // ended by itself, not stopped
  bool Loader_Answered = false;  // the device's boot loader answered its identification
  // The loader of a family the job has no section for that answered instead
  // ("ESP32"); empty when none did.
  QString Foreign_Loader;
  // Why an operation failed before anything of it was sent (its image, an
  // address beyond the loader's); empty otherwise.
  QString Refusal;
  TStatus_Report Last;
  std::int64_t Start_Ms = 0;  // since the runner began
  std::int64_t End_Ms = 0;
  std::int64_t Bytes_Written = 0;  // image bytes the device acknowledged
  std::int64_t Bytes_Read = 0;     // bytes read back from the device
  std::vector<TTrace_Record> Trace;
  // The read-back file left half-read when the run stopped or failed,
  // under the name that says so; empty when there is none.
  QString Partial_File;
  // What the run had to do without, in plain sentences.
  QStringList Warnings;
  // Why the run stopped on this PC, when it did (a read-back or control
  // file that could not be written), with the file and the system's reason.
  QString File_Error;
  // Every operation of the list the device ran, in order.
  std::vector<TOperation_Outcome> Operations;
  // The engine's phases and round trips, on the runner's clock.
  TEngine_Stats Stats;
};

using TDevice_Report = std::function<void(int Device, const TStatus_Report &)>;

class TThreadUpdateUDP : public QThread, public TEngine_Run {
  Q_OBJECT
public:
  struct TDevice {
    TJob *Job = nullptr;  // outlives the runner
    TStatus_Report Initial;
  };
  // Parallel bounds how many engines run at once (1: one after another).
  // Io: the sockets, waits and clock of the run; none: the system's. It
  // outlives the runner.
  TThreadUpdateUDP(std::vector<TDevice> Devices, const TFixed_Requests &Requests, TDevice_Report Report,
                   int Parallel, Runner_Io *Io = nullptr);
  // One device, as the window runs it.
  TThreadUpdateUDP(TJob &Job, const TFixed_Requests &Requests, const TStatus_Report &Initial,
                   TStatus_Callback Report);
  // Stops the engines and waits (bounded) for the thread to end.
  ~TThreadUpdateUDP() override;

  // Before start: send from this local address instead of the one the
  // system routes through (for a run on loopback).
  std::optional<TIpv4> Local_Address;
  // Before start: where the reports go (in place of the constructor's).
  void Set_Report(TDevice_Report Report_) { Report = std::move(Report_); }
  // Before Prepare: the host names of the run, each resolved once (uplinda-cli
  // shares the table its --devices list filled); none: the system's
  // resolver, through a table of the runner's own.
  THost_Names *Names = nullptr;
  // Before start: keep every datagram of each device for a trace.
  bool Trace_On = false;
  // Called on the engine's thread when a device's run has ended and its
  // outcome is complete.
  std::function<void(int Device)> Device_Ended;

  // The runner threads of At_Once engines at once: one for every few dozen
  // engines, at most one per core, at least one.
  static int Default_Threads(std::int64_t At_Once);
  // The descriptors each runner thread holds for its wait.
  static constexpr int Descriptors_Per_Thread = 2;
  // Before start: run the engines on Count threads (at least one) instead.
  void Set_Threads(int Count);
  int Threads() const { return static_cast<int>(Lanes.size()); }
  // The engines running now, over all threads; safe on any thread.
  int Engines_Running() const { return Running_All.load(); }

  // Before start, on the caller's thread: takes the lock of every device
  // address the run drives (Device_Lock.h), finds each device's local
  // address and binds port 2007 where a job needs it. False, with one
  // sentence in Error, when the run cannot start as it must (another
  // updater on this PC drives one of the devices or holds port 2007, an
  // address that is no IPv4 address). A run whose locks cannot be had
  // starts no engine, also when it is started; started without its port,
  // an engine ends with "Device Not Found".
  bool Prepare(QString &Error);
  // The sentence of the locks that could not be had; empty otherwise.
  QString Refusal() const override { return Lock_Refusal; }
  // Once Prepare has run: the first device's Unresolved, or else why
  // preparing failed when the run must end as "Device Not Found" (port 2007
  // held by another program, an address that is no IPv4 address).
  QString Unresolved() const override;

  // Clears NotExit of every engine and wakes the thread; never blocks.
  void Stop() override;
  // The same, from a signal handler.
  void Stop_From_Signal() noexcept;

  std::size_t Device_Count() const { return Slots.size(); }
  const TDevice_Outcome &Outcome(int Device) const;
  // Datagrams on port 2007 from no device of the run.
  std::int64_t Dropped_Datagrams() const { return Dropped.load(); }

protected:
  void run() override;

private:
  struct TSlot;
  struct TBoot_Listener;
  struct TLane;
  struct THanded_Over;
  class TDevice_Io;
  friend class TDevice_Io;

  bool Prepare_Run(QString &Error);
  bool Take_Locks(QString &Error);
  bool Place_Device(TSlot &Slot, QString &Error);
  bool Listen_Boot_Port(TSlot &Slot, QString &Error);
  void Index_By_Address();
  void Warn(TSlot &Slot, const QString &Text);
  void Resolve_Hosts(TSlot &Slot, THost_Names &Hosts);
  void End_Unresolved(TSlot &Slot);
  bool Start_Engine(TSlot &Slot);
  void End_Engine(TSlot &Slot);
  void On_Report(TSlot &Slot, const TStatus_Report &R);
  bool Passes(TSlot &Slot);
  void Run_Lane(TLane &Lane);
  void Start_Engines(TLane &Lane);
  bool Take_Turn();
  void Deliver(TSlot &Slot, QByteArrayView Datagram, TIpv4 Sender, std::uint16_t Port, std::int64_t Ns);
  void Receive_On(TSlot &Slot, TLane &Lane);
  void Receive_Boot_Port(TBoot_Listener &Listener, TLane &Lane);
  void Take_Handed_Over(TLane &Lane);
  void Publish_Senders(TSlot &Slot);
  TSlot *Slot_Of_Sender(TIpv4 Sender, const TBoot_Listener &Listener);
  void Tell_Ended(int Device);
  std::int64_t Now_Ns() const;

  const TFixed_Requests &Requests;
  Runner_Io &Io;
  TDevice_Report Report;
  int Parallel = 1;
  std::vector<std::unique_ptr<TSlot>> Slots;
  std::vector<std::unique_ptr<TBoot_Listener>> Listeners;
  bool Prepared = false;
  // Held from Prepare until the runner is gone, so for the whole run.
  TDevice_Locks Locks;
  std::unique_ptr<THost_Names> Own_Names;
  QString Lock_Refusal;
  QString Prepare_Error;  // why Prepare failed, when no lock was refused
  std::atomic<bool> Stop_Asked{false};
  std::atomic<std::int64_t> Dropped{0};
  // Each image of the run opened once, for every engine that writes it.
  TImage_Store Images;
  // The runner threads; made with the runner, so that a stop reaches every
  // one of their waits. The first is the QThread's own and reads port 2007.
  std::vector<std::unique_ptr<TLane>> Lanes;
  // Engines one thread runs at once, at most.
  std::size_t Lane_Share = 1;
  // Engines running over all threads, the next device to start, and the
  // threads beside the first that have not ended.
  std::atomic<int> Running_All{0};
  std::atomic<std::size_t> Next_Device{0};
  std::atomic<int> Lanes_Left{0};
  // The devices by the addresses they are known by from the start (the
  // device, the device after Run Application); fixed once Prepare has run.
  std::unordered_map<TIpv4, std::vector<TSlot *>> By_Address;
  // The calls to the caller's Report and Device_Ended.
  std::mutex Tell_Guard;
  Clock &Time;  // the engines'; Io's
  std::int64_t Began_Ns = 0;
};

// The starter the updater window gets: a TThreadUpdateUDP, prepared and
// started.
std::unique_ptr<TEngine_Run> Start_Thread_Update_UDP(TJob &Job, const TFixed_Requests &Requests,
                                                     const TStatus_Report &Initial, TStatus_Callback Report);
