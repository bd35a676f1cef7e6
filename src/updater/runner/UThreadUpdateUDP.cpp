#include "updater/runner/UThreadUpdateUDP.h"

#include "common/Clock.h"
#include "updater/engine/Datagram_Io.h"
#include "updater/engine/Update_Engine.h"
#include "updater/protocol/Endpoints.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QMutex>
#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <memory>

namespace {

// Closing waits this long for the engine to end its pass and close files.
constexpr unsigned long Thread_End_Wait_Ms = 5'000;
// A deadline further off is slept towards in steps of this.
constexpr std::int64_t Longest_Sleep_Ms = 60'000;

// The engine's endpoint on real UDP sockets, created on the engine thread.
class TUdp_Io : public Datagram_Io {
public:
  std::function<void(const QByteArray &, const QHostAddress &, quint16)> On_Datagram;
  std::function<void(const QString &)> Warning;
  std::function<void(TTrace_Kind, const QString &, quint16, const QByteArray &, const QString &)> Trace;

  bool Open(bool Listen_Boot_Port) override {
    Main = std::make_unique<QUdpSocket>();
    if (!Main->bind(QHostAddress::AnyIPv4, 0))
      return false;
    Watch(*Main);
    if (Listen_Boot_Port) {
      // Loaders on this port answer to it whatever the request came from.
      // Shared, so that a simulated device on 127.0.0.2 can use it too.
      Boot = std::make_unique<QUdpSocket>();
      if (Boot->bind(QHostAddress::AnyIPv4, Udp_Port::Boot_Secondary,
                     QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
        Watch(*Boot);
      } else {
        if (Warning)
          Warning(QStringLiteral("local UDP port %1 cannot be used (%2); replies of a loader on "
                                 "port %1 will not arrive")
                      .arg(Udp_Port::Boot_Secondary)
                      .arg(Boot->errorString()));
        Boot.reset();
      }
    }
    return true;
  }

  TSend_Result Send(const QString &Host, std::uint16_t Port, const QByteArray &Datagram) override {
    if (!Main)
      return TSend_Result::Failed(QStringLiteral("the engine's socket is not open"));
    const QHostAddress Address(Host);
    // The system sends a datagram for a null address to this very host.
    const TSend_Result Result = Address.isNull() ? TSend_Result::Failed(QStringLiteral("not an IPv4 address"))
                                : Main->writeDatagram(Datagram, Address, Port) == Datagram.size()
                                    ? TSend_Result::Done()
                                    : TSend_Result::Failed(Main->errorString());
    if (Trace)
      Trace(Result.Sent ? TTrace_Kind::Sent : TTrace_Kind::Not_Sent, Host, Port, Datagram, Result.Reason);
    return Result;
  }

  void Close() override {
    Main.reset();
    Boot.reset();
  }

private:
  void Watch(QUdpSocket &Socket) {
    QObject::connect(&Socket, &QUdpSocket::readyRead, &Socket, [this, &Socket] {
      while (Socket.hasPendingDatagrams()) {
        const QNetworkDatagram D = Socket.receiveDatagram(Max_Datagram_Size);
        if (!D.isValid())
          continue;
        if (Trace)
          Trace(TTrace_Kind::Received, D.senderAddress().toString(), static_cast<quint16>(D.senderPort()), D.data(), {});
        if (On_Datagram)
          On_Datagram(D.data(), D.senderAddress(), static_cast<quint16>(D.senderPort()));
      }
    });
  }

  std::unique_ptr<QUdpSocket> Main;
  std::unique_ptr<QUdpSocket> Boot;
};

}  // namespace

TThreadUpdateUDP::TThreadUpdateUDP(TJob &Job_, const TFixed_Requests &Requests_,
                                   const TStatus_Report &Initial_, TStatus_Callback Report_,
                                   std::function<void(const QString &)> Warning_)
    : Job(Job_), Requests(Requests_), Initial(Initial_), Report(std::move(Report_)),
      Warning(std::move(Warning_)) {}

TThreadUpdateUDP::~TThreadUpdateUDP() {
  Stop();
  if (!wait(Thread_End_Wait_Ms)) {
    // The engine never blocks, so this means a hung system call; do not
    // destroy what the thread still uses.
    terminate();
    wait();
  }
}

void TThreadUpdateUDP::Stop() {
  Stop_Asked = true;
  // A queued call wakes the thread's event loop; the pass that follows sees
  // the flag. Before the loop runs, or after it, the flag alone suffices.
  QMutexLocker Lock(&Waker_Guard);
  if (Waker)
    QMetaObject::invokeMethod(Waker, [this] { if (Wake_Up) Wake_Up(); }, Qt::QueuedConnection);
}

void TThreadUpdateUDP::run() {
  TSteady_Clock Time;
  TUdp_Io Io;
  Io.Warning = Warning;
  Io.Trace = Trace;
  TUpdate_Engine Engine(Job, Requests, Time, Io, Initial, Report);
  QEventLoop Loop;
  QTimer Pass;
  Pass.setSingleShot(true);
  Pass.setTimerType(Qt::PreciseTimer);
  QObject Wake;
  {
    QMutexLocker Lock(&Waker_Guard);
    Waker = &Wake;
  }

  // After every event: stop when asked or ended, else sleep until the next
  // deadline (or the next datagram, which comes through the socket).
  const auto Schedule = [&] {
    if (Stop_Asked)
      Engine.NotExit = false;
    const auto Deadline = Engine.Next_Deadline();
    if (!Engine.NotExit || !Deadline) {
      if (!Stop_Asked)
        Ended_Itself = true;
      Loop.quit();
      return;
    }
    Pass.start(static_cast<int>(std::clamp<std::int64_t>(*Deadline - Time.Now_Ms(), 0, Longest_Sleep_Ms)));
  };
  const auto Step = [&] {
    if (Stop_Asked)
      Engine.NotExit = false;
    if (Engine.NotExit)
      Engine.Run_Update();
    Schedule();
  };
  Io.On_Datagram = [&](const QByteArray &Bytes, const QHostAddress &Sender, quint16) {
    if (!Stop_Asked)
      Engine.On_UDP_Read(Bytes, Sender);
    Step();
  };
  QObject::connect(&Pass, &QTimer::timeout, &Loop, Step);
  Wake_Up = Step;

  if (!Stop_Asked) {
    Engine.Start();
    QTimer::singleShot(0, &Loop, Step);
    Loop.exec();
  }
  {
    QMutexLocker Lock(&Waker_Guard);
    Waker = nullptr;
  }
  Engine.Finish();
  if (const QString Sentence = Engine.Send_Failure_Sentence(); !Sentence.isEmpty() && Warning)
    Warning(Sentence);
}

std::unique_ptr<TEngine_Run> Start_Thread_Update_UDP(TJob &Job, const TFixed_Requests &Requests,
                                                     const TStatus_Report &Initial, TStatus_Callback Report) {
  auto Thread = std::make_unique<TThreadUpdateUDP>(Job, Requests, Initial, std::move(Report));
  Thread->start();
  return Thread;
}
