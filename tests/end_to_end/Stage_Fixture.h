#pragma once
// The set-up both end-to-end fixtures share: a program folder of the test's
// own with a MASTER folder and the configuration "Stage", whose image
// fenrik-cli has built; the built programs run with a time limit; the
// simulator, when a test starts one, killed at the end.

#include "common/job_file/Converter_Map.h"
#include "common/parameter_block/Parameter_Block.h"

#include "Program_Run.h"
#include "support/Under_Wine.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <memory>

namespace End_To_End {

inline const QString Dist = QStringLiteral(QL_DIST_DIR);
inline constexpr int Start_Limit_Ms = 5'000;
inline constexpr qint64 Firmware_Address = Converter_Map::Firmware_Address;
inline constexpr qint64 Configuration_Address = Converter_Map::Configuration_Address;

class TStage_Fixture : public ::testing::Test {
protected:
  explicit TStage_Fixture(int Run_Limit_Ms_) : Run_Limit_Ms(Run_Limit_Ms_) {}

  void SetUp() override {
    if (Under_Wine())
      GTEST_SKIP() << "under Wine a program may bind only the addresses of its interfaces (of loopback "
                      "127.0.0.1 alone), so a simulated device cannot listen on an address of its own; "
                      "scripts/windows updates the Linux qd5120-sim with the Windows uplinda-cli instead";
    ASSERT_TRUE(Dir.isValid());
    ASSERT_TRUE(QDir(Dir.path()).mkpath(QStringLiteral("MASTER")));
    ASSERT_TRUE(QDir(Dir.path()).mkpath(QStringLiteral("PROJECTS/Stage/bin")));
    Write(Path("PROJECTS/Stage/ParGen.xml"), "<Par_Gen><EtherNetIP_IP1>10</EtherNetIP_IP1><DMX_DMX>0</DMX_DMX></Par_Gen>");
    ASSERT_EQ(Run_Tool(QStringLiteral("fenrik-cli"), {QStringLiteral("build-image"), Path("PROJECTS/Stage")}), 0);
    Bank = Read(Path("PROJECTS/Stage/bin/bank.bin"));
    ASSERT_EQ(Bank.size(), static_cast<qsizetype>(Configuration_Image_Size));
  }

  void TearDown() override {
    if (Sim) {
      Sim->kill();
      Sim->waitForFinished(Start_Limit_Ms);
    }
  }

  // Whether SetUp has left the test nothing to do.
  bool Not_Set_Up() const { return IsSkipped() || HasFatalFailure(); }

  QString Path(const QString &Relative) const { return Dir.filePath(Relative); }
  QString Path(const char *Relative) const { return Dir.filePath(QString::fromLatin1(Relative)); }

  // A firmware image of Size bytes that Seed always makes the same, in MASTER.
  void Use_Firmware(qint64 Size, quint32 Seed) {
    Firmware.resize(Size);
    QRandomGenerator Random(Seed);
    for (char &C : Firmware)
      C = static_cast<char>(Random.bounded(256));
    Write(Path("MASTER/QF-5120.sim"), Firmware);
  }

  // Stdout_File: where the tool's stdout goes instead of Tool_Out.
  int Run_Tool(const QString &Program, const QStringList &Arguments, const QString &Stdout_File = {}) {
    TProgram_Run Run = Run_Program(Dist + u'/' + Program, Arguments, Run_Limit_Ms, Stdout_File);
    if (Run.Exit >= 0) {
      Tool_Out = Run.Out;
      Tool_Err = Run.Err;
    }
    return Run.Exit;
  }

  const int Run_Limit_Ms;
  QTemporaryDir Dir;
  QByteArray Firmware;
  QByteArray Bank;
  std::unique_ptr<QProcess> Sim;
  QByteArray Tool_Out;
  QByteArray Tool_Err;
};

}  // namespace End_To_End
