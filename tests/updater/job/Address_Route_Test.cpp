// A job's address goes to the socket by the address rule: a job for
// 127.P.010.037 talks to 127.P.10.37, never to 127.P.8.31 where the socket
// layer's own reading of the text (octal) would send it. Real UDP on
// loopback, through the engine's runner; the addresses are this test's own.

#include "updater/job/Initial_Status.h"
#include "updater/job/Job_Reader.h"
#include "updater/job/Job_Text_Builder.h"
#include "updater/job/Request_Array.h"
#include "updater/runner/UThreadUpdateUDP.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include "support/Under_Wine.h"

#include <unistd.h>

namespace {

namespace J = Job_Text;

constexpr int Wait_Limit_Ms = 3'000;

// A second part of the test's own: other checkouts run this test meanwhile.
int Own_Part() { return 20 + static_cast<int>(getpid() % 200); }

TEST(Address_Route, A_Leading_Zero_Is_Decimal_Up_To_The_Socket) {
  if (Under_Wine())
    GTEST_SKIP() << "under Wine a program may bind only the addresses of its interfaces (of loopback "
                    "127.0.0.1 alone), and this test needs two other loopback addresses";
  int Argc = 1;
  char Name[] = "job_tests";
  char *Argv[] = {Name, nullptr};
  const QCoreApplication App(Argc, Argv);  // the runner's sockets need one
  const int Part = Own_Part();
  const QHostAddress Decimal(QStringLiteral("127.%1.10.37").arg(Part));
  const QHostAddress Octal(QStringLiteral("127.%1.8.31").arg(Part));
  QUdpSocket Device;
  ASSERT_TRUE(Device.bind(Decimal, 0)) << Device.errorString().toStdString();
  const quint16 Port = Device.localPort();
  QUdpSocket Elsewhere;
  ASSERT_TRUE(Elsewhere.bind(Octal, Port)) << Elsewhere.errorString().toStdString();

  // The device answers on one port for the application and the boot loader,
  // so every request of the entry phase comes to this socket.
  const QString Text_Port = QString::number(Port);
  TJob_Read_Result Read = Read_Job_Bytes(
      J::Job({}, {},
             {{"IP_Address_Dev", QStringLiteral("127.%1.010.037").arg(Part)},
              {"Application_Port", Text_Port},
              {"Boot_Port", Text_Port},
              {"Boot_Port_Sec", "0"}})
          .toUtf8(),
      QStringLiteral("job.xml"));
  ASSERT_EQ(Read.Outcome, TJob_Outcome::Read) << Read.Error->Text().toStdString();
  TJob &Job = *Read.Job;
  const TFixed_Requests Requests = Set_Request_Array(QString());
  TThreadUpdateUDP Runner(Job, Requests, Check_Operation_List(Job), [](const TStatus_Report &) {});
  Runner.start();

  int Received = 0;
  const QDeadlineTimer Limit(Wait_Limit_Ms);
  while (Received < 2 && !Limit.hasExpired()) {
    if (!Device.hasPendingDatagrams() && !Device.waitForReadyRead(static_cast<int>(Limit.remainingTime())))
      break;
    while (Device.hasPendingDatagrams()) {
      const QNetworkDatagram D = Device.receiveDatagram();
      if (D.isValid())
        ++Received;
    }
  }
  Runner.Stop();
  Runner.wait(Wait_Limit_Ms);
  EXPECT_GE(Received, 2) << "the enter-boot and identify requests reach 127." << Part << ".10.37";
  EXPECT_FALSE(Elsewhere.hasPendingDatagrams());
}

}  // namespace
