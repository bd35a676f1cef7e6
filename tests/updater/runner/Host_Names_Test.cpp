// Host names of a run: resolved once when it starts, the engine working on
// their addresses, a name that names no device ending its device as "Device
// Not Found" with nothing sent. Names come from the test's own table; the
// only datagrams go to a loopback address of this test's own.

#include "updater/job/Job_Hosts.h"

#include "support/Loopback_Address.h"
#include "support/Table_Resolver.h"
#include "support/Under_Wine.h"
#include "updater/app/Cli_Report.h"
#include "updater/app/Uplinda_Cli_Run.h"
#include "updater/job/Initial_Status.h"
#include "updater/job/Job_Reader.h"
#include "updater/job/Job_Text_Builder.h"
#include "updater/job/Request_Array.h"
#include "updater/runner/UThreadUpdateUDP.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QNetworkDatagram>
#include <QUdpSocket>

namespace {

namespace J = Job_Text;

constexpr int Wait_Limit_Ms = 3'000;

TJob Job_Of(const QString &Xml) {
  TJob_Read_Result Read = Read_Job_Bytes(Xml.toUtf8(), QStringLiteral("job.xml"));
  EXPECT_EQ(Read.Outcome, TJob_Outcome::Read) << (Read.Error ? Read.Error->Text().toStdString() : std::string());
  return Read.Job.value_or(TJob());
}

// A job for one device by name: one port for the application and the boot
// loader, no port 2007.
TJob Named_Job(const QString &Device, const QString &Port = QStringLiteral("10000"), const QString &Extra = {}) {
  return Job_Of(J::Job(J::Firmware_Operation(), {},
                       {{"IP_Address_Dev", Device}, {"Application_Port", Port}, {"Boot_Port", Port}, {"Boot_Port_Sec", "0"}},
                       Extra));
}

TEST(Engine_Job, Every_Host_Becomes_Its_Address_And_Each_Name_Is_Asked_Once) {
  Table_Resolver Resolver{{"qd-bench", {"127.0.0.9"}}, {"qd-module", {"127.0.0.21", "127.0.0.22"}}};
  THost_Names Names(Resolver);
  const TJob Job = Job_Of(J::Job(J::Firmware_Operation() + J::Operation("m", "0", "1", {}, {{"Ope_IP_Address", "qd-module"}}),
                                 {}, {{"IP_Address_Dev", "qd-bench"}},
                                 "<IP_Address_Dev_After_Start>QD-Bench</IP_Address_Dev_After_Start>"
                                 "<STM32><Address_Protection>0</Address_Protection><Operations>" +
                                     J::Operation("s", "0", "1", {}, {{"Ope_IP_Address", "0x7F.0.0.5"}}) +
                                     "</Operations></STM32>"));
  const TRun_Job Run = Engine_Job(Job, Names);
  ASSERT_TRUE(Run.Error.isEmpty()) << Run.Error.toStdString();
  const TJob_Settings &S = Run.Job.Job_Settings;
  EXPECT_EQ(S.IP_Address_Dev, "127.0.0.9");
  EXPECT_EQ(S.IP_Address_Dev_After_Start, "127.0.0.9");  // one name, whatever its case: one address
  EXPECT_EQ(Run.Job.Operation_List[0].IP_Address, "");  // the job's device, as before
  EXPECT_EQ(Run.Job.Operation_List[1].IP_Address, "127.0.0.21");
  EXPECT_EQ(Run.Job.Operation_List_STM32[0].IP_Address, "127.0.0.5");
  // The run compares and sends to the numbers, never reading a text again.
  EXPECT_EQ(S.Device_Host, TDevice_Address({127, 0, 0, 9}));
  EXPECT_EQ(S.After_Start_Host, TDevice_Address({127, 0, 0, 9}));
  EXPECT_EQ(Run.Job.Operation_List[0].Host, std::nullopt);
  EXPECT_EQ(Run.Job.Operation_List[1].Host, TDevice_Address({127, 0, 0, 21}));
  EXPECT_EQ(Run.Job.Operation_List_STM32[0].Host, TDevice_Address({127, 0, 0, 5}));
  EXPECT_EQ(Run.Notes, QStringList{"the name qd-module has the IPv4 addresses 127.0.0.21, 127.0.0.22; the first, "
                                   "127.0.0.21, is used"});
  // The job itself keeps the names, for the messages.
  EXPECT_EQ(Job.Job_Settings.IP_Address_Dev, "qd-bench");
  EXPECT_EQ(Names.Label(QStringLiteral("qd-bench")), "qd-bench (127.0.0.9)");

  // A second device of the run with the same names asks nothing again.
  EXPECT_TRUE(Engine_Job(Job, Names).Error.isEmpty());
  EXPECT_EQ(Resolver.Asked, QStringList({"qd-bench", "qd-module"}));
}

TEST(Engine_Job, The_First_Host_That_Names_No_Device_Is_Named_With_Its_Element) {
  Table_Resolver Resolver{{"qd-group", {"224.0.0.7"}}, {"qd-bench", {"127.0.0.9"}}};
  struct TCase {
    const char *What;
    TJob Job;
    const char *Error;
  };
  const TCase Cases[] = {
      {"device", Named_Job(QStringLiteral("qd-gone")),
       "element IP_Address_Dev: the name qd-gone does not resolve to an IPv4 address (unknown in the test's table)"},
      {"after start", Named_Job(QStringLiteral("qd-bench"), QStringLiteral("10000"),
                                "<IP_Address_Dev_After_Start>qd-group</IP_Address_Dev_After_Start>"),
       "element IP_Address_Dev_After_Start: the name qd-group resolves to 224.0.0.7, which names no device: "
       "224.0.0.7 is a multicast address"},
      {"section operation",
       Job_Of(J::Job({}, {}, {},
                     "<IMXRT><Address_Protection>0</Address_Protection><Operations>" + J::Firmware_Operation() +
                         J::Operation("s", "0", "1", {}, {{"Ope_IP_Address", "qd-gone"}}) + "</Operations></IMXRT>")),
       "element Ope_IP_Address of IMXRT, operation 2: the name qd-gone does not resolve"},
  };
  for (const TCase &C : Cases) {
    SCOPED_TRACE(C.What);
    THost_Names Names(Resolver);
    const TRun_Job Run = Engine_Job(C.Job, Names);
    EXPECT_TRUE(Run.Error.startsWith(QString::fromLatin1(C.Error))) << Run.Error.toStdString();
  }
}

class Runner_Names_Test : public ::testing::Test {
protected:
  TThreadUpdateUDP &Runner_For(TJob &Job) {
    Runner = std::make_unique<TThreadUpdateUDP>(Job, Requests, Check_Operation_List(Job), [](const TStatus_Report &) {});
    Runner->Names = &Names;
    Runner->Trace_On = true;
    return *Runner;
  }

  const TFixed_Requests Requests = Set_Request_Array(QString());
  Table_Resolver Resolver;
  THost_Names Names{Resolver};
  std::unique_ptr<TThreadUpdateUDP> Runner;
};

// The engine sends to the address the name gave at the start, and never
// asks the resolver again, however many datagrams it sends.
TEST_F(Runner_Names_Test, A_Named_Device_Gets_Its_Datagrams_At_The_Address_The_Name_Gave) {
  if (Under_Wine())
    GTEST_SKIP() << "under Wine a program may bind only the addresses of its interfaces (of loopback 127.0.0.1 "
                    "alone), and this test needs a loopback address of its own";
  int Argc = 1;
  char Name[] = "runner_tests";
  char *Argv[] = {Name, nullptr};
  const QCoreApplication App(Argc, Argv);  // the runner's sockets need one
  const QString Address = Pick_Loopback_Address({10000});
  ASSERT_FALSE(Address.isEmpty());
  QUdpSocket Device;
  ASSERT_TRUE(Device.bind(QHostAddress(Address), 0)) << Device.errorString().toStdString();
  Resolver.Add(QStringLiteral("qd-bench"), {Address});
  TJob Job = Named_Job(QStringLiteral("qd-bench"), QString::number(Device.localPort()));
  TThreadUpdateUDP &R = Runner_For(Job);
  QString Error;
  ASSERT_TRUE(R.Prepare(Error)) << Error.toStdString();
  EXPECT_TRUE(R.Unresolved().isEmpty());
  EXPECT_EQ(R.Outcome(0).Device, "qd-bench (" + Address + ")");
  EXPECT_EQ(R.Outcome(0).Address, Address);
  R.start();

  // Enter-boot and some identify tries: every one at the device's address.
  int Received = 0;
  const QDeadlineTimer Limit(Wait_Limit_Ms);
  while (Received < 3 && !Limit.hasExpired()) {
    if (!Device.hasPendingDatagrams() && !Device.waitForReadyRead(static_cast<int>(Limit.remainingTime())))
      break;
    while (Device.hasPendingDatagrams())
      Received += Device.receiveDatagram().isValid() ? 1 : 0;
  }
  R.Stop();
  R.wait(Wait_Limit_Ms);
  EXPECT_GE(Received, 3);
  EXPECT_EQ(Resolver.Asked, QStringList{"qd-bench"});
  for (const TTrace_Record &Record : R.Outcome(0).Trace) {
    if (Record.Sent) {
      EXPECT_EQ(Dotted(Record.Peer), Address);
    }
  }
  // The job of the window or of uplinda-cli keeps the name.
  EXPECT_EQ(Job.Job_Settings.IP_Address_Dev, "qd-bench");
}

TEST_F(Runner_Names_Test, A_Name_That_Does_Not_Resolve_Ends_As_Device_Not_Found_With_Nothing_Sent) {
  TJob Job = Named_Job(QStringLiteral("qd-gone"));
  std::vector<TStatus_Report> Reports;
  TThreadUpdateUDP &R = Runner_For(Job);
  R.Set_Report([&Reports](int, const TStatus_Report &Report) { Reports.push_back(Report); });
  QString Error;
  ASSERT_TRUE(R.Prepare(Error)) << Error.toStdString();
  const QString Why = "element IP_Address_Dev: the name qd-gone does not resolve to an IPv4 address (unknown in "
                      "the test's table)";
  EXPECT_EQ(R.Unresolved(), Why);
  R.start();
  ASSERT_TRUE(R.wait(Wait_Limit_Ms));
  const TDevice_Outcome &O = R.Outcome(0);
  EXPECT_EQ(O.Unresolved, Why);
  EXPECT_EQ(O.Device, "qd-gone");
  EXPECT_TRUE(O.Address.isEmpty());
  EXPECT_TRUE(O.Trace.empty());
  ASSERT_EQ(Reports.size(), 1u);
  EXPECT_EQ(Reports[0].Status_Init, Init_Code::Device_Not_Found);
  EXPECT_EQ(Reports[0].Status_Firmware, Bank_Code::Waiting);  // nothing of the job was begun
  const TDevice_End End = End_Of(O);
  EXPECT_EQ(End.Exit_Code, Run_Exit::Device_Not_Found);
  EXPECT_EQ(End.Result, Result_Failed);
  EXPECT_EQ(Resolver.Asked, QStringList{"qd-gone"});
}

// Locks go by address: a run for one name of a device refuses to start
// while another run drives it by another name, or by its address.
TEST_F(Runner_Names_Test, Two_Names_Of_One_Device_Are_One_Lock) {
  const QString Address = Loopback_Address_Detail::Candidate(
      static_cast<std::uint32_t>(QCoreApplication::applicationPid()) * 4 + 3);
  Resolver.Add(QStringLiteral("qd-a"), {Address});
  Resolver.Add(QStringLiteral("qd-b"), {Address});
  TJob First_Job = Named_Job(QStringLiteral("qd-a"));
  TThreadUpdateUDP &First = Runner_For(First_Job);
  QString Error;
  ASSERT_TRUE(First.Prepare(Error)) << Error.toStdString();
  for (const QString &Other : {QStringLiteral("qd-b"), Address}) {
    SCOPED_TRACE(Other.toStdString());
    TJob Job = Named_Job(Other);
    TThreadUpdateUDP Second(Job, Requests, Check_Operation_List(Job), [](const TStatus_Report &) {});
    Second.Names = &Names;
    EXPECT_FALSE(Second.Prepare(Error));
    EXPECT_TRUE(Error.startsWith("another updater on this PC is updating the device " + Address)) << Error.toStdString();
  }
}

}  // namespace
