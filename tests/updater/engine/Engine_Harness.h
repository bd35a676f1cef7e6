#pragma once
// The update engine linked in process to a simulated QD-5120 on a virtual
// clock. Every request the engine sends is recorded with its time and
// destination and handed to the device at once; the device's replies come
// back after their delay. Time jumps straight to the next datagram or the
// engine's next deadline, so minutes of device time run in milliseconds.
// Nothing goes near a socket.

#include "support/Virtual_Clock.h"
#include "device/Device_Model.h"
#include "updater/engine/Update_Engine.h"
#include "updater/job/Job_Model.h"
#include "updater/protocol/Fixed_Requests.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct TSent_Request {
  std::int64_t Time_Ms = 0;
  QString Host;
  std::uint16_t Port = 0;
  QByteArray Bytes;
};

class TEngine_Harness final : public Datagram_Io {
public:
  // The engine's ephemeral port in the harness.
  static constexpr std::uint16_t Local_Port = 50123;
  static constexpr std::int64_t Default_Start_Ms = 1'000'000;
  // A run that has not ended after this much virtual time has hung.
  static constexpr std::int64_t Default_Run_Limit_Ms = 3'600'000;

  // Work_Folder: where a parameter change keeps its working file. Images:
  // the images of a run shared with other engines; none: the engine's own.
  TEngine_Harness(TJob Job, TDevice_Options Options, std::int64_t Start_Ms = Default_Start_Ms,
                  const QString &Work_Folder = {}, TImage_Store *Images = nullptr);
  ~TEngine_Harness() override;

  // Starts the engine on the first call, then drives it until the run ends,
  // Stop says so, or Limit_Ms of virtual time have passed. True when the
  // run has ended.
  bool Run(std::int64_t Limit_Ms = Default_Run_Limit_Ms);
  bool Run_Until(const std::function<bool()> &Stop, std::int64_t Limit_Ms = Default_Run_Limit_Ms);

  // A datagram from From that reaches the engine at At_Ms on To_Port.
  void Deliver_At(std::int64_t At_Ms, const QByteArray &Bytes, const QHostAddress &From,
                  std::uint16_t To_Port = Local_Port);

  TJob Job;
  TFixed_Requests Requests;
  Virtual_Clock Time;
  TDevice_Model Device;
  // The addresses the device answers on: the job's device address and its
  // restart address.
  std::vector<QString> Device_Addresses;
  std::vector<TSent_Request> Sent;
  std::vector<TStatus_Report> Reports;
  std::unique_ptr<TUpdate_Engine> Engine;

  // Scripting. Reply_Script sees every device reply with the request it
  // answers and may change it; false drops it. On_Send runs after each
  // request has reached the device.
  std::function<bool(const TSent_Request &Request, QByteArray &Reply)> Reply_Script;
  std::function<void(TEngine_Harness &Harness, const TSent_Request &Request)> On_Send;
  // Runs before a request reaches the device (to stall it from this one on).
  std::function<void(TEngine_Harness &Harness, const TSent_Request &Request)> Before_Send;
  std::int64_t Link_Latency_Ms = 0;  // added to every reply's own delay
  // A device that stalls (a stopped process, a busy loader): what is sent
  // to it before this time waits in its receive queue and is handled, in
  // order, when the time comes, one millisecond apart; so it answers every
  // copy, each on its own.
  std::int64_t Device_Stalled_Until = 0;
  // Replies that leave the device twice (a duplicating link); the copy
  // comes 1 ms after the reply.
  std::function<bool(const TSent_Request &Request)> Duplicate_Reply;
  // Requests the device refuses: it keeps its flash as it is and answers
  // "ERROR" (which Reply_Script may change).
  std::function<bool(const TSent_Request &Request)> Refuse_Request;
  // Extra time a reply takes on its way (a reply held past the wait).
  std::function<std::int64_t(const TSent_Request &Request)> Delay_Reply;
  // A device that works through its requests one at a time, in order,
  // taking this long for each write (a request with data) and 1 ms for
  // anything else; a copy sent again waits behind the first and is
  // answered too.
  std::int64_t Serial_Write_Ms = 0;
  // 0: time jumps to the next deadline or datagram. N: it never moves more
  // than N ms at once, so the engine is also asked before its deadlines,
  // the way a loop that only yields between passes asks it.
  std::int64_t Max_Step_Ms = 0;

  // Datagram_Io
  bool Open(bool Listen_Boot_Port) override;
  TSend_Result Send(const TRun_Address &Host, std::uint16_t Port, const QByteArray &Datagram) override;
  void Close() override;
  // A send fault: a reason it returns makes that datagram fail to leave,
  // with the reason; it then never reaches the device.
  std::function<QString(const TSent_Request &Request)> Send_Fault;
  std::vector<TSent_Request> Not_Sent;
  bool Refuse_Open = false;
  bool Opened = false;
  bool Listening_On_Boot_Port = false;
  bool Closed = false;
  int Undeliverable = 0;  // replies to a local port the engine had not bound

private:
  struct TPending {
    std::int64_t At_Ms = 0;
    std::uint64_t Order = 0;
    QByteArray Bytes;
    QHostAddress From;
    std::uint16_t To_Port = 0;
  };
  void Deliver_Due();
  void Hand_To_Device(const TSent_Request &Request, std::int64_t Extra_Delay_Ms = 0);
  std::optional<std::int64_t> Next_Pending() const;

  std::vector<TPending> Pending;
  std::vector<TSent_Request> Stalled;
  std::int64_t Busy_Until = 0;
  std::uint64_t Next_Order = 0;
  bool Started = false;
};
