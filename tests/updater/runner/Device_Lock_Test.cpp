// One device, one updater: the lock of each device address a run drives,
// held while the run lasts and gone with its process, however it ends.

#include "updater/runner/Device_Lock.h"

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

#include <QDir>
#include <QFileInfo>

#ifndef _WIN32
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

namespace J = Job_Text;

// Lock files are shared by every run on this machine: the addresses are
// this test process's own (its pid), and Salt gives one for each role.
QString Own_Address(std::uint32_t Salt) {
  return Loopback_Address_Detail::Candidate(static_cast<std::uint32_t>(QCoreApplication::applicationPid()) * 4 + Salt);
}

TEST(Device_Lock, A_Device_Is_Driven_By_One_Run_At_A_Time) {
  const QString A = Own_Address(0), B = Own_Address(1), C = Own_Address(2);
  QString Error;
  {
    TDevice_Locks First;
    ASSERT_TRUE(First.Take({A, B, A}, Error)) << Error.toStdString();
    EXPECT_TRUE(QFileInfo::exists(Device_Lock_Path(B)));

    TDevice_Locks Second;
    EXPECT_FALSE(Second.Take({C, B}, Error));
    EXPECT_EQ(Error.toStdString(), ("another updater on this PC is updating the device " + B + " (it holds " +
                                    QDir::toNativeSeparators(Device_Lock_Path(B)) +
                                    "): two updaters writing one device leave its flash a mix of both images; let "
                                    "that run end first")
                                       .toStdString());
    // A refused run holds nothing, not even what it took before.
    EXPECT_FALSE(Second.Holds(C));
    TDevice_Locks Third;
    EXPECT_TRUE(Third.Take({C}, Error)) << Error.toStdString();
  }
  // A run that ended leaves its devices free, and no file behind.
  EXPECT_FALSE(QFileInfo::exists(Device_Lock_Path(B)));
  TDevice_Locks Later;
  EXPECT_TRUE(Later.Take({A, B, C}, Error)) << Error.toStdString();
}

#ifndef _WIN32
// A run that is killed cannot clean up: the system drops its lock, and the
// file it leaves is taken over.
TEST(Device_Lock, The_Lock_Of_A_Killed_Run_Is_Gone_With_It) {
  const QString Address = Own_Address(3);
  int Ready[2];
  ASSERT_EQ(::pipe(Ready), 0);
  const pid_t Child = ::fork();
  ASSERT_GE(Child, 0);
  if (Child == 0) {
    TDevice_Locks Held;
    QString Error;
    const char Byte = Held.Take({Address}, Error) ? 'L' : 'F';
    [[maybe_unused]] const ssize_t Written = ::write(Ready[1], &Byte, 1);
    ::pause();
    ::_exit(0);
  }
  char Byte = 0;
  ASSERT_EQ(::read(Ready[0], &Byte, 1), 1);
  ::close(Ready[0]);
  ::close(Ready[1]);
  ASSERT_EQ(Byte, 'L');
  QString Error;
  TDevice_Locks Mine;
  EXPECT_FALSE(Mine.Take({Address}, Error));
  ::kill(Child, SIGKILL);
  ::waitpid(Child, nullptr, 0);
  EXPECT_TRUE(QFileInfo::exists(Device_Lock_Path(Address)));
  EXPECT_TRUE(Mine.Take({Address}, Error)) << Error.toStdString();
}
#endif

TEST(Device_Lock, A_Run_Drives_Its_Device_Its_Restart_Address_And_Its_Operations_Targets) {
  TJob Job;
  Job.Job_Settings.IP_Address_Dev = QStringLiteral("10.0.0.1");
  Job.Job_Settings.IP_Address_Dev_After_Start = QStringLiteral("10.0.0.2");
  TOperation To_Device;
  To_Device.IP_Address.clear();
  TOperation Elsewhere;
  Elsewhere.IP_Address = QStringLiteral("10.0.0.3");
  TOperation Again = Elsewhere;
  Job.Operation_List = {To_Device, Elsewhere};
  Job.Operation_List_STM32 = {Again};
  EXPECT_EQ(Driven_Addresses(Job), (QStringList{"10.0.0.1", "10.0.0.2", "10.0.0.3"}));
}

// The runner takes the locks before it binds or sends anything; the window's
// starter does not start a run that cannot have them.
TEST(Device_Lock, A_Second_Runner_For_The_Device_Does_Not_Start) {
  const QString Device = Own_Address(4);
  TJob_Read_Result Read = Read_Job_Bytes(
      J::Job({}, {}, {{"IP_Address_Dev", Device}, {"Boot_Port_Sec", "0"}}).toUtf8(), QStringLiteral("job.xml"));
  ASSERT_EQ(Read.Outcome, TJob_Outcome::Read);
  TJob &Job = *Read.Job;
  const TFixed_Requests Requests = Set_Request_Array(QString());
  const TStatus_Report Initial = Check_Operation_List(Job);
  QString Error;
  auto First = std::make_unique<TThreadUpdateUDP>(Job, Requests, Initial, [](const TStatus_Report &) {});
  ASSERT_TRUE(First->Prepare(Error)) << Error.toStdString();
  EXPECT_TRUE(First->Refusal().isEmpty());

  TThreadUpdateUDP Second(Job, Requests, Initial, [](const TStatus_Report &) {});
  EXPECT_FALSE(Second.Prepare(Error));
  EXPECT_TRUE(Error.startsWith("another updater on this PC is updating the device " + Device)) << Error.toStdString();
  EXPECT_EQ(Second.Refusal(), Error);

  int Reports = 0;
  const std::unique_ptr<TEngine_Run> Window_Run =
      Start_Thread_Update_UDP(Job, Requests, Initial, [&Reports](const TStatus_Report &) { ++Reports; });
  ASSERT_TRUE(Window_Run);
  EXPECT_EQ(Window_Run->Refusal(), Error);
  EXPECT_FALSE(static_cast<TThreadUpdateUDP &>(*Window_Run).isRunning());

  First.reset();
  TThreadUpdateUDP After(Job, Requests, Initial, [](const TStatus_Report &) {});
  EXPECT_TRUE(After.Prepare(Error)) << Error.toStdString();
  EXPECT_EQ(Reports, 0);
}

// Port 2007 of the run's local address held by another program: the run
// cannot take every reply, its device ends as "Device Not Found", and the
// window learns why in place of the bare line.
TEST(Device_Lock, Port_2007_Held_Elsewhere_Is_Named_As_The_Reason_Not_Found) {
  if (Under_Wine())
    GTEST_SKIP() << "under Wine a program may bind only 127.0.0.1 of loopback, and this test needs an address of its own";
  const QString Device = Pick_Loopback_Address({Udp_Port::Boot_Listen});
  ASSERT_FALSE(Device.isEmpty());
  TUdp_Socket Holder;
  QString Error;
  ASSERT_TRUE(Holder.Bind(*Socket_Address_Of(Device), Udp_Port::Boot_Listen, Error)) << Error.toStdString();
  TJob_Read_Result Read = Read_Job_Bytes(
      J::Job({}, {}, {{"IP_Address_Dev", Device}, {"Boot_Port_Sec", "2007"}}).toUtf8(), QStringLiteral("job.xml"));
  ASSERT_EQ(Read.Outcome, TJob_Outcome::Read);
  const TFixed_Requests Requests = Set_Request_Array(QString());
  std::vector<TStatus_Report> Reports;
  TThreadUpdateUDP Run(*Read.Job, Requests, Check_Operation_List(*Read.Job),
                       [&Reports](const TStatus_Report &R) { Reports.push_back(R); });
  Run.Local_Address = Socket_Address_Of(Device);
  Run.Trace_On = true;
  EXPECT_FALSE(Run.Prepare(Error));
  EXPECT_TRUE(Run.Refusal().isEmpty()) << "no other run drives the device";
  EXPECT_TRUE(Error.startsWith("another updater on this PC is using UDP port 2007 on " + Device)) << Error.toStdString();
  EXPECT_EQ(Run.Unresolved(), Error);
  Run.start();
  ASSERT_TRUE(Run.wait(5'000));
  ASSERT_FALSE(Reports.empty());
  EXPECT_EQ(Reports.back().Status_Init, Init_Code::Device_Not_Found);
  for (const TTrace_Record &Record : Run.Outcome(0).Trace)
    EXPECT_FALSE(Record.Sent) << "nothing is sent";
}

}  // namespace
