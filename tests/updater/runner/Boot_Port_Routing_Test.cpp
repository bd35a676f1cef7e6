// The run's one port 2007: what a loader sends there goes to the engine of
// the device that sent it, and what no device of the run sent is dropped
// and counted. Every address is a loopback address of this test's own; the
// devices are named as a user may type them, with leading zeros and in
// hexadecimal, which a socket layer would read as octal or as nothing.

#include "Typed_Address.h"

#include "support/Loopback_Address.h"
#include "support/Under_Wine.h"
#include "updater/job/Initial_Status.h"
#include "updater/job/Job_Reader.h"
#include "updater/job/Job_Text_Builder.h"
#include "updater/job/Request_Array.h"
#include "updater/protocol/Endpoints.h"
#include "updater/runner/UThreadUpdateUDP.h"
#include "updater/runner/Udp_Socket.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QSet>

#include <algorithm>

#include <chrono>
#include <thread>

namespace {

namespace J = Job_Text;

constexpr int Wait_Limit_Ms = 5'000;
// Classic form: memory type, address, command, data length.
const QByteArray Identify("00" "000000" "50" "0000");
const QByteArray After_Identify("00" "000000" "42");
const QByteArray Identification("BOOT_MK64");

TJob Job_For(const QString &Device) {
  TJob_Read_Result Read = Read_Job_Bytes(
      J::Job({}, {}, {{"IP_Address_Dev", Device}, {"Boot_Port", "2007"}, {"Boot_Port_Sec", "0"}}).toUtf8(),
      QStringLiteral("job.xml"));
  EXPECT_EQ(Read.Outcome, TJob_Outcome::Read);
  return Read.Job.value_or(TJob());
}

// The job of a device as uplinda-cli --devices gives it its address: the
// text as typed, after the job file was read.
TJob Typed_Job(const QString &Device, bool Hex) {
  TJob Job = Job_For(Device);
  Job.Job_Settings.IP_Address_Dev = Typed_Address(Device, Hex);
  Job.Job_Settings.IP_Address_Dev_After_Start = Job.Job_Settings.IP_Address_Dev;
  return Job;
}

// A loader on port 2007 of its own address: it answers each identification
// to port 2007 of the updater and keeps what it was sent.
struct TLoader {
  TIpv4 Address = 0;
  TUdp_Socket Socket;
  bool Answers = true;
  std::vector<QByteArray> Received;

  void Serve(TIpv4 Updater) {
    QByteArray Buffer;
    TIpv4 Sender = 0;
    std::uint16_t Port = 0;
    while (Socket.Receive(Buffer, Max_Datagram_Size, Sender, Port)) {
      Received.push_back(Buffer);
      if (Answers && Buffer == Identify)
        Socket.Send_To(Updater, Udp_Port::Boot_Listen, Identification.constData(), Identification.size());
    }
  }
  bool Got(const QByteArray &Head) const {
    return std::any_of(Received.begin(), Received.end(), [&](const QByteArray &B) { return B.startsWith(Head); });
  }
};

TEST(Boot_Port_Routing, Each_Reply_Reaches_The_Engine_Of_Its_Sender_And_A_Strangers_Is_Dropped) {
  if (Under_Wine())
    GTEST_SKIP() << "under Wine a program may bind only 127.0.0.1 of loopback, and this test needs addresses of its own";
  const QString Updater_Text = Pick_Loopback_Address({Udp_Port::Boot_Listen}, 0);
  const QString First_Text = Pick_Loopback_Address({Udp_Port::Boot_Listen}, 1);
  const QString Second_Text = Pick_Loopback_Address({Udp_Port::Boot_Listen}, 2);
  const QString Stranger_Text = Pick_Loopback_Address({Udp_Port::Boot_Listen}, 3);
  for (const QString &A : {Updater_Text, First_Text, Second_Text, Stranger_Text})
    ASSERT_FALSE(A.isEmpty());
  ASSERT_EQ(QSet<QString>({Updater_Text, First_Text, Second_Text, Stranger_Text}).size(), 4);
  const TIpv4 Updater = *Socket_Address_Of(Updater_Text);

  TLoader Loaders[2];
  QString Error;
  for (int I = 0; I < 2; ++I) {
    Loaders[I].Address = *Socket_Address_Of(I == 0 ? First_Text : Second_Text);
    ASSERT_TRUE(Loaders[I].Socket.Bind(Loaders[I].Address, Udp_Port::Boot_Listen, Error)) << Error.toStdString();
  }
  Loaders[1].Answers = false;
  TUdp_Socket Stranger;
  ASSERT_TRUE(Stranger.Bind(*Socket_Address_Of(Stranger_Text), 0, Error)) << Error.toStdString();

  TJob Jobs[2] = {Typed_Job(First_Text, false), Typed_Job(Second_Text, true)};
  const TFixed_Requests Requests = Set_Request_Array(QString());
  TThreadUpdateUDP Run({{&Jobs[0], Check_Operation_List(Jobs[0])}, {&Jobs[1], Check_Operation_List(Jobs[1])}},
                       Requests, {}, 2);
  Run.Local_Address = Updater;
  Run.Trace_On = true;
  ASSERT_TRUE(Run.Prepare(Error)) << Error.toStdString();
  Run.start();

  // The first loader answers; the second is silent; a stranger sends an
  // identification of its own once both engines ask.
  bool Stranger_Sent = false;
  const QDeadlineTimer Limit(Wait_Limit_Ms);
  while (!Loaders[0].Got(After_Identify) && !Limit.hasExpired()) {
    for (TLoader &L : Loaders)
      L.Serve(Updater);
    if (!Stranger_Sent && Loaders[0].Got(Identify) && Loaders[1].Got(Identify)) {
      ASSERT_EQ(Stranger.Send_To(Updater, Udp_Port::Boot_Listen, Identification.constData(), Identification.size()), 0);
      Stranger_Sent = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The stranger's datagram is taken before the stop.
  while (Run.Dropped_Datagrams() == 0 && !Limit.hasExpired())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  Run.Stop();
  ASSERT_TRUE(Run.wait(Wait_Limit_Ms));

  EXPECT_TRUE(Stranger_Sent);
  EXPECT_TRUE(Loaders[0].Got(After_Identify)) << "the answering loader's engine took its identification";
  EXPECT_FALSE(Loaders[1].Got(After_Identify)) << "the silent loader's engine took no other's";
  EXPECT_EQ(Run.Dropped_Datagrams(), 1);
  EXPECT_TRUE(Run.Outcome(0).Loader_Answered);
  EXPECT_FALSE(Run.Outcome(1).Loader_Answered);
  for (int D = 0; D < 2; ++D)
    for (const TTrace_Record &R : Run.Outcome(D).Trace) {
      if (!R.Sent) {
        EXPECT_EQ(D, 0) << "only the answering device gets datagrams";
        EXPECT_EQ(R.Peer, Loaders[0].Address) << Dotted(R.Peer).toStdString();
      }
    }
}

}  // namespace
