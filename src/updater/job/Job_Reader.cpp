/*
 * Reads a job file into a TJob, or into an error that says where and why it failed. Read_Star_XML
 * loads the bytes under a size limit and hands them to Read_Job_Bytes, which checks size and
 * nesting, parses the XML and lets TJob_Document_Reader fill the job. That reader takes the
 * job-level values first, since they decide which of three kinds of job follows. It stops at the
 * first failure, and the values read up to then travel with the error.
 */
#include "updater/job/Job_Reader.h"

#include "common/job_file/Converter_Map.h"
#include "common/job_file/Converter_Ports.h"
#include "common/job_file/Job_Elements.h"
#include "common/job_file/Job_Grammar.h"
#include "common/job_file/Job_Rows.h"
#include "common/text/File_Paths.h"
#include "common/text/Xml_Reading.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <utility>

namespace {

namespace E = Job_Element;

// The fixed operations of a parameter-change and a read-back job: the
// converter's boot loader on its two boot ports, the project bank.
constexpr std::uint16_t Fixed_Port = Converter_Port::Boot_Primary;
constexpr std::uint16_t Fixed_Port_Sec = Converter_Port::Boot_Secondary;
// The parameter block has its own start for the ESP32, so a parameter-change job carries two
// operations that differ only in this address.
constexpr std::int64_t Parameter_Block_Address = Converter_Map::Configuration_Address;
constexpr std::int64_t ESP32_Parameter_Block_Address = 0x9000;
constexpr std::int64_t Read_Back_Start_Address = 0;

// Fields not set here keep the defaults of TOperation: no file name, no CSS or internal data
// record, and an empty Protections_Enabled, which enables the operation for every protection
// value. Port has to be set, as its default is the secondary boot port.
TOperation Fixed_Operation(const QString &IP_Address_Dev, std::int64_t StartAddress_Bank) {
  TOperation Op;
  Op.IP_Address = IP_Address_Dev;
  Op.Port = Fixed_Port;
  Op.Port_Sec = Fixed_Port_Sec;
  Op.StartAddress_Bank = StartAddress_Bank;
  Op.Bank_Type = Bank_Kind::Project;
  Op.WID_Address = Job_Row::WID_Address;
  Op.WID_Command = Job_Row::WID_Command;
  return Op;
}

// Index counts from 0 and the text from 1: Section "STM32" with Index 0 gives "STM32, operation
// 1", and an empty Section gives "operation 1".
QString Operation_Context(const QString &Section, std::size_t Index) {
  const QString Operation = QStringLiteral("operation %1").arg(Index + 1);
  return Section.isEmpty() ? Operation : QStringLiteral("%1, %2").arg(Section, Operation);
}

// Only operations of the main list have the four IO expansion elements. In a processor section
// they are not read, so Expansion stays false and Add_Expansion stays No_Expansion.
enum class TList_Kind { Main, Section };

// One operation in the order of its element table; nothing when an element
// fails, with the error in Failure.
std::optional<TOperation> Read_Operation(const QDomElement &Element, TList_Kind Kind, const QString &Context,
                                         std::optional<TJob_Error> &Failure) {
  TJob_Element_Reader R(Element, Context);
  TOperation Op;
  Op.Protections_Enabled = R.Read(Job_Row::Ope_Protection_Enabled);
  Op.GoToBoot_Before = R.Read(Job_Row::Ope_GoToBoot_Before);
  Op.GoToApp_Before = R.Read(Job_Row::Ope_GoToApp_Before);
  Op.IP_Address = R.Address(Job_Row::Ope_IP_Address, TEmpty_Address::Allowed);
  Op.Port = R.Read(Job_Row::Ope_Port);
  Op.Port_Sec = R.Read(Job_Row::Ope_Port_Sec);
  Op.Erase_Memory = R.Read(Job_Row::Ope_Erase_Memory);
  Op.FileName_Bank = R.Read(Job_Row::Ope_FileName);
  Op.StartAddress_Bank = R.Read(Job_Row::Ope_Start_Address);
  Op.Memory_Type = R.Read(Job_Row::Ope_Memory_Type);
  Op.Bank_Type = R.Read(Job_Row::Ope_Bank_Type);
  Op.ReadBack = R.Read(Job_Row::Ope_Read_Back);
  Op.Write_CSS = R.Read(Job_Row::Ope_Write_CSS);
  Op.Address_CSS = R.Read(Job_Row::Ope_Address_CSS);
  Op.Command_CSS = R.Read(Job_Row::Ope_Command_CSS);
  Op.Write_Internal_Data = R.Read(Job_Row::Ope_Write_Internal_Data);
  Op.WID_Address = R.Read(Job_Row::Ope_WID_Address);
  Op.WID_Command = R.Read(Job_Row::Ope_WID_Command);
  Op.WID_Data = R.Read(Job_Row::Ope_WID_Data);
  if (Kind == TList_Kind::Main) {
    Op.Expansion = R.Read(Job_Row::Ope_IO_Expansion);
    Op.Expansion_GoToBoot = R.Read(Job_Row::Ope_IO_Expansion_Go_To_Boot);
    Op.Expansion_GoToRun = R.Read(Job_Row::Ope_IO_Expansion_Go_To_Run);
    Op.Add_Expansion = R.Read(Job_Row::Ope_IO_Expansion_Add);
  }
  Op.GoToApp_After = R.Read(Job_Row::Ope_GoToApp_After);
  // The outcome is asked once, after all the reads. On a failure the partly filled Op is dropped,
  // so a caller never gets half an operation.
  if (R.Failed()) {
    Failure = R.Error();
    return std::nullopt;
  }
  return Op;
}

// Appends every operation of Operations to List, in document order, each
// only once it is read whole. False at the first that fails.
bool Read_Operations(const QDomElement &Operations, TList_Kind Kind, const QString &Section,
                     TOperation_List &List, std::optional<TJob_Error> &Failure) {
  // The position in this vector becomes the operation number in error messages. If the third
  // operation fails, List keeps the first two and the message says "operation 3".
  const std::vector<QDomElement> Elements = Operation_Elements(Operations);
  for (std::size_t I = 0; I < Elements.size(); ++I) {
    std::optional<TOperation> Op = Read_Operation(Elements[I], Kind, Operation_Context(Section, I), Failure);
    if (!Op)
      return false;
    List.push_back(std::move(*Op));
  }
  return true;
}

// The reading of one document, stopping at the first failure.
class TJob_Document_Reader {
public:
  // Job and S refer to the caller's job, which must outlive this reader. Values go straight into
  // it, which is how the part read before a failure reaches Read_So_Far.
  TJob_Document_Reader(const QDomNode &Root_, TJob &Job_) : Root(Root_), Job(Job_), S(Job_.Job_Settings) {}

  std::optional<TJob_Error> Read() {
    if (!Read_Job_Level())
      return Failure;
    // The order decides when both flags are set: a parameter change wins over a read-back. Only
    // the last branch looks at the operations in the file; the other two build theirs. The helpers
    // report through Failure, returned below.
    if (S.Change_Parameters_In_Struct_2k)
      Read_Change_Parameters();
    else if (S.Read_Back_PLC_Bank)
      Add_Read_Back_Operation();
    else
      Read_Normal_Job();
    return Failure;
  }

private:
  // True while nothing has failed; keeps the first failure of R.
  bool Still_Ok(const TJob_Element_Reader &R) {
    // Each step makes its own element reader, so the first failure is copied here and a later one
    // does not replace it. The answer covers earlier readers too, not only R.
    if (R.Failed() && !Failure)
      Failure = R.Error();
    return !Failure;
  }

  // The checks between the groups of reads decide how much of the job is filled when it fails.
  // After a failure at Boot_Port, for example, Boot_Port_Sec and all that follows keep their
  // defaults.
  bool Read_Job_Level() {
    S.Read_Back_Job = false;
    S.Change_Parameters_In_Struct_2k = false;
    TJob_Element_Reader R(Root);
    S.Version = R.Read(Job_Row::Version);
    Job.Title = R.Read(Job_Row::Title);
    S.IP_Address_Dev = R.Address(Job_Row::IP_Address_Dev);
    if (!Still_Ok(R))
      return false;
    S.Board_IO = false;
    S.Board_IO = R.Read(Job_Row::Board_IO);
    S.Application_Port = R.Read(Job_Row::Application_Port);
    if (!Still_Ok(R))
      return false;
    S.Boot_Port = R.Read(Job_Row::Boot_Port);
    if (!Still_Ok(R))
      return false;
    S.Boot_Port_Sec = R.Read(Job_Row::Boot_Port_Sec);
    S.Address_Protection = R.Read(Job_Row::Address_Protection);
    if (!Still_Ok(R))
      return false;
    S.Address_Protection_Sec = R.Read(Job_Row::Address_Protection_Sec);
    // The device address is passed in here, so it must have been read before this line.
    S.IP_Address_Dev_After_Start = R.Address(Job_Row::IP_Address_Dev_After_Start, S.IP_Address_Dev);
    S.IO_Disable_Erase_7A00 = R.Read(Job_Row::IO_Disable_Erase_7A00);
    S.Read_Back_PLC_Bank = R.Read(Job_Row::Read_Back_PLC_Bank);
    S.FileName_Read_Back_PLC_Bank = R.Read(Job_Row::FileName_Read_Back_PLC_Bank);
    S.Control_FileName_Read_Back_PLC_Bank = R.Read(Job_Row::Control_FileName_Read_Back_PLC_Bank);
    S.Check_Peer_IP_Address_in_Receive = R.Read(Job_Row::Check_Peer_IP_Address_in_Receive);
    S.Expansion_In_Job = false;
    S.Enable_Update_IO_Link_Device = R.Read(Job_Row::Enable_Update_IO_Link_Device);
    S.IO_Link_Update_Channel = R.Read(Job_Row::IO_Link_Update_Channel);
    S.Protections = R.Protections();
    if (!Still_Ok(R))
      return false;
    S.Change_Parameters_In_Struct_2k = R.Read(Job_Row::Change_Parameters_In_Struct_2k);
    return true;
  }

  // ESP32_Present is set without an ESP32 section in the file, because this kind of job brings its
  // own operation for that family.
  void Read_Change_Parameters() {
    S.ESP32_Present = true;
    TJob_Element_Reader R(Root);
    S.Address_Protection_ESP32 = R.Read(Job_Row::Address_Protection_ESP32);
    if (!Still_Ok(R))
      return;
    const auto &IP = Job_Row::Change_Parameters_IP;
    const auto &SM = Job_Row::Change_Parameters_SM;
    const auto &GAT = Job_Row::Change_Parameters_GAT;
    S.Change_Parameters_IP1 = R.Read(IP[0]);
    S.Change_Parameters_IP2 = R.Read(IP[1]);
    S.Change_Parameters_IP3 = R.Read(IP[2]);
    S.Change_Parameters_IP4 = R.Read(IP[3]);
    S.Change_Parameters_SM1 = R.Read(SM[0]);
    S.Change_Parameters_SM2 = R.Read(SM[1]);
    S.Change_Parameters_SM3 = R.Read(SM[2]);
    S.Change_Parameters_SM4 = R.Read(SM[3]);
    S.Change_Parameters_GAT1 = R.Read(GAT[0]);
    S.Change_Parameters_GAT2 = R.Read(GAT[1]);
    S.Change_Parameters_GAT3 = R.Read(GAT[2]);
    S.Change_Parameters_GAT4 = R.Read(GAT[3]);
    S.Change_Parameters_TCP_Port = R.Read(Job_Row::Change_Parameters_TCP_Port);
    S.Change_Parameters_UDP_Port = R.Read(Job_Row::Change_Parameters_UDP_Port);
    if (!Still_Ok(R))
      return;
    // Both operations are added only after every parameter was read, so a failed read leaves the
    // lists empty. They name no image file; the new values are in the settings.
    Job.Operation_List.push_back(Fixed_Operation(S.IP_Address_Dev, Parameter_Block_Address));
    Job.Operation_List_ESP32.push_back(Fixed_Operation(S.IP_Address_Dev, ESP32_Parameter_Block_Address));
  }

  // The single operation reads the project bank from address 0 into the file named at job level.
  // It uses the device address and the fixed boot ports, whatever operations the file may hold.
  void Add_Read_Back_Operation() {
    TOperation Op = Fixed_Operation(S.IP_Address_Dev, Read_Back_Start_Address);
    Op.FileName_Bank = S.FileName_Read_Back_PLC_Bank;
    Op.ReadBack = true;
    Op.GoToApp_After = true;
    Job.Operation_List.push_back(std::move(Op));
    S.Read_Back_Job = true;
  }

  void Read_Normal_Job() {
    TJob_Element_Reader R(Root);
    const QDomElement Operations = R.Container(E::Operations);
    if (!Still_Ok(R))
      return;
    if (!Read_Operations(Operations, TList_Kind::Main, QString(), Job.Operation_List, Failure))
      return;
    // One operation with Expansion is enough to set the flag. The sections need no such pass, as
    // their operations never have it set.
    for (const TOperation &Op : Job.Operation_List)
      S.Expansion_In_Job = S.Expansion_In_Job || Op.Expansion;
    // The sections are read in a fixed order, not in that of the document. A failure in ESP32
    // leaves STM32 and IMXRT unread, with their Present flags false.
    if (!Read_Section(E::ESP32, S.ESP32_Present, S.Address_Protection_ESP32, Job.Operation_List_ESP32))
      return;
    if (!Read_Section(E::STM32, S.STM32_Present, S.Address_Protection_STM32, Job.Operation_List_STM32))
      return;
    // The result can be dropped: nothing follows, and a failure is already in Failure.
    Read_Section(E::IMXRT, S.IMXRT_Present, S.Address_Protection_IMXRT, Job.Operation_List_IMXRT);
  }

  // A section that is absent is no failure.
  bool Read_Section(QLatin1StringView Name, bool &Present, std::int32_t &Address_Protection, TOperation_List &List) {
    const QDomElement Section = Find_Child(Root, Name);
    if (Section.isNull())
      return true;
    // Set before the contents are read, so a section that then fails still counts as present in
    // the partly read job.
    Present = true;
    // Name becomes the context of errors in the section's own elements; its operations get theirs
    // from Operation_Context.
    TJob_Element_Reader R(Section, Name);
    Address_Protection = R.Read(Job_Row::Section_Address_Protection);
    const QDomElement Operations = R.Container(E::Operations);
    if (!Still_Ok(R))
      return false;
    return Read_Operations(Operations, TList_Kind::Section, Name, List, Failure);
  }

  QDomNode Root;
  TJob &Job;
  TJob_Settings &S;
  std::optional<TJob_Error> Failure;
};

// Read_So_Far stays an empty job for failures that come before any element is read.
TJob_Read_Result Unreadable(TJob_Read_Error Error, TJob Read_So_Far = TJob()) {
  TJob_Read_Result Result;
  Result.Outcome = TJob_Outcome::Unreadable;
  Result.Error = std::move(Error);
  Result.Read_So_Far = std::move(Read_So_Far);
  return Result;
}

TJob_Read_Result File_Failure(const QString &File_Name, const QString &Reason) {
  TJob_Read_Error Error;
  Error.File_Name = File_Name;
  Error.Reason = Reason;
  return Unreadable(std::move(Error));
}

TJob_Read_Result Too_Large(const QString &File_Name) {
  return File_Failure(File_Name, QStringLiteral("the file is larger than %1 bytes").arg(Max_Job_File_Size));
}

// Where the document nests deeper than a job can, if it does. A document the
// stream reader cannot read is left to the XML parser, which gives the reason.
std::optional<TJob_Read_Error> Too_Deep(const QByteArray &Bytes, const QString &File_Name) {
  // Streaming needs no tree, so the depth is known before Load_Xml_Bytes gets the document. The
  // root counts as level 1, and an empty element gives a start and an end: <a><b/></a> goes 1, 2,
  // 1, 0.
  QXmlStreamReader Stream(Bytes);
  int Depth = 0;
  while (!Stream.atEnd()) {
    const QXmlStreamReader::TokenType Token = Stream.readNext();
    if (Token == QXmlStreamReader::EndElement) {
      --Depth;
    } else if (Token == QXmlStreamReader::StartElement && ++Depth > Max_Job_Depth) {
      TJob_Read_Error Error;
      Error.File_Name = File_Name;
      Error.Line = static_cast<int>(Stream.lineNumber());
      Error.Column = static_cast<int>(Stream.columnNumber());
      Error.Element = Stream.name().toString();
      Error.Reason = QStringLiteral("elements nested deeper than %1 levels, line %2, column %3")
                         .arg(Max_Job_Depth)
                         .arg(Error.Line)
                         .arg(Error.Column);
      return Error;
    }
  }
  // Also reached when the stream reader meets an error, since atEnd() is then true.
  return std::nullopt;
}

}  // namespace

QString TJob_Read_Error::Text() const {
  const QString Shown = Native_Path(File_Name);
  // Context stands between the file and the reason, as in "job.xml: STM32, operation 1: ...".
  const QString Where = Context.isEmpty() ? Shown : QStringLiteral("%1: %2").arg(Shown, Context);
  return QStringLiteral("Cannot read the job file %1: %2").arg(Where, Reason);
}

QString Job_File_Name(const QStringList &Arguments, const QString &Program_Path) {
  // Arguments must not contain the program's own name, as its first entry is taken for the job
  // file. The fallback is joined without a separator, so Program_Path has to end with one.
  if (!Arguments.isEmpty())
    return Arguments.first();
  return Program_Path + QString(Job_Element::File_Name);
}

TJob_Read_Result Read_Star_XML(const QString &File_Name) {
  // Only a file counts: a folder or nothing of that name means there is no job.
  if (!QFileInfo(File_Name).isFile())
    return TJob_Read_Result();
  QFile File(File_Name);
  if (!File.open(QIODevice::ReadOnly))
    return File_Failure(File_Name, File.errorString());
  // Read at most one byte beyond the limit, so that neither a huge file nor a
  // device that never ends can take the memory.
  const QByteArray Bytes = File.read(Max_Job_File_Size + 1);
  // A file of exactly the limit passes; the one extra byte asked for above shows that there is
  // more.
  if (Bytes.size() > Max_Job_File_Size)
    return Too_Large(File_Name);
  // read() has no way to report an error in its result, so it is asked for separately. Without
  // this, a file cut short by a read error would be reported as bad XML.
  if (File.error() != QFileDevice::NoError)
    return File_Failure(File_Name, File.errorString());
  return Read_Job_Bytes(Bytes, File_Name);
}

TJob_Read_Result Read_Job_Bytes(const QByteArray &Bytes, const QString &File_Name) {
  // Checked here as well, because bytes can arrive without passing through Read_Star_XML.
  if (Bytes.size() > Max_Job_File_Size)
    return Too_Large(File_Name);
  if (std::optional<TJob_Read_Error> Deep = Too_Deep(Bytes, File_Name))
    return Unreadable(std::move(*Deep));
  const Xml_Load_Result Loaded = Load_Xml_Bytes(Bytes);
  if (!Loaded.Ok) {
    TJob_Read_Error Error;
    Error.File_Name = File_Name;
    Error.Line = Loaded.Error_Line;
    Error.Column = Loaded.Error_Column;
    // The position is named only when the parser gave a line.
    Error.Reason = Loaded.Error_Line > 0 ? QStringLiteral("not well-formed XML, line %1, column %2: %3")
                                               .arg(Loaded.Error_Line)
                                               .arg(Loaded.Error_Column)
                                               .arg(Loaded.Error_Message)
                                         : QStringLiteral("not well-formed XML: %1").arg(Loaded.Error_Message);
    return Unreadable(std::move(Error));
  }
  TJob Job;
  Job.File_Name = File_Name;
  const std::optional<TJob_Error> Failure = TJob_Document_Reader(Xml_Root(Loaded.Document), Job).Read();
  if (Failure) {
    TJob_Read_Error Error;
    Error.File_Name = File_Name;
    Error.Context = Failure->Context;
    Error.Element = Failure->Element;
    // Context already has its own field, and Text() puts it before the reason. It is cleared in
    // this copy so that the message does not name the place twice.
    TJob_Error Without_Context = *Failure;
    Without_Context.Context.clear();
    Error.Reason = Without_Context.Text();
    return Unreadable(std::move(Error), std::move(Job));
  }
  TJob_Read_Result Result;
  Result.Outcome = TJob_Outcome::Read;
  Result.Job = std::move(Job);
  return Result;
}
