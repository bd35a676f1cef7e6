#pragma once
// The runner over the fake network in virtual time: simulated devices with
// a firmware image each, the job Fenrik's wizard writes for each, and the
// runner's reports, ends and outcomes as the test reads them. The devices'
// addresses are the fake network's alone: no socket of the system is made
// and no datagram leaves the process. The runner's device locks, files in
// the temporary folder named by address, go to a temporary folder of the
// test's own, so that they meet no other run's.

#include "Fake_Network.h"
#include "Typed_Address.h"

#include "updater/engine/Engine_Test_Support.h"
#include "updater/job/Initial_Status.h"
#include "updater/protocol/Endpoints.h"
#include "updater/protocol/Unlock_Setting.h"
#include "updater/runner/UThreadUpdateUDP.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

#include <deque>
#include <memory>
#include <mutex>
#include <vector>

class Virtual_Run_Test : public ::testing::Test {
protected:
  // Real time a run may take before the test calls it hung.
  static constexpr unsigned long Real_Limit_Ms = 20'000;

  struct TBench_Device {
    QString Plain;  // its address, as the job's
    TIpv4 Address = 0;
    TJob Job;
    QByteArray Image;
    TDevice_Model *Model = nullptr;
  };

  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    const QString Temp = Dir.filePath(QStringLiteral("temp"));
    ASSERT_TRUE(QDir().mkpath(Temp));
    for (const char *Name : Temp_Variables) {
      Saved_Temp.push_back({Name, qgetenv(Name), qEnvironmentVariableIsSet(Name)});
      qputenv(Name, QDir::toNativeSeparators(Temp).toLocal8Bit());
    }
    ASSERT_EQ(QDir(QDir::tempPath()).canonicalPath(), QDir(Temp).canonicalPath());
    Updater = Address(1);
  }

  void TearDown() override {
    for (const TSaved &S : Saved_Temp)
      if (S.Was_Set)
        qputenv(S.Name, S.Value);
      else
        qunsetenv(S.Name);
  }

  TIpv4 Address(int Host) const { return Socket_Address_Of(Block + QString::number(Host)).value_or(0); }

  // A device at Host of the block that is updated with Image_Size bytes of
  // firmware of its own; Extra_Addresses are further addresses it answers
  // on. The job names the device by Plain.
  TBench_Device &Add_Device(int Host, qsizetype Image_Size, TDevice_Options Options = {},
                            std::int64_t Latency_Ms = 0, const std::vector<TIpv4> &Extra_Addresses = {}) {
    TBench_Device &D = Devices.emplace_back();
    D.Plain = Block + QString::number(Host);
    D.Address = Address(Host);
    D.Image = Random_Image(Image_Size, static_cast<quint32>(Host));
    const QString File = Dir.filePath(QStringLiteral("firmware-%1.bin").arg(Host));
    EXPECT_TRUE(Write_File(File, D.Image));
    D.Job = Configurator_Job(File, {}, false, false);
    D.Job.Job_Settings.IP_Address_Dev = D.Plain;
    D.Job.Job_Settings.IP_Address_Dev_After_Start = D.Plain;
    std::vector<TIpv4> Addresses{D.Address};
    Addresses.insert(Addresses.end(), Extra_Addresses.begin(), Extra_Addresses.end());
    D.Model = &Net.Add_Device(Addresses, std::move(Options), Latency_Ms);
    return D;
  }

  // The runner over every device added, on Threads runner threads,
  // sending from the block's first address, with its reports and ends
  // kept by device.
  std::unique_ptr<TThreadUpdateUDP> Make_Run(int Parallel, int Threads = 1) {
    std::vector<TThreadUpdateUDP::TDevice> List;
    for (TBench_Device &D : Devices)
      List.push_back({&D.Job, Check_Operation_List(D.Job)});
    Reports.assign(Devices.size(), {});
    Ended.assign(Devices.size(), 0);
    auto Run = std::make_unique<TThreadUpdateUDP>(
        std::move(List), Requests,
        [this](int Device, const TStatus_Report &R) {
          const std::lock_guard Lock(Guard);
          Reports[static_cast<std::size_t>(Device)].push_back(R);
        },
        Parallel, &Net);
    Run->Set_Threads(Threads);
    Run->Local_Address = Updater;
    Run->Trace_On = true;
    Run->Device_Ended = [this](int Device) {
      const std::lock_guard Lock(Guard);
      ++Ended[static_cast<std::size_t>(Device)];
    };
    return Run;
  }

  // Prepares and starts Run, and waits for its end; false when it did not
  // end in real time.
  bool Run_To_End(TThreadUpdateUDP &Run) {
    QString Error;
    EXPECT_TRUE(Run.Prepare(Error)) << Error.toStdString();
    Run.start();
    if (Run.wait(Real_Limit_Ms))
      return true;
    ADD_FAILURE() << "the run has not ended in real time";
    Net.Let_Go();
    Run.Stop();
    Run.wait();
    return false;
  }

  // The trace's datagrams received by device D's engine.
  static std::vector<TTrace_Record> Received(const TDevice_Outcome &Outcome) {
    std::vector<TTrace_Record> In;
    for (const TTrace_Record &R : Outcome.Trace)
      if (!R.Sent)
        In.push_back(R);
    return In;
  }

  // The fake network outlives the runners the tests make.
  TFake_Network Net;
  QTemporaryDir Dir;
  // What the system's temporary folder is taken from (Unix, Windows).
  static constexpr const char *Temp_Variables[] = {"TMPDIR", "TMP", "TEMP"};
  struct TSaved {
    const char *Name;
    QByteArray Value;
    bool Was_Set;
  };
  std::vector<TSaved> Saved_Temp;
  const QString Block = QStringLiteral("127.66.0.");
  TIpv4 Updater = 0;
  std::deque<TBench_Device> Devices;
  const TFixed_Requests Requests = Build_Fixed_Requests(Default_Unlock_Word);
  std::mutex Guard;
  std::vector<std::vector<TStatus_Report>> Reports;
  std::vector<int> Ended;
};
