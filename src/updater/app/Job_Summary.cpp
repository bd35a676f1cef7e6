/*
 * Describes a job as lines of text without contacting the device: settings first, then the
 * operations list by list, the initial status and the warnings. The small helpers turn single
 * values into text, and the summary and its operation lines share them. The warnings can also be
 * had alone; the summary appends the same ones, and both number operations from 1 within each
 * list, so a number in a warning leads to the operation's entry.
 */
#include "updater/app/Job_Summary.h"

#include "common/job_file/Job_Rows.h"
#include "common/text/Address_Rule.h"
#include "updater/job/Address_Reach.h"
#include "updater/job/Flash_Ranges.h"
#include "updater/job/Image_File.h"
#include "common/text/File_Paths.h"
#include "updater/job/Initial_Status.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int Hex_Base = 16;

// A negative value stays decimal, so -1 reads "-1"; 134217728 reads "0x8000000". The prefix is
// added after the upper-casing, which would otherwise turn its "x" into "X".
QString Hex(std::int64_t Value) {
  if (Value < 0)
    return QString::number(Value);
  return QStringLiteral("0x") + QString::number(Value, Hex_Base).toUpper();
}

// Padded to two digits: 10 gives "0x0A". Here the prefix also stays outside the upper-casing.
QString Hex_Byte(std::uint8_t Value) {
  return QStringLiteral("0x") + QStringLiteral("%1").arg(Value, 2, Hex_Base, QLatin1Char('0')).toUpper();
}

QString Yes_No(bool On) { return On ? QStringLiteral("yes") : QStringLiteral("no"); }

// --check contacts nothing, so a host name is shown as a name.
QString Host(const QString &Text) {
  return Read_Device_Host(Text).Kind == TDevice_Host::TKind::Name
             ? QStringLiteral("%1 (a host name, resolved when the run starts)").arg(Text)
             : Text;
}

// An empty list is spelled out, so that its line does not end in nothing after the colon.
QString Int_List(const std::vector<std::int32_t> &Values) {
  if (Values.empty())
    return QStringLiteral("(empty)");
  QStringList Items;
  for (std::int32_t V : Values)
    Items << Hex(V);
  return Items.join(QStringLiteral(", "));
}

QString Byte_List(const std::vector<std::uint8_t> &Values) {
  QStringList Items;
  for (std::uint8_t V : Values)
    Items << Hex_Byte(V);
  return Items.join(QStringLiteral(", "));
}

// Only the firmware and project types are named; an operation of another type is still listed,
// with a note that no status line stands for it.
QString Bank_Name(std::uint8_t Bank_Type) {
  if (Bank_Type == Bank_Kind::Firmware)
    return QStringLiteral("firmware");
  if (Bank_Type == Bank_Kind::Project)
    return QStringLiteral("project");
  return QStringLiteral("shown on no status line");
}

// Appends one operation's entry: a numbered line with its file, then indented details. Main_List
// lets the expansion module line appear; for the other lists it is left out even when the
// operation has Expansion set.
void Add_Operation_Lines(QStringList &Lines, const TJob &Job, const TOperation &Op, int Number, bool Main_List) {
  const QString Indent = QStringLiteral("    ");
  Lines << QStringLiteral("  %1. file %2").arg(Number).arg(Op.FileName_Bank.isEmpty() ? QStringLiteral("(none)")
                                                                                        : Op.FileName_Bank);
  Lines << Indent + QStringLiteral("start address %1, memory type %2, bank type %3 (%4)")
                        .arg(Hex(Op.StartAddress_Bank))
                        .arg(Op.Memory_Type)
                        .arg(Op.Bank_Type)
                        .arg(Bank_Name(Op.Bank_Type));
  // An operation without an address of its own goes to the job's device; its Port and Port_Sec are
  // then not printed, as the job's boot ports stand in for them.
  if (Op.IP_Address.isEmpty())
    Lines << Indent + QStringLiteral("target: the job's device address and boot ports");
  else
    Lines << Indent + QStringLiteral("target: %1, port %2, second port %3").arg(Host(Op.IP_Address)).arg(Op.Port).arg(Op.Port_Sec);
  Lines << Indent + QStringLiteral("protections enabled: %1").arg(Int_List(Op.Protections_Enabled));
  Lines << Indent + QStringLiteral("go to boot before: %1, go to application before: %2, after: %3")
                        .arg(Yes_No(Op.GoToBoot_Before), Yes_No(Op.GoToApp_Before), Yes_No(Op.GoToApp_After));
  Lines << Indent + QStringLiteral("erase memory: %1, read back: %2").arg(Yes_No(Op.Erase_Memory), Yes_No(Op.ReadBack));
  // The record's address and command are printed only when its flag is set, as is done for the
  // internal data below, so values left in a switched-off record do not look as if they were used.
  if (Op.Write_CSS)
    Lines << Indent + QStringLiteral("CSS record at %1, command %2").arg(Hex(Op.Address_CSS), Hex_Byte(Op.Command_CSS));
  if (Op.Write_Internal_Data)
    Lines << Indent + QStringLiteral("internal data at %1, command %2: %3")
                          .arg(Hex(Op.WID_Address), Hex_Byte(Op.WID_Command), Byte_List(Op.WID_Data));
  if (Main_List && Op.Expansion)
    Lines << Indent + QStringLiteral("IO expansion module %1, to boot: %2, to run: %3")
                          .arg(Op.Add_Expansion)
                          .arg(Yes_No(Op.Expansion_GoToBoot), Yes_No(Op.Expansion_GoToRun));
  // In a read-back job the file is where the result goes, so it need not exist yet and its size is
  // not looked up.
  if (Job.Job_Settings.Read_Back_Job) {
    Lines << Indent + QStringLiteral("bank read back into this file");
  } else if (!Op.FileName_Bank.isEmpty()) {
    // A size settles it. Without one, the kind separates something that exists but is not a
    // regular file from a file that is not there.
    const std::optional<std::int64_t> Size = Image_Size(Op.FileName_Bank);
    const QString Kind = Non_Regular_Kind(Op.FileName_Bank);
    if (Size)
      Lines << Indent + QStringLiteral("image: %1 bytes").arg(*Size);
    else if (!Kind.isEmpty())
      Lines << Indent + QStringLiteral("image: %1, not a regular file (a run refuses it)").arg(Kind);
    else
      Lines << Indent + QStringLiteral("image: file not found");
  }
}

QString Status_Line(const QString &Caption, const QString &Text) { return QStringLiteral("  %1 %2").arg(Caption, Text); }

}  // namespace

// Flash conflicts come first, then operations out of the loader's reach, then firmware written
// without read-back. Job itself is left as it is; an empty list means that none of these checks
// found anything.
QStringList Job_Warnings(const TJob &Job) {
  QStringList Warnings;
  const std::vector<TFlash_Conflict> Conflicts = Flash_Conflicts(Job);
  for (const TFlash_Conflict &Conflict : Conflicts)
    Warnings << QStringLiteral("warning: ") + Conflict.Text();
  // Said once, however many of the conflicts refuse the start; conflicts that do not refuse it add
  // no such line.
  if (std::any_of(Conflicts.begin(), Conflicts.end(), [](const TFlash_Conflict &C) { return C.Refuses_Start(); }))
    Warnings << QStringLiteral("warning: a run of this job refuses to start until no image overwrites another");
  // What the loader of each list cannot address: a run refuses the
  // operation when it comes to it.
  for (const QString &Line : Job_Out_Of_Reach(Job))
    Warnings << QStringLiteral("warning: %1; a run refuses the operation before writing any of it").arg(Line);
  // A read-back job stops here: it keeps the conflict and reach warnings above, but the check
  // below is about writing firmware.
  if (Job.Job_Settings.Read_Back_Job)
    return Warnings;
  // Without read-back only the device's "O.K." vouches for each block: a
  // block it took wrongly, or an acknowledgement taken for the wrong block,
  // goes unnoticed until the firmware fails to start.
  for (const TJob_List_View &View : Job_List_Views(Job)) {
    // Starts again for each list and counts every operation, also those that get no warning. If
    // only the second of three lacks read-back, the warning says operation 2, as the summary
    // numbers it.
    int Number = 0;
    for (const TOperation &Op : View.List) {
      ++Number;
      if (Op.Bank_Type == Bank_Kind::Firmware && !Op.ReadBack && !Op.FileName_Bank.isEmpty())
        Warnings << QStringLiteral("warning: %1: operation %2 writes a firmware without reading it back, so a "
                                   "wrongly written block goes unnoticed")
                        .arg(View.Name)
                        .arg(Number);
    }
  }
  return Warnings;
}

QStringList Job_Summary(const TJob &Job) {
  const TJob_Settings &S = Job.Job_Settings;
  QStringList Lines;
  Lines << QStringLiteral("Job file: %1").arg(Native_Path(Job.File_Name));
  Lines << QStringLiteral("Title: %1").arg(Job.Title);
  // The order decides when both flags are set: the job is called a parameter-change job, though
  // its control file line still follows further down.
  if (S.Change_Parameters_In_Struct_2k)
    Lines << QStringLiteral("Kind: parameter-change job");
  else if (S.Read_Back_Job)
    Lines << QStringLiteral("Kind: read-back job");
  else
    Lines << QStringLiteral("Kind: normal job");
  Lines << QStringLiteral("Device: %1, after start: %2").arg(Host(S.IP_Address_Dev), Host(S.IP_Address_Dev_After_Start));
  Lines << QStringLiteral("Ports: application %1, boot %2, second boot %3")
               .arg(S.Application_Port)
               .arg(S.Boot_Port)
               .arg(S.Boot_Port_Sec);
  // The engine takes replies only from the device's addresses, whatever the
  // job's Check_Peer_IP_Address_in_Receive says: a stray or forged datagram
  // must never acknowledge a block.
  Lines << (S.Check_Peer_IP_Address_in_Receive
                ? QStringLiteral("Sender check: on (replies are taken only from the device's addresses)")
                : QStringLiteral("Sender check: always on (replies are taken only from the device's addresses; "
                                 "the job's Check_Peer_IP_Address_in_Receive of 0 does not turn it off)"));
  // The second address can hold a marker for "none", which has to be tested before formatting or
  // it would be printed as if it were an address.
  Lines << QStringLiteral("Protection address: %1, second: %2")
               .arg(Hex(S.Address_Protection),
                    S.Address_Protection_Sec == Job_Row::None ? QStringLiteral("none") : Hex(S.Address_Protection_Sec));
  Lines << QStringLiteral("Protections: %1").arg(Int_List(S.Protections));
  if (S.Enable_Update_IO_Link_Device)
    Lines << QStringLiteral("IO-Link channel: %1").arg(S.IO_Link_Update_Channel);
  if (S.Change_Parameters_In_Struct_2k) {
    // The twelve values fill %1 to %12 in order: four parts of the address, four of the mask, four
    // of the gateway. Moving one argument shifts all that follow it.
    Lines << QStringLiteral("New address %1.%2.%3.%4, mask %5.%6.%7.%8, gateway %9.%10.%11.%12")
                 .arg(S.Change_Parameters_IP1).arg(S.Change_Parameters_IP2).arg(S.Change_Parameters_IP3)
                 .arg(S.Change_Parameters_IP4).arg(S.Change_Parameters_SM1).arg(S.Change_Parameters_SM2)
                 .arg(S.Change_Parameters_SM3).arg(S.Change_Parameters_SM4).arg(S.Change_Parameters_GAT1)
                 .arg(S.Change_Parameters_GAT2).arg(S.Change_Parameters_GAT3).arg(S.Change_Parameters_GAT4);
    Lines << QStringLiteral("New ports: TCP %1, UDP %2").arg(S.Change_Parameters_TCP_Port).arg(S.Change_Parameters_UDP_Port);
  }
  if (S.Read_Back_Job)
    Lines << QStringLiteral("Control file: %1").arg(S.Control_FileName_Read_Back_PLC_Bank.isEmpty()
                                                        ? QStringLiteral("(none)")
                                                        : S.Control_FileName_Read_Back_PLC_Bank);

  const std::vector<TJob_List_View> Views = Job_List_Views(Job);
  // Matched to Views by index, so both must keep one order: main, ESP32, STM32, IMXRT. The main
  // list has no flag and is always shown. A further view would need its entry here, or the loop
  // would read past the end of the array.
  const bool Present[] = {true, S.ESP32_Present, S.STM32_Present, S.IMXRT_Present};
  for (std::size_t V = 0; V < Views.size(); ++V) {
    if (!Present[V])
      continue;
    // The main list's protection address already stands among the settings above. The other lists
    // print the first of theirs, so each list shown here must have at least one.
    if (V == 0)
      Lines << QStringLiteral("Operations, main list: %1").arg(Views[V].List.size());
    else
      Lines << QStringLiteral("Operations, %1 (protection address %2): %3")
                   .arg(Views[V].Name, Hex(Views[V].Protection_Addresses.front()))
                   .arg(Views[V].List.size());
    // Raised before each call, so the first operation of a list is 1.
    int Number = 0;
    for (const TOperation &Op : Views[V].List)
      Add_Operation_Lines(Lines, Job, Op, ++Number, V == 0);
  }

  // Worked out from the job alone; each status value is then turned into its text by the look
  // function of its own line.
  const TStatus_Report Initial = Check_Operation_List(Job);
  Lines << QStringLiteral("Initial status:");
  Lines << Status_Line(QStringLiteral("INIT :"), Init_Look(Initial.Status_Init).Text);
  Lines << Status_Line(QStringLiteral("FIRMWARE :"), Firmware_Look(Initial.Status_Firmware).Text);
  Lines << Status_Line(QStringLiteral("PROJECT :"), Project_Look(Initial.Status_Project).Text);
  // Kept last, so that the warnings end the report instead of being lost above a long list of
  // operations.
  Lines << Job_Warnings(Job);
  return Lines;
}
