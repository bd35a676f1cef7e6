#include "device/Device_Model.h"

#include "device/Boot_Request.h"
#include "updater/protocol/Replies.h"

#include <algorithm>
#include <utility>

namespace {

// What the device itself recognises; written out here, not taken from the
// updater's builders, so that a wrong request cannot agree with itself.
constexpr char Enter_Boot_Request[] = {0x02, 0x00, 0x00};
constexpr char Read_Status_Request[] = "READSTATUS";
constexpr char Expansion_Prefixes[][5] = {"IOW.", "IOD.", "IOE."};
constexpr char Identification_Prefix[] = "BOOT_";
constexpr char Write_Acknowledge[] = "O.K.";
constexpr char Unlock_Acknowledge_ESP32[] = "O.K.";
constexpr char Unlock_Acknowledge_Wide[] = "PROGRAMMAZIONE O.K.";
constexpr char After_Identify_Tail = 0x00;
constexpr char Identification_Filler = '.';
constexpr qsizetype Identification_Length = 32;
constexpr qsizetype MK64_Version_At = 27;
constexpr qsizetype MK6X_Version_At = 20;
constexpr int Version_Digits = 2;
constexpr int Version_Limit = 100;

constexpr std::uint8_t Identify = 0x50;
constexpr std::uint8_t After_Identify = 0x42;
constexpr std::uint8_t Run_Application = 0x41;
constexpr std::uint8_t Read_Command = 0x03;
constexpr std::uint8_t Write_Command = 0x02;
constexpr std::uint8_t Write_Command_Alternate = 0x0B;
constexpr std::uint8_t Highest_Memory_Type = 1;

// Where the loaders insist on 0x0B instead of 0x02.
constexpr std::int64_t MK_Alternate_From = 0x78000;
constexpr std::int64_t Other_Alternate_From = 0x70000;
constexpr std::int64_t Other_Alternate_To = 0x78000;

// The old CSS place, cleared with twelve 0xFF bytes and no check byte.
constexpr std::int64_t Reset_Record_At = 0x7A00;
constexpr std::uint16_t Reset_Record_Bytes = 12;

constexpr char Erased = '\xFF';
constexpr char Corruption = 0x01;
constexpr int Protection_Bytes = 4;
constexpr int Bits_Per_Byte = 8;
constexpr std::uint16_t Boot_Reply_Port = 2007;  // replies from here always go to 2007

QByteArray Zero_Padded(int Value) {
  return QByteArray::number(Value % Version_Limit).rightJustified(Version_Digits, '0');
}

}  // namespace

TDevice_Model::TDevice_Model(TDevice_Options Options) : Options_(std::move(Options)) {
  Flash_ = QByteArray(Options_.Flash_Size, Erased);
  for (const auto &[Address, Bytes] : Options_.Flash_Contents)
    if (In_Flash(Address, Bytes.size()))
      Flash_.replace(Address, Bytes.size(), Bytes);
  for (const auto &[Address, Value] : Options_.Protection_Values) {
    if (!In_Flash(Address, Protection_Bytes))
      continue;
    for (int I = 0; I < Protection_Bytes; ++I)
      Flash_[static_cast<qsizetype>(Address + I)] =
          static_cast<char>(static_cast<std::uint32_t>(Value) >> (Bits_Per_Byte * (Protection_Bytes - 1 - I)));
  }
  const std::optional<TIdentification> Identification = Parse_Identification(Identification_Reply());
  Kind = Identification ? Identification->Kind : TLoader_Kind::Other;
  switch (Kind) {
  case TLoader_Kind::ESP32:
    Family = TLoader_Family::ESP32;
    break;
  case TLoader_Kind::STM32:
    Family = TLoader_Family::STM32;
    break;
  case TLoader_Kind::IMXRT:
    Family = TLoader_Family::IMXRT;
    break;
  default:
    Family = TLoader_Family::None;
    break;
  }
  Boot_Mode = Options_.Starts_In_Boot_Loader;
}

QByteArray TDevice_Model::Identification_Reply() const {
  QByteArray Reply = QByteArray(Identification_Prefix) + Options_.Loader_Name;
  qsizetype Version_At = 0;
  if (Options_.Loader_Name.startsWith("MK64"))
    Version_At = MK64_Version_At;
  else if (Options_.Loader_Name.startsWith("MK6X"))
    Version_At = MK6X_Version_At;
  if (Version_At > 0 && Reply.size() <= Version_At) {
    Reply.append(Version_At - Reply.size(), Identification_Filler);
    Reply.append(Zero_Padded(Options_.Boot_Version));
  }
  if (Reply.size() < Identification_Length)
    Reply.append(Identification_Length - Reply.size(), Identification_Filler);
  return Reply;
}

std::vector<TDevice_Reply> TDevice_Model::Receive(QByteArrayView Request, std::uint16_t Port,
                                                  std::uint16_t From_Port, std::int64_t Now_Ms) {
  TOutcome Outcome{TDevice_Verdict::Ignored, {}, std::nullopt, 0};
  if (Options_.Silent)
    Outcome.Note = QStringLiteral("silent");
  else if (!Boot_Mode && Port != Options_.Application_Port)
    Outcome.Note = QStringLiteral("the application does not listen on this port");
  else if (Boot_Mode && !Boot_Port(Port))
    Outcome.Note = QStringLiteral("the boot loader does not listen on this port");
  else if (Now_Ms < Ready_At_Ms)
    Outcome.Note = QStringLiteral("still starting");
  else
    Outcome = Boot_Mode ? Loader_Request(Request, Now_Ms) : Application_Request(Request, Now_Ms);
  Log_.push_back({Now_Ms, Port, Request.toByteArray(), Outcome.Verdict, Outcome.Note});

  std::vector<TDevice_Reply> Out;
  if (!Outcome.Reply)
    return Out;
  ++Replies;
  if (Options_.Lose_Reply_Every > 0 && Replies % Options_.Lose_Reply_Every == 0)
    return Out;
  QByteArray Bytes = *Outcome.Reply;
  if (Options_.Truncate_Reply_Every > 0 && Replies % Options_.Truncate_Reply_Every == 0)
    Bytes.truncate(Bytes.size() / 2);
  const std::uint16_t To_Port = Boot_Mode && Port == Boot_Reply_Port ? Boot_Reply_Port : From_Port;
  Out.push_back({Bytes, To_Port, Options_.Reply_Latency_Ms + Outcome.Extra_Delay_Ms});
  return Out;
}

TDevice_Model::TOutcome TDevice_Model::Application_Request(QByteArrayView Request, std::int64_t Now_Ms) {
  if (Request == QByteArrayView(Enter_Boot_Request, sizeof(Enter_Boot_Request))) {
    Boot_Mode = true;
    Unlocked = false;
    Ready_At_Ms = Now_Ms + Options_.Boot_Entry_Ms;
    return {TDevice_Verdict::Accepted, QStringLiteral("enters the boot loader"), std::nullopt, 0};
  }
  if (Request == QByteArrayView(Read_Status_Request)) {
    if (!Options_.Answers_Read_Status)
      return {TDevice_Verdict::Accepted, QStringLiteral("status poll left unanswered"), std::nullopt, 0};
    return {TDevice_Verdict::Accepted, QStringLiteral("status"), Options_.Status_Reply, 0};
  }
  for (const char *Prefix : Expansion_Prefixes)
    if (Request.startsWith(QByteArrayView(Prefix)))
      return {TDevice_Verdict::Accepted, QStringLiteral("passed on to the expansion modules"), std::nullopt, 0};
  return {TDevice_Verdict::Rejected, QStringLiteral("not an application request"), std::nullopt, 0};
}

TDevice_Model::TOutcome TDevice_Model::Loader_Request(QByteArrayView Request, std::int64_t Now_Ms) {
  const QByteArray Negative(Device_Negative_Reply);
  if (Family != TLoader_Family::None && Request == QByteArrayView(Options_.Unlock_Word)) {
    Unlocked = true;
    const QByteArray Ack(Family == TLoader_Family::ESP32 ? Unlock_Acknowledge_ESP32 : Unlock_Acknowledge_Wide);
    return {TDevice_Verdict::Accepted, QStringLiteral("unlocked"), Ack, 0};
  }
  const bool Wide_Form = Family == TLoader_Family::STM32 || Family == TLoader_Family::IMXRT;
  QString Fault;
  const std::optional<TBoot_Request> Command = Parse_Boot_Request(Request, Wide_Form, Fault);
  if (!Command)
    return {TDevice_Verdict::Rejected, Fault, Negative, 0};
  const TBoot_Request &C = *Command;
  const bool Bare = C.Length == 0 && C.Data_Text.isEmpty();
  switch (C.Command) {
  case Identify:
    if (!Bare)
      break;
    return {TDevice_Verdict::Accepted, QStringLiteral("identified"), Identification_Reply(), 0};
  case After_Identify:
    if (C.Length != 0 || C.Data_Text != QByteArray(1, After_Identify_Tail))
      break;
    return {TDevice_Verdict::Accepted, QStringLiteral("after identification"), std::nullopt, 0};
  case Run_Application:
    if (!Bare)
      break;
    Boot_Mode = false;
    Unlocked = false;
    Ready_At_Ms = Now_Ms + Options_.Application_Start_Ms;
    return {TDevice_Verdict::Accepted, QStringLiteral("starts the application"), std::nullopt, 0};
  case Read_Command:
    if (C.Length == 0 || !C.Data_Text.isEmpty() || C.Memory_Type > Highest_Memory_Type)
      break;
    return Read(C.Address, C.Length);
  case Write_Command:
  case Write_Command_Alternate: {
    if (C.Memory_Type > Highest_Memory_Type)
      return {TDevice_Verdict::Rejected, QStringLiteral("no such memory type"), Negative, 0};
    if (Family != TLoader_Family::None && !Unlocked)
      return {TDevice_Verdict::Rejected, QStringLiteral("write before the unlock"), Negative, 0};
    const bool MK = Kind == TLoader_Kind::MK64 || Kind == TLoader_Kind::MK6X;
    const bool Other = Kind == TLoader_Kind::Other;
    if (C.Command == Write_Command && ((MK && C.Address >= MK_Alternate_From) ||
                                       (Other && C.Address >= Other_Alternate_From && C.Address < Other_Alternate_To)))
      return {TDevice_Verdict::Rejected, QStringLiteral("this loader wants 0x0B at this address"), Negative, 0};
    const bool Reset_Record = C.Command == Write_Command && C.Address == Reset_Record_At &&
                              C.Length == Reset_Record_Bytes && C.Data_Text.size() == 2 * C.Length;
    const std::optional<QByteArray> Data = Parse_Write_Data(C, !Reset_Record, Fault);
    if (!Data)
      return {TDevice_Verdict::Rejected, Fault, Negative, 0};
    if (Reset_Record && *Data != QByteArray(Reset_Record_Bytes, Erased))
      return {TDevice_Verdict::Rejected, QStringLiteral("a write without check byte"), Negative, 0};
    return Write(C.Command, C.Address, C.Length, *Data);
  }
  default:
    return {TDevice_Verdict::Rejected, QStringLiteral("unknown command"), Negative, 0};
  }
  return {TDevice_Verdict::Rejected, QStringLiteral("length or data do not fit the command"), Negative, 0};
}

TDevice_Model::TOutcome TDevice_Model::Read(std::int64_t Address, std::uint16_t Length) const {
  if (!In_Flash(Address, Length))
    return {TDevice_Verdict::Rejected, QStringLiteral("read outside the flash"), QByteArray(Device_Negative_Reply), 0};
  QByteArray Bytes = Flash_.mid(Address, Length);
  if (Options_.Corrupt_Read_Address) {
    const auto At = static_cast<qsizetype>(*Options_.Corrupt_Read_Address - Address);
    if (At >= 0 && At < Length)
      Bytes[At] = static_cast<char>(Bytes[At] ^ Corruption);
  }
  return {TDevice_Verdict::Accepted, QStringLiteral("read"), Bytes.toHex().toUpper(), 0};
}

TDevice_Model::TOutcome TDevice_Model::Write(std::uint8_t Command, std::int64_t Address, std::uint16_t Length,
                                             const QByteArray &Data) {
  if (!In_Flash(Address, Length))
    return {TDevice_Verdict::Rejected, QStringLiteral("write outside the flash"), QByteArray(Device_Negative_Reply), 0};
  ++Writes;
  if (Options_.Refuse_Write_Every > 0 && Writes % Options_.Refuse_Write_Every == 0)
    return {TDevice_Verdict::Refused, QStringLiteral("write refused"), QByteArray(Device_Negative_Reply), 0};
  Flash_.replace(Address, Length, Data);
  return {TDevice_Verdict::Accepted, QStringLiteral("written with 0x%1").arg(Command, 2, 16, QLatin1Char('0')),
          QByteArray(Write_Acknowledge), Options_.Write_Latency_Ms};
}

QByteArray TDevice_Model::Read_Flash(std::int64_t Address, std::int64_t Length) const {
  if (!In_Flash(Address, Length))
    return {};
  return Flash_.mid(Address, Length);
}

std::vector<TDevice_Log_Entry> TDevice_Model::Log_Of(TDevice_Verdict Verdict) const {
  std::vector<TDevice_Log_Entry> Out;
  std::copy_if(Log_.begin(), Log_.end(), std::back_inserter(Out),
               [Verdict](const TDevice_Log_Entry &Entry) { return Entry.Verdict == Verdict; });
  return Out;
}

bool TDevice_Model::In_Flash(std::int64_t Address, std::int64_t Length) const {
  return Address >= 0 && Length >= 0 && Address + Length <= Flash_.size();
}

bool TDevice_Model::Boot_Port(std::uint16_t Port) const {
  return std::find(Options_.Boot_Ports.begin(), Options_.Boot_Ports.end(), Port) != Options_.Boot_Ports.end();
}
