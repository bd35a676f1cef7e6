#include "updater/app/Job_Summary.h"
#include "updater/app/Uplinda_Cli.h"

#include "updater/job/Job_Reader.h"
#include "updater/job/Job_Text_Builder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

namespace J = Job_Text;

class Uplinda_Cli_Test : public ::testing::Test {
protected:
  QString Write(const QString &Name, const QByteArray &Bytes) {
    const QString Path = Dir.filePath(Name);
    QFile F(Path);
    EXPECT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(Bytes);
    return Path;
  }
  QString Image(const QString &Name, int Size) { return Write(Name, QByteArray(Size, '\x5A')); }

  int Run(const QStringList &Arguments) {
    Out.clear();
    Err.clear();
    QTextStream O(&Out), E(&Err);
    return Uplinda_Cli(Arguments, Dir.path() + QLatin1Char('/'), O, E);
  }

  TJob Job_Of(const QString &Xml) {
    const TJob_Read_Result R = Read_Job_Bytes(Xml.toUtf8(), QStringLiteral("job.xml"));
    EXPECT_EQ(R.Outcome, TJob_Outcome::Read);
    return R.Job.value_or(TJob());
  }

  QTemporaryDir Dir;
  QString Out;
  QString Err;
};

TEST_F(Uplinda_Cli_Test, Check_Prints_The_Job_And_Its_Initial_Lines) {
  const QString Firmware = Image(QStringLiteral("QF-5120.sim"), 1234);
  const QString Job = Write(QStringLiteral("Uplinda.xml"),
                            J::Job(J::Operation(Firmware, "0x8000", "1", {}, {{"Ope_Write_CSS", "1"}}) +
                                   J::Operation(Dir.filePath("missing.bin"), "0x68000", "2"))
                                .toUtf8());
  // Without a file argument the job beside the program is read.
  ASSERT_EQ(Run({QStringLiteral("--check")}), Cli_Exit::OK) << Err.toStdString();
  EXPECT_TRUE(Err.isEmpty());
  for (const QString &Expected : {QStringLiteral("Job file: ") + QDir::toNativeSeparators(Job), QStringLiteral("Kind: normal job"),
                                  QStringLiteral("Device: 127.0.0.2, after start: 127.0.0.2"),
                                  QStringLiteral("Ports: application 10000, boot 2008, second boot 2007"),
                                  QStringLiteral("Protection address: 0x78000, second: none"),
                                  QStringLiteral("Protections: 0x1E0"), QStringLiteral("Operations, main list: 2"),
                                  QStringLiteral("  1. file ") + Firmware,
                                  QStringLiteral("    start address 0x8000, memory type 0, bank type 1 (firmware)"),
                                  QStringLiteral("    CSS record at 0x50100, command 0x0B"),
                                  QStringLiteral("    image: 1234 bytes"),
                                  QStringLiteral("    start address 0x68000, memory type 0, bank type 2 (project)"),
                                  QStringLiteral("    image: file not found"), QStringLiteral("  INIT : Waiting..."),
                                  QStringLiteral("  FIRMWARE : Waiting..."), QStringLiteral("  PROJECT : Waiting...")})
    EXPECT_TRUE(Out.split('\n').contains(Expected)) << Expected.toStdString() << "\n" << Out.toStdString();
  EXPECT_FALSE(Out.contains("warning"));
}

TEST_F(Uplinda_Cli_Test, Unreadable_Missing_Job_And_Bad_Usage_Exit_Non_Zero) {
  const QString Bad = Write(QStringLiteral("bad.xml"), J::Job({}, {"Boot_Port"}).toUtf8());
  EXPECT_EQ(Run({QStringLiteral("--check"), Bad}), Cli_Exit::Unreadable);
  EXPECT_TRUE(Out.isEmpty());
  EXPECT_EQ(Err, "Cannot read the job file " + QDir::toNativeSeparators(Bad) + ": missing mandatory element Boot_Port\n");

  EXPECT_EQ(Run({QStringLiteral("--check")}), Cli_Exit::No_Job_File);
  EXPECT_TRUE(Err.contains(QDir::toNativeSeparators(Dir.filePath("Uplinda.xml"))));
  // Without --check it runs the job beside it, and there is none.
  EXPECT_EQ(Run({}), Cli_Exit::No_Job_File);
  EXPECT_EQ(Run({QStringLiteral("--run")}), Cli_Exit::Usage);
  EXPECT_EQ(Run({QStringLiteral("--trace")}), Cli_Exit::Usage);
  EXPECT_EQ(Run({QStringLiteral("--check"), Bad, Bad}), Cli_Exit::Usage);
  EXPECT_TRUE(Err.startsWith("usage: uplinda-cli [--trace FILE] [JOB]"));
}

TEST_F(Uplinda_Cli_Test, Warns_Of_Images_That_Overlap_Or_Cover_The_Protection_Value) {
  const QString A = Image(QStringLiteral("a.bin"), 0x100);
  const QString B = Image(QStringLiteral("b.bin"), 0x10);
  const QString Extra = QStringLiteral("<Address_Protection_Sec>0x7F000</Address_Protection_Sec>"
                                       "<ESP32><Address_Protection>0x7800</Address_Protection><Operations>%1</Operations></ESP32>")
                            .arg(J::Operation(A, "0x7701", "1"));
  const TJob Job = Job_Of(J::Job(J::Operation(A, "0x1000", "1") + J::Operation(B, "0x10FF", "2") +
                                     J::Operation(B, "0x110F", "2") + J::Operation(A, "0x77F80", "1") +
                                     J::Operation(A, "0x7EF01", "1") + J::Operation(Dir.filePath("none"), "0x1000", "2"),
                                 {}, {}, Extra));
  EXPECT_EQ(Job_Warnings(Job).join('\n').toStdString(),
            (QStringList{"warning: main list: the images of operations 1 and 2 overlap in flash",
                         "warning: main list: the image of operation 4 covers the protection address 0x78000",
                         "warning: main list: the image of operation 5 covers the protection address 0x7F000",
                         "warning: ESP32 section: the image of operation 1 covers the protection address 0x7800"})
                .join('\n')
                .toStdString());
  const QStringList Summary = Job_Summary(Job);
  EXPECT_EQ(Summary.mid(Summary.size() - 4), Job_Warnings(Job));
  EXPECT_TRUE(Summary.contains("Operations, ESP32 section (protection address 0x7800): 1"));
}

TEST_F(Uplinda_Cli_Test, Fenriks_Layout_Gives_No_Warning_And_A_Read_Back_Job_No_Image_Check) {
  const QString Firmware = Image(QStringLiteral("QF-5120.sim"), 0x60000);
  const QString Bank = Image(QStringLiteral("bank.bin"), 2560);
  EXPECT_TRUE(Job_Warnings(Job_Of(J::Job(J::Operation(Firmware, "0x8000", "1") + J::Operation(Bank, "0x68000", "2"))))
                  .isEmpty());

  const QString Existing = Image(QStringLiteral("readback.brb"), 0x80000);
  const TJob Read_Back = Job_Of(J::Job({}, {}, {},
                                       "<Read_Back_PLC_Bank>1</Read_Back_PLC_Bank><FileName_Read_Back_PLC_Bank>" +
                                           Existing + "</FileName_Read_Back_PLC_Bank>"));
  EXPECT_TRUE(Job_Warnings(Read_Back).isEmpty());
  const QStringList Summary = Job_Summary(Read_Back);
  EXPECT_TRUE(Summary.contains("Kind: read-back job"));
  EXPECT_TRUE(Summary.contains("    bank read back into this file"));
  EXPECT_TRUE(Summary.contains("  FIRMWARE : Not Used"));
  EXPECT_TRUE(Summary.contains("  PROJECT : Waiting..."));
}

TEST_F(Uplinda_Cli_Test, Parameter_Change_Job_Shows_The_New_Settings) {
  const QStringList Summary = Job_Summary(Job_Of(J::Job({}, {}, {},
                                                        "<Change_Parameters_In_Struct_2k>1</Change_Parameters_In_Struct_2k>"
                                                        "<Address_Protection_ESP32>0x7800</Address_Protection_ESP32>"
                                                        "<Change_Parameters_IP4>7</Change_Parameters_IP4>")));
  EXPECT_TRUE(Summary.contains("Kind: parameter-change job"));
  EXPECT_TRUE(Summary.contains("New address 192.168.2.7, mask 255.255.255.0, gateway 255.255.255.255"));
  EXPECT_TRUE(Summary.contains("New ports: TCP 502, UDP 502"));
  EXPECT_TRUE(Summary.contains("Operations, ESP32 section (protection address 0x7800): 1"));
}

}  // namespace
