#pragma once
// An in-memory network in virtual time for the runner (Runner_Io): sockets
// by (address, port), one wait for each runner thread, and simulated
// QD-5120s (device/Device_Model) that answer after their reply delay and
// the link's latency. Nothing goes near a socket of the system.
//
// Time moves only when every runner thread waits with nothing to read and
// no wake-up pending; it then jumps to the earliest of their time limits
// and the next datagram due. A runner thread counts by its wait, from when
// the wait is made (with the runner) until the thread that uses it ends; a
// wait that no thread has used within a moment of real time stops counting,
// for a thread that found no engine to run never waits. With one runner
// thread every run is the same to the millisecond; with several, so is each
// engine's own run, while their turns may interleave differently.
//
// The caller's thread (Prepare binds port 2007 there) and the test's own
// never count.

#include "common/Clock.h"
#include "device/Device_Model.h"
#include "updater/runner/Runner_Io.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

class TFake_Network final : public Runner_Io {
public:
  static constexpr std::int64_t Start_Ms = 1'000'000;
  // Ephemeral ports are given from here on.
  static constexpr std::uint16_t First_Ephemeral_Port = 40000;

  TFake_Network();
  ~TFake_Network() override;
  TFake_Network(const TFake_Network &) = delete;
  TFake_Network &operator=(const TFake_Network &) = delete;

  // A device that answers on every one of Addresses, from the address a
  // request went to; each reply takes its own delay and Latency_Ms more.
  TDevice_Model &Add_Device(const std::vector<TIpv4> &Addresses, TDevice_Options Options,
                            std::int64_t Latency_Ms = 0);
  // A datagram from From:From_Port that reaches To:To_Port at At_Ms (a
  // device there gets it as a request; else the socket bound there, if any).
  void Send_At(std::int64_t At_Ms, TIpv4 From, std::uint16_t From_Port, TIpv4 To, std::uint16_t To_Port,
               const QByteArray &Bytes);
  // Time goes no further than At_Ms until Release; Wait_Held blocks the
  // caller until it stands there (false after Real_Limit_Ms of real time).
  void Hold_At(std::int64_t At_Ms);
  bool Wait_Held(int Real_Limit_Ms);
  void Release();
  // From now on time moves whenever the runner threads that wait are all
  // idle, whatever the others do: for a test that has failed and must still
  // see the run end (a thread blocked elsewhere would hold time for ever).
  void Let_Go();

  std::int64_t Now_Ms() const { return Now.load(); }

  // Every wait of the runner threads: when it began, its limit, how it ended.
  struct TWait_Record {
    std::int64_t At_Ms = 0;
    int Ms = 0;
    bool Woken = false;
    int Ready = 0;  // sockets with datagrams when it returned
  };
  std::vector<TWait_Record> Waits() const;
  // The most ephemeral sockets (an engine's own) open at once.
  int Most_Ephemeral_Open() const;
  // Datagrams that reached a (address, port) nobody had bound.
  std::int64_t Undeliverable() const;

  // Runner_Io
  std::unique_ptr<Runner_Socket> Make_Socket() override;
  std::unique_ptr<Runner_Wait> Make_Wait() override;
  Clock &Engine_Clock() override { return Time; }
  std::int64_t Now_Ns() override { return Now.load() * 1'000'000; }

  struct TState;

private:
  class TClock final : public Clock {
  public:
    explicit TClock(std::atomic<std::int64_t> &Now_) : Now(Now_) {}
    std::int64_t Now_Ms() override { return Now.load(); }
    // The engines never pause: a pause would hold every thread's time.
    void Pause(std::int64_t Ms) override { ADD_FAILURE() << "a pause of " << Ms << " ms on the runner's clock"; }

  private:
    std::atomic<std::int64_t> &Now;
  };

  std::shared_ptr<TState> State;
  std::atomic<std::int64_t> &Now;
  TClock Time;
};
