/*
 * Runs job XML through the reader, from text in memory, from files in a temporary folder and from
 * fixture files, and checks the settings, the operation lists and the status lines derived from
 * them. Most cases build a document with the J helpers and pass it to Read_Ok or Read_Fails, which
 * check the outcome and hand back the job or the error. Missing and malformed values are separate
 * cases that may take different defaults, while a missing mandatory element or a bad address
 * refuses the whole job. A refused job comes without a Job, but Read_So_Far keeps what was read
 * before the error.
 */
#include "updater/job/Initial_Status.h"
#include "updater/job/Job_Reader.h"

#include "common/job_file/Job_Writer.h"
#include "updater/job/Job_Text_Builder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

namespace J = Job_Text;

// Passed along with the bytes as the file name, though no such file is opened. The failure cases
// expect it back in File_Name and in the error text.
const QString Name = QStringLiteral("job.xml");

// Parses from memory, so these cases need no file on disk; the reader is given UTF-8 bytes.
TJob_Read_Result Read(const QString &Xml) { return Read_Job_Bytes(Xml.toUtf8(), Name); }

// The checks are EXPECT because ASSERT needs a function that returns void. After a failure the
// caller gets a default job, so its own checks go on without touching an empty optional.
TJob Read_Ok(const QString &Xml) {
  TJob_Read_Result R = Read(Xml);
  EXPECT_EQ(R.Outcome, TJob_Outcome::Read) << (R.Error ? R.Error->Text().toStdString() : std::string());
  EXPECT_FALSE(R.Error);
  return R.Job.value_or(TJob());
}

// The counterpart of Read_Ok: demands that the job is refused and that no job comes with the
// refusal. If the error itself is absent, an empty one is returned and the caller's checks on its
// fields fail.
TJob_Read_Error Read_Fails(const QString &Xml) {
  TJob_Read_Result R = Read(Xml);
  EXPECT_EQ(R.Outcome, TJob_Outcome::Unreadable);
  EXPECT_FALSE(R.Job) << "an unreadable job must not be handed out";
  return R.Error.value_or(TJob_Read_Error());
}

// The operation that the two fixed-operation jobs start from.
TOperation Fixed(const QString &Ip, std::int64_t Start) {
  // The two kinds of fixed job share these values. Callers vary the start: 0x68000 for the main
  // list and 0x9000 for the ESP32 list of a parameter change, 0 for a read-back, which also sets
  // ReadBack and GoToApp_After.
  TOperation Op;
  Op.IP_Address = Ip;
  Op.Port = 2008;
  Op.Port_Sec = 2007;
  Op.StartAddress_Bank = Start;
  Op.Bank_Type = 2;
  Op.WID_Address = 0x78300;
  Op.WID_Command = 11;
  return Op;
}

TEST(Job_Reader, Reads_Fenriks_Job_With_Both_Operations_As_Written) {
  QTemporaryDir Dir;
  const QString Path = Dir.filePath(QStringLiteral("Uplinda.xml"));
  TFenrik_Job Fenrik;
  Fenrik.IP_Address_Dev = QStringLiteral("127.0.0.2");
  // Each of these two ticks gives one operation, the firmware first. The read tick below sets
  // ReadBack on the firmware operation and leaves the configuration's alone.
  Fenrik.CB_Firmware = Fenrik.CB_Conf = true;
  Fenrik.CB_Read_Firm = true;
  Fenrik.Master_Dir = QStringLiteral("C:\\Brantel\\MASTER");
  // The umlaut shows that a path outside ASCII survives the writing and the reading, since the
  // configuration's file name is compared in full below.
  Fenrik.Active_Conf_Dir = QStringLiteral("C:\\Brantel\\PROJECTS\\Bühne");
  ASSERT_TRUE(Save_Job_File(Path, Fenrik).Ok);

  const TJob_Read_Result R = Read_Star_XML(Path);
  // Has to stop the test on failure, because the next line dereferences the optional Job.
  ASSERT_EQ(R.Outcome, TJob_Outcome::Read);
  const TJob &Job = *R.Job;
  const TJob_Settings &S = Job.Job_Settings;
  EXPECT_EQ(Job.File_Name, Path);
  EXPECT_EQ(Job.Title, "Brantel - QL-5120 Uplinda");
  EXPECT_EQ(S.Version, 1000);
  EXPECT_EQ(S.IP_Address_Dev, "127.0.0.2");
  EXPECT_EQ(S.IP_Address_Dev_After_Start, "127.0.0.2");  // missing: the device address
  EXPECT_EQ(S.Application_Port, 10000);
  EXPECT_EQ(S.Boot_Port, 2008);
  EXPECT_EQ(S.Boot_Port_Sec, 2007);
  EXPECT_EQ(S.Address_Protection, 0x78000);
  EXPECT_EQ(S.Address_Protection_Sec, -1);
  EXPECT_EQ(S.Protections, (std::vector<std::int32_t>{0x1E0}));
  EXPECT_FALSE(S.Change_Parameters_In_Struct_2k || S.Read_Back_Job || S.ESP32_Present || S.STM32_Present ||
               S.IMXRT_Present || S.Expansion_In_Job);

  // Guards the two index accesses below; an EXPECT would go on and read past the end of a short
  // list.
  ASSERT_EQ(Job.Operation_List.size(), 2u);
  const TOperation &Firm = Job.Operation_List[0];
  // Fenrik writes the names in the system's own form; the reader keeps them.
  EXPECT_EQ(Firm.FileName_Bank, QDir::toNativeSeparators(Firmware_Image_Path(Fenrik.Master_Dir)));
  EXPECT_EQ(Firm.StartAddress_Bank, 0x8000);
  EXPECT_EQ(Firm.Bank_Type, 1);
  EXPECT_TRUE(Firm.ReadBack);
  EXPECT_TRUE(Firm.Write_CSS);
  EXPECT_EQ(Firm.Address_CSS, 0x78100);
  EXPECT_EQ(Firm.Command_CSS, 0x0B);
  EXPECT_EQ(Firm.WID_Address, 0x78200);
  EXPECT_TRUE(Firm.IP_Address.isEmpty());  // the engine then uses the job's address
  EXPECT_EQ(Firm.Port, 2008);
  // Only the last operation of this job starts the application. Leaving boot after the firmware
  // would come before the configuration is written.
  EXPECT_FALSE(Firm.GoToApp_After);  // the configuration follows
  const TOperation &Conf = Job.Operation_List[1];
  EXPECT_EQ(Conf.FileName_Bank, QDir::toNativeSeparators(Configuration_Image_Path(Fenrik.Active_Conf_Dir)));
  EXPECT_EQ(Conf.StartAddress_Bank, 0x68000);
  EXPECT_EQ(Conf.Bank_Type, 2);
  EXPECT_FALSE(Conf.ReadBack);
  EXPECT_FALSE(Conf.Write_CSS);
  EXPECT_TRUE(Conf.GoToApp_After);
  EXPECT_EQ(Conf.Add_Expansion, -1);

  const TStatus_Report Status = Check_Operation_List(Job);
  // An operation of bank type 1 sets the second field to waiting, one of bank type 2 the third.
  // This job has one of each, so both lines wait.
  EXPECT_EQ(Status, (TStatus_Report{Init_Code::Waiting, Bank_Code::Waiting, Bank_Code::Waiting, 0}));
}

TEST(Job_Reader, Fenriks_Job_Without_Ticks_Is_A_Job_Without_Operations) {
  QTemporaryDir Dir;
  const QString Path = Dir.filePath(QStringLiteral("Uplinda.xml"));
  TFenrik_Job Fenrik;
  Fenrik.IP_Address_Dev = QStringLiteral("127.0.0.2");
  ASSERT_TRUE(Save_Job_File(Path, Fenrik).Ok);
  const TJob_Read_Result R = Read_Star_XML(Path);
  ASSERT_EQ(R.Outcome, TJob_Outcome::Read);
  // An Operations element with nothing in it is valid: the job is read, its list is empty and both
  // bank lines are unused. Leaving the element out is an error instead, as the mandatory-element
  // cases show.
  EXPECT_TRUE(R.Job->Operation_List.empty());
  EXPECT_EQ(Check_Operation_List(*R.Job),
            (TStatus_Report{Init_Code::Waiting, Bank_Code::Not_Used, Bank_Code::Not_Used, 0}));
}

TEST(Job_Reader, Without_Version_And_Title_Reads_Version_0_And_The_Default_Caption) {
  // In J::Job the first argument is the content of Operations, the second names elements to leave
  // out, the third replaces the content of elements, and the fourth is extra markup placed in the
  // job.
  const TJob Job = Read_Ok(J::Job(J::Firmware_Operation(), {"Version", "Title"}));
  EXPECT_EQ(Job.Job_Settings.Version, 0);
  EXPECT_EQ(Job.Title, "Brantel - Uplinda");
  // A malformed version is 0 too; a title is taken as it stands, blanks and all.
  const TJob Odd = Read_Ok(J::Job({}, {}, {{"Version", "1000 "}, {"Title", " Line  B "}}));
  EXPECT_EQ(Odd.Job_Settings.Version, 0);
  EXPECT_EQ(Odd.Title, " Line  B ");
}

TEST(Job_Reader, Parameter_Change_Job_Has_Its_Two_Fixed_Operations_And_Ignores_Operations) {
  // Mixes good, overflowing and malformed values, and adds an ESP32 section with its own
  // protection address and an operation. Neither may replace the job-level address 0x7900 or the
  // fixed operation.
  const QString Extra = QStringLiteral(
      "<Change_Parameters_In_Struct_2k>1</Change_Parameters_In_Struct_2k>"
      "<Address_Protection_ESP32>0x7900</Address_Protection_ESP32>"
      "<Change_Parameters_IP1>10</Change_Parameters_IP1><Change_Parameters_IP4>266</Change_Parameters_IP4>"
      "<Change_Parameters_SM4>x</Change_Parameters_SM4>"
      "<Change_Parameters_TCP_Port>oops</Change_Parameters_TCP_Port>"
      "<ESP32><Address_Protection>1</Address_Protection><Operations>%1</Operations></ESP32>")
                            .arg(J::Firmware_Operation());
  // The main Operations holds two operations here, so a reader that did not skip them would give a
  // list of another length than the single fixed one.
  const TJob Job = Read_Ok(J::Job(J::Firmware_Operation() + J::Project_Operation(), {}, {}, Extra));
  const TJob_Settings &S = Job.Job_Settings;
  EXPECT_TRUE(S.Change_Parameters_In_Struct_2k);
  EXPECT_TRUE(S.ESP32_Present);
  EXPECT_FALSE(S.Read_Back_Job);
  EXPECT_EQ(S.Address_Protection_ESP32, 0x7900);  // not the section's
  EXPECT_EQ(S.Change_Parameters_IP1, 10);
  EXPECT_EQ(S.Change_Parameters_IP2, 168);  // missing: the converter's default address
  EXPECT_EQ(S.Change_Parameters_IP4, 10);  // low 8 bits of 266
  EXPECT_EQ(S.Change_Parameters_SM4, 0);  // malformed: the default mask
  EXPECT_EQ(S.Change_Parameters_GAT1, 255);
  EXPECT_EQ(S.Change_Parameters_TCP_Port, 255);  // malformed is not the missing 502
  EXPECT_EQ(S.Change_Parameters_UDP_Port, 502);

  // Both fixed operations go to the job's device address. They differ in the start address and in
  // the list they are put into.
  EXPECT_EQ(Job.Operation_List, TOperation_List{Fixed("127.0.0.2", 0x68000)});
  EXPECT_EQ(Job.Operation_List_ESP32, TOperation_List{Fixed("127.0.0.2", 0x9000)});
  EXPECT_TRUE(Job.Operation_List_STM32.empty());
  // The fixed main operation has bank type 2, so the third field waits and the firmware line stays
  // unused.
  EXPECT_EQ(Check_Operation_List(Job),
            (TStatus_Report{Init_Code::Waiting, Bank_Code::Not_Used, Bank_Code::Waiting, 0}));
}

TEST(Job_Reader, Both_Special_Flags_Make_A_Parameter_Change_Job_Shown_As_A_Read_Back) {
  // With both flags on, the parameter change wins: the main operation starts at 0x68000, not at
  // the 0 of a read-back, Read_Back_Job stays off and the ESP32 list gets its operation.
  const TJob Job = Read_Ok(J::Job(J::Firmware_Operation(), {}, {},
                                  "<Read_Back_PLC_Bank>1</Read_Back_PLC_Bank>"
                                  "<Change_Parameters_In_Struct_2k>1</Change_Parameters_In_Struct_2k>"
                                  "<Address_Protection_ESP32>0x7800</Address_Protection_ESP32>"));
  EXPECT_TRUE(Job.Job_Settings.Change_Parameters_In_Struct_2k);
  EXPECT_FALSE(Job.Job_Settings.Read_Back_Job);
  EXPECT_EQ(Job.Operation_List, TOperation_List{Fixed("127.0.0.2", 0x68000)});
  EXPECT_EQ(Job.Operation_List_ESP32.size(), 1u);
  EXPECT_EQ(Check_Operation_List(Job),
            (TStatus_Report{Init_Code::Waiting, Bank_Code::Not_Used, Bank_Code::Waiting, 0}));
}

TEST(Job_Reader, Read_Back_Job_Without_File_Name_Has_One_Read_Back_Operation_With_No_File) {
  // Operations is neither needed nor read.
  const TJob Job = Read_Ok(J::Job(QString(), {"Operations"}, {}, "<Read_Back_PLC_Bank>1</Read_Back_PLC_Bank>"));
  // FileName_Bank is left at its default, so the read-back is accepted without a name for its
  // file. The name is optional, and the second job below supplies it.
  TOperation Expected = Fixed("127.0.0.2", 0);
  Expected.ReadBack = true;
  Expected.GoToApp_After = true;
  EXPECT_EQ(Job.Operation_List, TOperation_List{Expected});
  EXPECT_TRUE(Job.Job_Settings.Read_Back_Job);
  EXPECT_EQ(Check_Operation_List(Job),
            (TStatus_Report{Init_Code::Waiting, Bank_Code::Not_Used, Bank_Code::Waiting, 0}));

  // Here Operations is present but empty, which changes nothing: there is still exactly one
  // operation, now with the given file name.
  const TJob Named = Read_Ok(J::Job(QString(), {}, {},
                                    "<Read_Back_PLC_Bank>1</Read_Back_PLC_Bank>"
                                    "<FileName_Read_Back_PLC_Bank>/tmp/bank.brb</FileName_Read_Back_PLC_Bank>"));
  ASSERT_EQ(Named.Operation_List.size(), 1u);
  EXPECT_EQ(Named.Operation_List[0].FileName_Bank, "/tmp/bank.brb");
}

TEST(Job_Reader, Reads_The_Processor_Sections_Into_Their_Own_Lists) {
  // Puts the two expansion elements just before the closing tag, so that they become children of
  // this operation.
  const QString Expansion = J::Operation("io.bin", "0x100", "1", {},
                                         {{"Ope_GoToApp_After", "0"}}).replace(
      "</Operation>", "<Ope_IO_Expansion>1</Ope_IO_Expansion><Ope_IO_Expansion_Add>3</Ope_IO_Expansion_Add></Operation>");
  // Carries the same two expansion elements as the main operation, so a different result can come
  // only from the list it stands in.
  const QString In_Section = J::Operation("esp.bin", "0x10000", "1").replace(
      "</Operation>", "<Ope_IO_Expansion>1</Ope_IO_Expansion><Ope_IO_Expansion_Add>3</Ope_IO_Expansion_Add></Operation>");
  // ESP32 gets the esp.bin operation and a project operation, STM32 one project operation, and
  // IMXRT an empty Operations. The lists must come out with 2, 1 and 0 entries.
  const QString Extra =
      QStringLiteral("<IMXRT><Address_Protection>0x60000</Address_Protection><Operations/></IMXRT>"
                     "<ESP32><Address_Protection>bad</Address_Protection><Operations>%1%2</Operations></ESP32>"
                     "<STM32><Address_Protection>0x8000</Address_Protection><Operations>%3</Operations></STM32>")
          .arg(In_Section, J::Project_Operation(), J::Project_Operation());
  const TJob Job = Read_Ok(J::Job(Expansion + J::Project_Operation(), {}, {}, Extra));
  const TJob_Settings &S = Job.Job_Settings;
  ASSERT_EQ(Job.Operation_List.size(), 2u);
  EXPECT_TRUE(Job.Operation_List[0].Expansion);
  EXPECT_EQ(Job.Operation_List[0].Add_Expansion, 3);
  // Follows from the main operation with the expansion flag. In the Fenrik job above, where no
  // operation has it, the setting is off.
  EXPECT_TRUE(S.Expansion_In_Job);

  // The flags tell that a section exists, not that it has work: IMXRT is present although its list
  // is empty.
  EXPECT_TRUE(S.ESP32_Present && S.STM32_Present && S.IMXRT_Present);
  EXPECT_EQ(S.Address_Protection_ESP32, 0x7800);  // malformed
  EXPECT_EQ(S.Address_Protection_STM32, 0x8000);
  EXPECT_EQ(S.Address_Protection_IMXRT, 0x60000);
  ASSERT_EQ(Job.Operation_List_ESP32.size(), 2u);
  EXPECT_EQ(Job.Operation_List_ESP32[0].FileName_Bank, "esp.bin");
  // The expansion elements belong to the main list only.
  EXPECT_FALSE(Job.Operation_List_ESP32[0].Expansion);
  EXPECT_EQ(Job.Operation_List_ESP32[0].Add_Expansion, -1);
  EXPECT_EQ(Job.Operation_List_STM32.size(), 1u);
  EXPECT_TRUE(Job.Operation_List_IMXRT.empty());
  // The sections do not decide the status lines: only the main list does.
  EXPECT_EQ(Check_Operation_List(Job).Status_Firmware, Bank_Code::Waiting);
}

TEST(Job_Reader, Project_Only_Job_Leaves_The_Firmware_Line_Unused) {
  // The firmware operation sits in the ESP32 section only, so it must not set the firmware line to
  // waiting.
  const TJob Job = Read_Ok(J::Job(J::Project_Operation() + J::Project_Operation(), {}, {},
                                  "<ESP32><Address_Protection>1</Address_Protection><Operations>" +
                                      J::Firmware_Operation() + "</Operations></ESP32>"));
  EXPECT_EQ(Check_Operation_List(Job),
            (TStatus_Report{Init_Code::Waiting, Bank_Code::Not_Used, Bank_Code::Waiting, 0}));
  // A bank type of neither kind shows on no line.
  const TJob Odd = Read_Ok(J::Job(J::Operation("x", "0", "3")));
  EXPECT_EQ(Check_Operation_List(Odd),
            (TStatus_Report{Init_Code::Waiting, Bank_Code::Not_Used, Bank_Code::Not_Used, 0}));
}

TEST(Job_Reader, Third_Operation_Without_Bank_Type_Stops_After_Two) {
  // The third operation lacks its bank type and a good fourth one follows, which shows that
  // reading ends at the first error instead of skipping the bad entry.
  const TJob_Read_Result R = Read(J::Job(J::Firmware_Operation() + J::Project_Operation() +
                                          J::Operation("c.bin", "0x70000", "2", {"Ope_Bank_Type"}) +
                                          J::Project_Operation()));
  ASSERT_EQ(R.Outcome, TJob_Outcome::Unreadable);
  EXPECT_FALSE(R.Job);
  ASSERT_TRUE(R.Error);
  EXPECT_EQ(R.Error->Element, "Ope_Bank_Type");
  // Operations are counted from 1 in messages, so this is index 2 of the list.
  EXPECT_EQ(R.Error->Context, "operation 3");
  EXPECT_EQ(R.Error->Text(),
            "Cannot read the job file job.xml: operation 3: missing mandatory element Ope_Bank_Type");
  // What was read before: the two whole operations, not the third nor the fourth.
  ASSERT_EQ(R.Read_So_Far.Operation_List.size(), 2u);
  // The project operation's file: the operations read before the error keep their order.
  EXPECT_EQ(R.Read_So_Far.Operation_List[1].FileName_Bank, "bank.bin");
}

TEST(Job_Reader, ESP32_Section_Without_Operations_Is_Unreadable) {
  // The main list is good and the error lies in the section, so Read_So_Far shows how far the
  // reader got.
  const TJob_Read_Result R =
      Read(J::Job(J::Firmware_Operation(), {}, {}, "<ESP32><Address_Protection>0x7800</Address_Protection></ESP32>"));
  ASSERT_EQ(R.Outcome, TJob_Outcome::Unreadable);
  EXPECT_FALSE(R.Job);
  EXPECT_EQ(R.Error->Element, "Operations");
  EXPECT_EQ(R.Error->Context, "ESP32");
  // The section is marked as present before its Operations is looked for, so the flag is set even
  // though the section could not be read.
  EXPECT_TRUE(R.Read_So_Far.Job_Settings.ESP32_Present);
  EXPECT_EQ(R.Read_So_Far.Operation_List.size(), 1u);
}

// Builds the reason expected for a text that is neither an IPv4 address nor a host name. The cases
// compare it for equality, so a change in the reader's wording must be made here as well.
QString Not_An_Address(const char *Element, const char *Text) {
  return QStringLiteral("element %1 holds \"%2\", which is no device address: a device is named by an IPv4 "
                        "address of four parts from 0 to 255, each decimal (\"037\" is 37) or hexadecimal after "
                        "\"0x\", such as 192.168.2.205, or by a host name")
      .arg(QString::fromLatin1(Element), QString::fromLatin1(Text));
}

QString Not_A_Device(const char *Element, const char *Text, const char *Reason) {
  return QStringLiteral("element %1 holds \"%2\", which names no device: %3")
      .arg(QString::fromLatin1(Element), QString::fromLatin1(Text), QString::fromLatin1(Reason));
}

// One document that must be refused. What labels the case in the test output; Element, Context and
// Reason are the error fields expected, with an empty Context for an element directly under the
// root.
struct TFailure_Case {
  const char *What;
  QString Xml;
  QString Element;
  QString Context;
  QString Reason;
};

TEST(Job_Reader, Mandatory_Elements_Missing_Or_Without_A_Single_Text_Make_The_Job_Unreadable) {
  // Turns the job into a parameter change. It then does without Operations but needs
  // Address_Protection_ESP32 at job level, which its case below leaves out.
  const QString Mandatory_Param = "<Change_Parameters_In_Struct_2k>1</Change_Parameters_In_Struct_2k>";
  // Context grows with the depth of the error: "operation 2" in the main list, "STM32" in a
  // section, "IMXRT, operation 2" inside a section's list. A child element, a comment or a CDATA
  // part breaks up a text: "1<!-- x -->2" is refused, not joined to 12. A comment ahead of the
  // root makes IP_Address_Dev count as missing.
  const std::vector<TFailure_Case> Cases{
      {"no device address", J::Job({}, {"IP_Address_Dev"}), "IP_Address_Dev", "",
       "missing mandatory element IP_Address_Dev"},
      {"device address with a child", J::Job({}, {}, {{"IP_Address_Dev", "<a>1</a>"}}), "IP_Address_Dev", "",
       "element IP_Address_Dev does not hold a single text"},
      {"device address with a comment", J::Job({}, {}, {{"IP_Address_Dev", "1<!-- x -->2"}}), "IP_Address_Dev", "",
       "element IP_Address_Dev does not hold a single text"},
      {"no application port", J::Job({}, {"Application_Port"}), "Application_Port", "",
       "missing mandatory element Application_Port"},
      {"no boot port", J::Job({}, {"Boot_Port"}), "Boot_Port", "", "missing mandatory element Boot_Port"},
      {"no protection address", J::Job({}, {"Address_Protection"}), "Address_Protection", "",
       "missing mandatory element Address_Protection"},
      {"no protections", J::Job({}, {"Protections"}), "Protections", "", "missing mandatory element Protections"},
      {"no operations", J::Job({}, {"Operations"}), "Operations", "", "missing mandatory element Operations"},
      {"parameter change without its protection address", J::Job({}, {"Operations"}, {}, Mandatory_Param),
       "Address_Protection_ESP32", "", "missing mandatory element Address_Protection_ESP32"},
      {"section without its protection address",
       J::Job({}, {}, {}, "<STM32><Operations/></STM32>"), "Address_Protection", "STM32",
       "missing mandatory element Address_Protection"},
      {"section operation without its file",
       J::Job({}, {}, {}, "<IMXRT><Address_Protection>1</Address_Protection><Operations>" +
                              J::Project_Operation() + J::Operation("f", "0", "1", {"Ope_FileName"}) +
                              "</Operations></IMXRT>"),
       "Ope_FileName", "IMXRT, operation 2", "missing mandatory element Ope_FileName"},
      {"operation file name in two parts",
       J::Job(J::Operation("a<![CDATA[b]]>", "0", "1")), "Ope_FileName", "operation 1",
       "element Ope_FileName does not hold a single text"},
      {"declaration before the root", "<!-- job -->" + J::Job({}), "IP_Address_Dev", "",
       "missing mandatory element IP_Address_Dev"},
      // A text that is neither an address by the rule nor a host name would
      // reach another device or none: the job is refused, naming the element
      // and the text.
      {"device address out of range", J::Job({}, {}, {{"IP_Address_Dev", "300.1.1.1"}}), "IP_Address_Dev", "",
       Not_An_Address("IP_Address_Dev", "300.1.1.1")},
      {"empty device address", J::Job({}, {}, {{"IP_Address_Dev", ""}}), "IP_Address_Dev", "",
       Not_An_Address("IP_Address_Dev", "")},
      {"empty restart address", J::Job({}, {}, {}, "<IP_Address_Dev_After_Start/>"),
       "IP_Address_Dev_After_Start", "", Not_An_Address("IP_Address_Dev_After_Start", "")},
      {"restart address with a blank inside",
       J::Job({}, {}, {}, "<IP_Address_Dev_After_Start>qd bench</IP_Address_Dev_After_Start>"),
       "IP_Address_Dev_After_Start", "", Not_An_Address("IP_Address_Dev_After_Start", "qd bench")},
      {"operation address with two parts",
       J::Job(J::Firmware_Operation() + J::Operation("f", "0", "1", {}, {{"Ope_IP_Address", "08.1"}})),
       "Ope_IP_Address", "operation 2", Not_An_Address("Ope_IP_Address", "08.1")},
      {"section operation address past a byte in hexadecimal",
       J::Job({}, {}, {},
              "<STM32><Address_Protection>0</Address_Protection><Operations>" +
                  J::Operation("f", "0", "1", {}, {{"Ope_IP_Address", "0x17F.0.0.1"}}) + "</Operations></STM32>"),
       "Ope_IP_Address", "STM32, operation 1", Not_An_Address("Ope_IP_Address", "0x17F.0.0.1")},
      // Addresses by the rule that are no device: the enter-boot request
      // would go to a whole group or network.
      {"multicast device address", J::Job({}, {}, {{"IP_Address_Dev", "224.0.0.1"}}), "IP_Address_Dev", "",
       Not_A_Device("IP_Address_Dev", "224.0.0.1",
                    "224.0.0.1 is a multicast address (224.0.0.0 to 239.255.255.255), which names a group of "
                    "hosts, no device")},
      {"broadcast restart address",
       J::Job({}, {}, {}, "<IP_Address_Dev_After_Start>255.255.255.255</IP_Address_Dev_After_Start>"),
       "IP_Address_Dev_After_Start", "",
       Not_A_Device("IP_Address_Dev_After_Start", "255.255.255.255",
                    "255.255.255.255 is the broadcast address, which reaches every host of the network, no device")},
      {"unspecified operation address with leading zeros",
       J::Job(J::Operation("f", "0", "1", {}, {{"Ope_IP_Address", "000.0.0.00"}})), "Ope_IP_Address", "operation 1",
       Not_A_Device("Ope_IP_Address", "000.0.0.00", "0.0.0.0 is the unspecified address, no device")},
  };
  for (const TFailure_Case &C : Cases) {
    // Adds the case's label to each failure reported in this round of the loop, since all cases
    // share the same checks.
    SCOPED_TRACE(C.What);
    const TJob_Read_Error E = Read_Fails(C.Xml);
    EXPECT_EQ(E.Element, C.Element);
    EXPECT_EQ(E.Context, C.Context);
    EXPECT_EQ(E.Reason, C.Reason);
    EXPECT_EQ(E.File_Name, Name);
    // Looks at the sentence shown to the user, not just the separate fields: it has to name the
    // file, the element and the reason together.
    EXPECT_TRUE(E.Text().contains(Name) && E.Text().contains(C.Element) && E.Text().contains(C.Reason));
  }
}

// Leading zeros are decimal in every address of the job, "0x" parts
// hexadecimal, and the job holds the plain form, so that nothing after the
// reader can read them as octal. A host name stays as given, trimmed: the
// runner resolves it when the run starts.
TEST(Job_Reader, Addresses_Are_Read_By_The_Address_Rule_Into_Their_Plain_Form) {
  const TJob Job = Read_Ok(J::Job(J::Operation("f", "0", "1", {}, {{"Ope_IP_Address", " 127.0.010.037 "}}) +
                                      J::Firmware_Operation() +
                                      J::Operation("g", "0", "1", {}, {{"Ope_IP_Address", " qd-module.lan "}}),
                                  {}, {{"IP_Address_Dev", "127.000.0.037"}},
                                  "<IP_Address_Dev_After_Start>0x7F.0.0.08</IP_Address_Dev_After_Start>"));
  EXPECT_EQ(Job.Job_Settings.IP_Address_Dev, "127.0.0.37");
  EXPECT_EQ(Job.Job_Settings.IP_Address_Dev_After_Start, "127.0.0.8");
  ASSERT_EQ(Job.Operation_List.size(), 3u);
  EXPECT_EQ(Job.Operation_List[0].IP_Address, "127.0.10.37");
  EXPECT_EQ(Job.Operation_List[1].IP_Address, "");  // empty: the job's device
  EXPECT_EQ(Job.Operation_List[2].IP_Address, "qd-module.lan");
  const TJob Named = Read_Ok(J::Job({}, {}, {{"IP_Address_Dev", "QD-Bench"}}));
  EXPECT_EQ(Named.Job_Settings.IP_Address_Dev, "QD-Bench");
  // The restart address was left out, so it takes the device's host name, in the same upper and
  // lower case.
  EXPECT_EQ(Named.Job_Settings.IP_Address_Dev_After_Start, "QD-Bench");

  // The fixed operations of the read-back and parameter-change jobs, and a
  // restart address left out, take the device address in its plain form.
  const TJob Read_Back = Read_Ok(J::Job({}, {"Operations"}, {{"IP_Address_Dev", "127.0.0.037"}},
                                        "<Read_Back_PLC_Bank>1</Read_Back_PLC_Bank>"));
  EXPECT_EQ(Read_Back.Job_Settings.IP_Address_Dev_After_Start, "127.0.0.37");
  ASSERT_EQ(Read_Back.Operation_List.size(), 1u);
  EXPECT_EQ(Read_Back.Operation_List[0].IP_Address, "127.0.0.37");
}

TEST(Job_Reader, Optional_Elements_Take_Their_Defaults_And_Malformed_Values_Theirs) {
  // The first operation leaves out the WID address and command while the second holds "?" for
  // them. Missing gives 0x78300 and 11, malformed gives 0 for both, so the two cases must not be
  // merged in the reader.
  const TJob Job = Read_Ok(J::Job(
      J::Operation("f", "0x8000", "257", {"Ope_Port_Sec", "Ope_WID_Address", "Ope_WID_Command"},
                   {{"Ope_Port", "x"}, {"Ope_Protection_Enabled", "1, 3, x, -2"}, {"Ope_WID_Data", ",5,6,300"},
                    {"Ope_Start_Address", "8000h"}, {"Ope_GoToApp_After", "1 "}}) +
          J::Operation("g", "0x100000000", "1", {}, {{"Ope_WID_Address", "?"}, {"Ope_WID_Command", "?"}},
                       QStringLiteral("Anything")),
      {"Boot_Port_Sec"},
      {{"Boot_Port", "2008 "},
       {"Application_Port", "-"},
       {"Address_Protection", "0x"},
       {"Protections", "<Protection>0x1E0</Protection><Other/><x>7</x><y><z/></y>"}},
      "<Address_Protection_Sec>-</Address_Protection_Sec><Board_IO>1</Board_IO>"
      "<IO_Link_Update_Channel>3</IO_Link_Update_Channel>"));
  const TJob_Settings &S = Job.Job_Settings;
  EXPECT_EQ(S.Boot_Port, 2007);  // a trailing blank is malformed
  // Missing here, and its default is 0, unlike the 2007 that a malformed Boot_Port takes.
  EXPECT_EQ(S.Boot_Port_Sec, 0);
  EXPECT_EQ(S.Application_Port, 10000);
  // "0x" without a digit after it is malformed and takes the default.
  EXPECT_EQ(S.Address_Protection, 0x78000);
  EXPECT_EQ(S.Address_Protection_Sec, -1);
  EXPECT_TRUE(S.Board_IO);
  EXPECT_EQ(S.IP_Address_Dev_After_Start, "127.0.0.2");  // missing: the device address
  EXPECT_EQ(S.IO_Link_Update_Channel, 3);
  // Each child element gives one entry whatever its name. The empty Other and the y that holds an
  // element have no number and become -1, so the list keeps four entries and their positions.
  EXPECT_EQ(S.Protections, (std::vector<std::int32_t>{0x1E0, -1, 7, -1}));

  ASSERT_EQ(Job.Operation_List.size(), 2u);
  const TOperation &A = Job.Operation_List[0];
  EXPECT_EQ(A.Bank_Type, 1);  // 257: the low 8 bits
  EXPECT_EQ(A.Port, 2007);
  EXPECT_EQ(A.Port_Sec, 0);
  // The text is "1, 3, x, -2": the list ends where the first entry that is no valid number stands,
  // so two remain.
  EXPECT_EQ(A.Protections_Enabled, (std::vector<std::int32_t>{1, 3}));
  // From ",5,6,300": the leading comma costs nothing here, and 300 is dropped because it does not
  // fit a byte.
  EXPECT_EQ(A.WID_Data, (std::vector<std::uint8_t>{5, 6}));
  // "8000h" is not a known way to write hexadecimal, so the value is malformed and becomes 0, not
  // 8000.
  EXPECT_EQ(A.StartAddress_Bank, 0);
  EXPECT_FALSE(A.GoToApp_After);  // only exactly "1" is on
  EXPECT_EQ(A.WID_Address, 0x78300);
  EXPECT_EQ(A.WID_Command, 11);
  const TOperation &B = Job.Operation_List[1];  // an operation of any element name
  // 0x100000000 is 2 to the power of 32, the first value that 32 bits cannot hold; a narrower type
  // on the way would turn it into 0.
  EXPECT_EQ(B.StartAddress_Bank, 0x100000000);  // the one 64-bit value
  EXPECT_EQ(B.WID_Address, 0);
  EXPECT_EQ(B.WID_Command, 0);
}

TEST(Job_Reader, Protections_Holding_Its_Text_Directly_Gives_One_Entry) {
  // The number stands in Protections itself, without a child element around it, and counts as a
  // single entry: 0x1E0 is 480.
  const TJob Job = Read_Ok(J::Job({}, {}, {{"Protections", "0x1E0"}}));
  EXPECT_EQ(Job.Job_Settings.Protections, (std::vector<std::int32_t>{480}));
  // An empty Protections gives an empty list, not one entry of -1.
  EXPECT_TRUE(Read_Ok(J::Job({}, {}, {{"Protections", ""}})).Job_Settings.Protections.empty());
}

TEST(Job_Reader, Not_Well_Formed_Files_Name_Line_And_Column) {
  const QString Whole = J::Job(J::Firmware_Operation());
  // Half of a good document ends with elements still open, so the parser must fail.
  const TJob_Read_Error Cut = Read_Fails(Whole.left(Whole.size() / 2));
  EXPECT_EQ(Cut.Line, 1);
  EXPECT_GT(Cut.Column, 0);
  // A parser error belongs to no element, so the field stays empty and the position takes its
  // place.
  EXPECT_TRUE(Cut.Element.isEmpty());
  EXPECT_TRUE(Cut.Reason.startsWith(QStringLiteral("not well-formed XML, line 1, column %1: ").arg(Cut.Column)))
      << Cut.Reason.toStdString();

  // An empty file is an unreadable job, not an absent one.
  const TJob_Read_Error Empty = Read_Fails(QString());
  EXPECT_TRUE(Empty.Reason.startsWith("not well-formed XML")) << Empty.Reason.toStdString();

  // The length is given because the data begins with a zero byte, at which a plain C string would
  // end and leave nothing to parse.
  const TJob_Read_Result Binary = Read_Job_Bytes(QByteArray("\x00\xFF\xFE<\x01\x02", 6), Name);
  EXPECT_EQ(Binary.Outcome, TJob_Outcome::Unreadable);
}

TEST(Job_Reader, Hostile_Documents_End_With_A_Clear_Error) {
  // None of the 50000 elements is closed. The expected reason is the depth, so the limit has to
  // act while elements are being opened, before the missing end tags can be reported.
  QString Deep = QStringLiteral("<Uplinda>");
  for (int I = 0; I < 50000; ++I)
    Deep += QStringLiteral("<a>");
  const TJob_Read_Error Nested = Read_Fails(Deep);
  EXPECT_TRUE(Nested.Reason.startsWith("elements nested deeper than 64 levels")) << Nested.Reason.toStdString();

  // An unknown element that takes the depth just to the limit is ignored.
  auto Nest = [](int Levels) {
    return QString(QStringLiteral("<n>")).repeated(Levels) + QString(QStringLiteral("</n>")).repeated(Levels);
  };
  // The root takes one level itself: 63 nested elements reach the limit of 64 and pass, and 64 of
  // them make 65 levels and are refused.
  EXPECT_EQ(Read(J::Job({}, {}, {}, Nest(Max_Job_Depth - 1))).Outcome, TJob_Outcome::Read);
  EXPECT_EQ(Read(J::Job({}, {}, {}, Nest(Max_Job_Depth))).Outcome, TJob_Outcome::Unreadable);

  // Each entity repeats the one before it ten times: a is 10 characters, b is 100, and h would be
  // 100 million. The document itself is short, so the limit on the file size cannot catch it.
  const QString Laughs = QStringLiteral(
      "<!DOCTYPE Uplinda [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
      "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
      "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">"
      "<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\"><!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\">]>"
      "<Uplinda><IP_Address_Dev>&h;</IP_Address_Dev></Uplinda>");
  EXPECT_EQ(Read(Laughs).Outcome, TJob_Outcome::Unreadable);

  // Spaces take one byte each in UTF-8, so this is one byte above the limit. Blanks alone are not
  // well-formed XML either, so the expected reason shows that the size is checked before parsing.
  const TJob_Read_Error Huge = Read_Fails(QString(Max_Job_File_Size + 1, QLatin1Char(' ')));
  EXPECT_EQ(Huge.Reason, QStringLiteral("the file is larger than %1 bytes").arg(Max_Job_File_Size));
}

TEST(Job_Reader, Huge_Texts_And_Markup_In_Texts_Are_Carried_As_Text) {
  // Long enough to show that a text of 100000 characters is neither cut nor refused.
  const QString Long(100000, QLatin1Char('9'));
  // The builder puts texts into the XML as they are, so markup must be escaped here. The reader
  // gives back the plain characters, and "&lt;i&gt;" becomes "<i>".
  const TJob Job = Read_Ok(J::Job(J::Operation("&lt;b&gt;&amp;" + Long, "0", "1"), {}, {{"Title", "&lt;i&gt;"}}));
  EXPECT_EQ(Job.Title, "<i>");
  EXPECT_EQ(Job.Operation_List.at(0).FileName_Bank, "<b>&" + Long);
}

TEST(Job_Reader, Texts_Are_Used_As_They_Stand_Also_Blanks_Only) {
  // Blanks around a title or a file name belong to it and must not be trimmed, unlike those around
  // an address. A text of blanks only also stays and does not count as missing.
  const TJob Job = Read_Ok(J::Job(J::Operation("  bank.bin ", "0", "1"), {}, {{"Title", " \t "}}));
  EXPECT_EQ(Job.Title, " \t ");
  EXPECT_EQ(Job.Operation_List.at(0).FileName_Bank, "  bank.bin ");
}

// Each test gets its own temporary folder, which is removed with its files when the test ends, so
// the tests cannot see each other's jobs.
class Job_File_Test : public ::testing::Test {
protected:
  // Returns the full path to hand to the reader. The file is closed when F goes out of scope, so
  // the bytes are written out before the caller opens it.
  QString Write(const QString &Relative, const QByteArray &Bytes) {
    const QString Path = Dir.filePath(Relative);
    QFile F(Path);
    EXPECT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(Bytes);
    return Path;
  }
  QTemporaryDir Dir;
};

TEST_F(Job_File_Test, The_First_Argument_Names_The_Job_Else_Uplinda_Xml_Beside_The_Program) {
  // The folder ends in a slash, and the default name is put right behind it. The argument list
  // holds no program name in front: its first entry is the job file, and later ones such as "b"
  // are ignored.
  EXPECT_EQ(Job_File_Name({}, QStringLiteral("/opt/brantel/")), "/opt/brantel/Uplinda.xml");
  EXPECT_EQ(Job_File_Name({QStringLiteral("/srv/a.xml"), QStringLiteral("b")}, QStringLiteral("/opt/brantel/")),
            "/srv/a.xml");
}

TEST_F(Job_File_Test, No_File_Of_That_Name_Is_No_Job) {
  // An absent file has an outcome of its own, separate from Unreadable, so a caller can tell "no
  // job" from "bad job".
  EXPECT_EQ(Read_Star_XML(Dir.filePath(QStringLiteral("Uplinda.xml"))).Outcome, TJob_Outcome::No_Job_File);
  // A folder with the name of a job file counts as no job file too, rather than as a file that
  // cannot be read.
  ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("Folder.xml")));
  EXPECT_EQ(Read_Star_XML(Dir.filePath(QStringLiteral("Folder.xml"))).Outcome, TJob_Outcome::No_Job_File);
}

TEST_F(Job_File_Test, Reads_A_File_And_Refuses_One_Too_Large_Or_Cut_Off) {
  const QString Good = Write(QStringLiteral("good.xml"), J::Job(J::Firmware_Operation()).toUtf8());
  const TJob_Read_Result R = Read_Star_XML(Good);
  ASSERT_EQ(R.Outcome, TJob_Outcome::Read);
  // The job keeps the path as it was given, while the error texts below show it with the system's
  // own separators.
  EXPECT_EQ(R.Job->File_Name, Good);

  // The size limit holds for files on disk as it does for bytes in memory, and the message must
  // name the file.
  const QString Big = Write(QStringLiteral("big.xml"), QByteArray(Max_Job_File_Size + 10, ' '));
  const TJob_Read_Result Too_Big = Read_Star_XML(Big);
  ASSERT_EQ(Too_Big.Outcome, TJob_Outcome::Unreadable);
  EXPECT_TRUE(Too_Big.Error->Text().contains(QDir::toNativeSeparators(Big)));

  const QByteArray Whole = J::Job(J::Firmware_Operation()).toUtf8();
  // Takes only the last 5 bytes off, so the damage is at the very end. The job must still be
  // refused as a whole, although its settings and operation come before the damage.
  const QString Cut = Write(QStringLiteral("cut.xml"), Whole.left(Whole.size() - 5));
  const TJob_Read_Result Cut_Off = Read_Star_XML(Cut);
  ASSERT_EQ(Cut_Off.Outcome, TJob_Outcome::Unreadable);
  EXPECT_TRUE(Cut_Off.Error->Text().startsWith("Cannot read the job file " + QDir::toNativeSeparators(Cut) +
                                                ": not well-formed XML, line "))
      << Cut_Off.Error->Text().toStdString();
}

TEST_F(Job_File_Test, Reads_The_Fixture_Jobs_Of_Each_Kind) {
  // Reads one stored job; each kind has a folder of its own with a file called Uplinda.xml in it.
  // If reading fails, the check names the fixture and a default job is returned.
  auto Fixture = [](const char *Name) {
    const TJob_Read_Result R = Read_Star_XML(QStringLiteral(QL_TEST_DATA_DIR "/jobs/") + QLatin1String(Name) + QStringLiteral("/Uplinda.xml"));
    EXPECT_EQ(R.Outcome, TJob_Outcome::Read) << Name;
    return R.Job.value_or(TJob());
  };
  EXPECT_EQ(Fixture("Fenrik_Both").Operation_List.size(), 2u);

  const TJob Sections = Fixture("Sections");
  const TJob_Settings &S = Sections.Job_Settings;
  // Stops before the index access below if the operation was not read.
  ASSERT_EQ(Sections.Operation_List.size(), 1u);
  const TOperation &Op = Sections.Operation_List[0];
  // The three flags are read separately: the job asks the expansion to go to boot but not to run.
  EXPECT_TRUE(Op.Expansion && Op.Expansion_GoToBoot && !Op.Expansion_GoToRun);
  EXPECT_EQ(Op.Add_Expansion, 2);
  EXPECT_TRUE(Op.Write_Internal_Data);
  // 255 is the largest value a byte of this data can take, and it is kept.
  EXPECT_EQ(Op.WID_Data, (std::vector<std::uint8_t>{1, 2, 255}));
  EXPECT_EQ(Op.Protections_Enabled, (std::vector<std::int32_t>{480, 481}));
  EXPECT_TRUE(S.Expansion_In_Job && S.Check_Peer_IP_Address_in_Receive && S.Enable_Update_IO_Link_Device);
  EXPECT_EQ(S.IO_Link_Update_Channel, 3);
  EXPECT_EQ(S.Address_Protection_Sec, 0x7F000);
  EXPECT_EQ(Sections.Operation_List_ESP32.size(), 1u);
  EXPECT_TRUE(S.ESP32_Present && S.STM32_Present && S.IMXRT_Present);

  const TJob Change = Fixture("Parameter_Change");
  EXPECT_EQ(Change.Job_Settings.Change_Parameters_IP1, 10);
  // 503 differs from the default 502, so it must come from the file.
  EXPECT_EQ(Change.Job_Settings.Change_Parameters_UDP_Port, 503);
  EXPECT_EQ(Change.Operation_List_ESP32.size(), 1u);

  const TJob Read_Back = Fixture("Read_Back");
  EXPECT_TRUE(Read_Back.Job_Settings.Read_Back_Job);
  EXPECT_EQ(Read_Back.Job_Settings.Control_FileName_Read_Back_PLC_Bank, "BankReadBack.ctl");
  ASSERT_EQ(Read_Back.Operation_List.size(), 1u);
  // The name from the job ends up in the one fixed operation, while the control file's name,
  // checked above, stays in the settings.
  EXPECT_EQ(Read_Back.Operation_List[0].FileName_Bank, "BankReadBack.brb");
}

}  // namespace
