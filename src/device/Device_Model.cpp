/*
 * Simulates the device's answer to one datagram at a time, with the time passed in by the caller.
 * Receive strips the IO-Link wrapping when a channel is configured, applies the silence, port and
 * start-up checks, and hands the request to the application or the loader handler, as Boot_Mode
 * says. Handlers change the state and return a TOutcome; Receive counts it, records it and turns
 * it into replies with the configured delays and faults. Several operations depend on earlier
 * requests: a sector must be copied before it is written or saved, and expansion writes need both
 * the boot broadcast and stopped IO.
 */
#include "device/Device_Model.h"

#include <algorithm>
#include <utility>

namespace {

// What the device itself recognises; written out here, not taken from the
// updater's builders, so that a wrong request cannot agree with itself.
constexpr char Enter_Boot_Request[] = {0x02, 0x00, 0x00};
constexpr char Read_Status_Request[] = "READSTATUS";
constexpr char Expansion_Prefixes[][5] = {"IOW.", "IOD.", "IOE."};
constexpr char Write_Acknowledge[] = "O.K.";
constexpr char Unlock_Acknowledge_ESP32[] = "O.K.";
constexpr char Unlock_Acknowledge_Wide[] = "PROGRAMMAZIONE O.K.";
constexpr char Sector_Copy_Acknowledge[] = "SETTORE COPIATO";
constexpr char Sector_Save_Acknowledge[] = "SETTORE SALVATO";
constexpr char After_Identify_Tail = 0x00;

constexpr std::uint8_t Identify = 0x50;
constexpr std::uint8_t After_Identify = 0x42;
constexpr std::uint8_t Run_Application = 0x41;
constexpr std::uint8_t Read_Command = 0x03;
constexpr std::uint8_t Write_Command = 0x02;
constexpr std::uint8_t Write_Command_Alternate = 0x0B;
constexpr std::uint8_t Sector_Copy_Command = 0x05;
constexpr std::uint8_t Sector_Save_Command = 0x06;
constexpr std::uint8_t Sector_Write_Command = 0x07;
constexpr std::int64_t Flash_Sector_Size = 0x20000;

// Binary frames are always 512 bytes long.
constexpr std::uint8_t Binary_Write_Type = 2;
constexpr std::uint8_t Binary_Read_Type = 3;
constexpr std::uint16_t Binary_Length = 512;

// The IO-Link tunnel: "ENABLE_PROGRAMMING_CHANNEL" n "1"/"0", answered
// "ENABLED", and "WRITE_RAW" n tag "01" hex4(count) message.
constexpr char Channel_Command[] = "ENABLE_PROGRAMMING_CHANNEL";
constexpr char Channel_Enabled[] = "ENABLED";
constexpr char Wrap_Prefix[] = "WRITE_RAW";
constexpr char Wrap_Tags[][3] = {"C0", "C1"};
constexpr char Wrap_Marker[] = "01";
constexpr qsizetype Wrap_Tag_Length = 2;
constexpr qsizetype Wrap_Marker_Length = sizeof(Wrap_Marker) - 1;
constexpr qsizetype Wrap_Count_Digits = 4;

// "IOW." dec3(group * 16 + module) ".000." dec3(bytes) "." payload, the
// payload either a one-byte broadcast (0x42 boot, 0x41 run) or hex2(command)
// hex6(address) hex2(length) and the data, without a check byte.
constexpr qsizetype IOW_Field_Digits = 3;
// Offsets into the fixed layout: "IOW." fills 0 to 3, the target 4 to 6, the zero field 8 to 10,
// the byte count 12 to 14, with separators at 7, 11 and 15, so the payload starts at 16.
constexpr qsizetype IOW_Target_At = 4;
constexpr qsizetype IOW_Zero_At = 8;
constexpr qsizetype IOW_Bytes_At = 12;
constexpr qsizetype IOW_Payload_At = 16;
constexpr int Decimal_Base = 10;
constexpr int IOW_Address_Bytes = 3;
constexpr int IOW_Group = 2;
constexpr int IOW_Module_Bits = 4;
constexpr int IOW_Module_Mask = 0xF;
// One command byte, three address bytes and one length byte come before the data of an expansion
// write.
constexpr int IOW_Header_Bytes = 5;
constexpr std::uint8_t IOW_Boot = 0x42;
constexpr std::uint8_t IOW_Run = 0x41;
constexpr std::uint8_t IOW_Write_Block = 0x57;
constexpr std::uint8_t IOW_Write_CSS = 0x4D;
constexpr char IOW_Separator = '.';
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

}  // namespace

TDevice_Model::TDevice_Model(TDevice_Options Options) : Options_(std::move(Options)) {
  // The order matters: the erased image comes first, then the contents, then the protection
  // values, so a later step overwrites an earlier one where they overlap. An entry that does not
  // fit wholly inside the flash is skipped, not clipped. None of this is reported by
  // Take_Changed_Range.
  Flash_ = QByteArray(Options_.Flash_Size, Erased);
  for (const auto &[Address, Bytes] : Options_.Flash_Contents)
    if (In_Flash(Address, Bytes.size()))
      Flash_.replace(Flash_Index(Address), Bytes.size(), Bytes);
  for (const auto &[Address, Value] : Options_.Protection_Values) {
    if (!In_Flash(Address, Protection_Bytes))
      continue;
    // Shifts by 24, 16, 8 and 0 bits put the most significant byte first: 0x1E0 is stored as 00 00
    // 01 E0. The cast to unsigned keeps a negative value from being shifted as a signed one.
    for (int I = 0; I < Protection_Bytes; ++I)
      Flash_[Flash_Index(Address) + I] =
          static_cast<char>(static_cast<std::uint32_t>(Value) >> (Bits_Per_Byte * (Protection_Bytes - 1 - I)));
  }
  Loader = Loader_Of_Name(Options_.Loader_Name);
  Boot_Mode = Options_.Starts_In_Boot_Loader;
  for (const std::int32_t Module : Options_.Expansion_Modules)
    Expansion_Flash_[Module] = QByteArray(Options_.Expansion_Flash_Size, Erased);
}

QByteArray TDevice_Model::Identification_Reply() const {
  return Identification_Text(Options_.Loader_Name, Options_.Boot_Version);
}

std::vector<TDevice_Reply> TDevice_Model::Receive(QByteArrayView Request, std::uint16_t Port,
                                                  std::uint16_t From_Port, std::int64_t Now_Ms) {
  TOutcome Outcome{TDevice_Verdict::Ignored, {}, std::nullopt, 0};
  // Request may be pointed at this buffer below, so it has to live until the end of the method.
  QByteArray Inner;
  std::optional<TOutcome> Converter;
  if (!Options_.Silent && Options_.IO_Link_Channel != 0) {
    // An outcome here means the converter dealt with the datagram itself, and it then takes
    // precedence over the port, start-up and Silent_After checks. Without one, the unwrapped
    // message replaces Request and goes on like a direct datagram.
    Converter = Converter_Request(Request, Inner);
    if (!Converter)
      Request = Inner;
  }
  // Requests() does not yet include the current request. With Silent_After at 5, the first five
  // pass and the sixth finds a total of 5 and gets no answer. Rejected and ignored requests count
  // towards the limit too.
  const bool Fallen_Silent = Options_.Silent_After > 0 && Requests() >= Options_.Silent_After;
  if (Converter)
    Outcome = *Converter;
  else if (Options_.Silent || Fallen_Silent)
    Outcome.Note = Fallen_Silent ? QStringLiteral("fallen silent") : QStringLiteral("silent");
  else if (!Boot_Mode && Port != Options_.Application_Port)
    Outcome.Note = QStringLiteral("the application does not listen on this port");
  else if (Boot_Mode && !Boot_Port(Port))
    Outcome.Note = QStringLiteral("the boot loader does not listen on this port");
  else if (Now_Ms < Ready_At_Ms)
    Outcome.Note = QStringLiteral("still starting");
  else
    Outcome = Boot_Mode ? Loader_Request(Request, Now_Ms) : Application_Request(Request, Now_Ms);
  // The verdict serves as the index, so the enumerators must stay consecutive from 0 and
  // Device_Verdict_Count must match them.
  ++Counts[static_cast<std::size_t>(Outcome.Verdict)];
  // The bytes are copied because the view does not own them. For a tunnelled message this records
  // the unwrapped content, not the datagram as it arrived.
  Last_ = {Now_Ms, Port, Request.toByteArray(), Outcome.Verdict, Outcome.Note};
  if (Options_.Keep_Log)
    Log_.push_back(Last_);

  std::vector<TDevice_Reply> Out;
  if (!Outcome.Reply)
    return Out;
  // Counts replies the device produced, including those lost below, so all the periodic reply
  // faults share one numbering. With loss every 3 and truncation every 2, reply 2 is cut, reply 3
  // is lost, and reply 6 is lost before truncation is considered.
  ++Replies;
  if (Options_.Lose_Reply_Every > 0 && Replies % Options_.Lose_Reply_Every == 0)
    return Out;
  QByteArray Bytes = *Outcome.Reply;
  // Integer division rounds down: the five bytes of "ERROR" become "ER".
  if (Options_.Truncate_Reply_Every > 0 && Replies % Options_.Truncate_Reply_Every == 0)
    Bytes.truncate(Bytes.size() / 2);
  // Boot_Mode is read after the handler has run, so it is the mode that the request left behind.
  const std::uint16_t To_Port = Boot_Mode && Port == Device_Port::Boot_Secondary ? Device_Port::Boot_Secondary : From_Port;
  std::int64_t Delay_Ms = Options_.Reply_Latency_Ms + Outcome.Extra_Delay_Ms;
  if (Options_.Hold_Reply_Every > 0 && Replies % Options_.Hold_Reply_Every == 0)
    Delay_Ms += Options_.Hold_Reply_Ms;
  Out.push_back({Bytes, To_Port, Delay_Ms});
  // The copy is made after truncation and holding, so it carries the same bytes and follows the
  // first by the gap even when that one is late.
  if (Options_.Duplicate_Reply_Every > 0 && Replies % Options_.Duplicate_Reply_Every == 0)
    Out.push_back({Bytes, To_Port, Delay_Ms + TDevice_Options::Duplicate_Gap_Ms});
  return Out;
}

TDevice_Model::TOutcome TDevice_Model::Application_Request(QByteArrayView Request, std::int64_t Now_Ms) {
  // The length is given explicitly because the request contains zero bytes; taken as a C string it
  // would end after 0x02.
  if (Request == QByteArrayView(Enter_Boot_Request, sizeof(Enter_Boot_Request))) {
    Boot_Mode = true;
    // Each entry into the loader starts locked and without a valid sector buffer. Clearing
    // Buffered_Sector is enough to invalidate the old buffer bytes, since sector writes and saves
    // both check it first.
    Unlocked = false;
    Buffered_Sector.reset();
    Ready_At_Ms = Now_Ms + Options_.Boot_Entry_Ms;
    return {TDevice_Verdict::Accepted, QStringLiteral("enters the boot loader"), std::nullopt, 0};
  }
  if (Request == QByteArrayView(Read_Status_Request)) {
    if (!Options_.Answers_Read_Status)
      return {TDevice_Verdict::Accepted, QStringLiteral("status poll left unanswered"), std::nullopt, 0};
    return {TDevice_Verdict::Accepted, QStringLiteral("status"), Options_.Status_Reply, 0};
  }
  if (Request.startsWith(QByteArrayView(Expansion_Prefixes[0])))
    return Expansion_Request(Request);
  // These two must be the whole request, whereas "IOW." is only the start of one. "IOD." sets
  // IO_Disabled and "IOE." clears it; expansion writes depend on that flag.
  if (Request == QByteArrayView(Expansion_Prefixes[1]) || Request == QByteArrayView(Expansion_Prefixes[2])) {
    IO_Disabled = Request == QByteArrayView(Expansion_Prefixes[1]);
    return {TDevice_Verdict::Accepted, QStringLiteral("passed on to the expansion modules"), std::nullopt, 0};
  }
  // The application gives no reply to a request it does not know, while the loader answers a
  // malformed command with the negative reply.
  return {TDevice_Verdict::Rejected, QStringLiteral("not an application request"), std::nullopt, 0};
}

// Tries the unlock word first, then a binary frame by its start byte, and parses as a text command
// whatever is left. In the switch, a break means that the command is known but its length, data or
// memory type does not fit; it leads to the shared rejection at the end.
TDevice_Model::TOutcome TDevice_Model::Loader_Request(QByteArrayView Request, std::int64_t Now_Ms) {
  const QByteArray Negative(Device_Negative_Reply);
  if (Wants_Unlock(Loader) && Request == QByteArrayView(Options_.Unlock_Word)) {
    Unlocked = true;
    const QByteArray Ack(Loader == TDevice_Loader::ESP32 ? Unlock_Acknowledge_ESP32 : Unlock_Acknowledge_Wide);
    return {TDevice_Verdict::Accepted, QStringLiteral("unlocked"), Ack, 0};
  }
  if (!Request.isEmpty() && Request.front() == Binary_Frame_Start)
    return Binary_Request(Request);
  const bool Wide_Form = Reads_Wide_Form(Loader);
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
    // The data must be exactly one zero byte while the length field says 0, so the usual test for
    // a bare command does not fit here.
    if (C.Length != 0 || C.Data_Text != QByteArray(1, After_Identify_Tail))
      break;
    return {TDevice_Verdict::Accepted, QStringLiteral("after identification"), std::nullopt, 0};
  case Run_Application:
    if (!Bare)
      break;
    // The unlock ends with the loader session. No reply is sent, and requests are ignored as still
    // starting until Ready_At_Ms is reached.
    Boot_Mode = false;
    Unlocked = false;
    Ready_At_Ms = Now_Ms + Options_.Application_Start_Ms;
    return {TDevice_Verdict::Accepted, QStringLiteral("starts the application"), std::nullopt, 0};
  case Read_Command:
    // A read names its length but carries no data, and a length of 0 is rejected. Memory types 0
    // and 1 are both accepted and lead to the same flash, as the type is not passed on.
    if (C.Length == 0 || !C.Data_Text.isEmpty() || C.Memory_Type > Highest_Memory_Type)
      break;
    return Read(C.Address, C.Length);
  case Write_Command:
  case Write_Command_Alternate: {
    if (C.Memory_Type > Highest_Memory_Type)
      return {TDevice_Verdict::Rejected, QStringLiteral("no such memory type"), Negative, 0};
    if (Wants_Unlock(Loader) && !Unlocked)
      return {TDevice_Verdict::Rejected, QStringLiteral("write before the unlock"), Negative, 0};
    const bool MK = Loader == TDevice_Loader::MK64 || Loader == TDevice_Loader::MK6X;
    const bool Other = Loader == TDevice_Loader::Other;
    // Only 0x02 is restricted. An MK loader refuses it from 0x78000 upwards, so 0x77FFF still
    // passes this test. The Other loader refuses it from 0x70000 to 0x77FFF and takes it again at
    // 0x78000.
    if (C.Command == Write_Command && ((MK && C.Address >= MK_Alternate_From) ||
                                       (Other && C.Address >= Other_Alternate_From && C.Address < Other_Alternate_To)))
      return {TDevice_Verdict::Rejected, QStringLiteral("this loader wants 0x0B at this address"), Negative, 0};
    // Recognised by command, address and size together: 12 bytes make 24 hexadecimal digits, which
    // leaves no room for a check byte. Any other size at this address is parsed with the check
    // byte required.
    const bool Reset_Record = C.Command == Write_Command && C.Address == Reset_Record_At &&
                              C.Length == Reset_Record_Bytes && C.Data_Text.size() == 2 * C.Length;
    const std::optional<QByteArray> Data = Parse_Write_Data(C, !Reset_Record, Fault);
    if (!Data)
      return {TDevice_Verdict::Rejected, Fault, Negative, 0};
    // Dropping the check byte is allowed only for erasing the record, so any content other than
    // twelve 0xFF bytes is rejected even though it parsed.
    if (Reset_Record && *Data != QByteArray(Reset_Record_Bytes, Erased))
      return {TDevice_Verdict::Rejected, QStringLiteral("a write without check byte"), Negative, 0};
    return Write(C.Command, C.Address, C.Length, *Data);
  }
  case Sector_Copy_Command:
  case Sector_Save_Command:
  case Sector_Write_Command:
    if (Loader == TDevice_Loader::STM32)
      return Sector_Request(C);
    return {TDevice_Verdict::Rejected, QStringLiteral("unknown command"), Negative, 0};
  default:
    return {TDevice_Verdict::Rejected, QStringLiteral("unknown command"), Negative, 0};
  }
  return {TDevice_Verdict::Rejected, QStringLiteral("length or data do not fit the command"), Negative, 0};
}

// The STM32 loader writes flash only through its sector buffer: a whole
// sector is copied in, blocks are written at their offset within it, and
// the buffer is stored back into the sector it came from.
TDevice_Model::TOutcome TDevice_Model::Sector_Request(const TBoot_Request &C) {
  const QByteArray Negative(Device_Negative_Reply);
  // Address has two meanings in this method: a device address for copy and save, but an offset
  // into the buffer for a sector write.
  if (!Unlocked)
    return {TDevice_Verdict::Rejected, QStringLiteral("sector command before the unlock"), Negative, 0};
  const bool Bare = C.Length == 0 && C.Data_Text.isEmpty();
  if (C.Command == Sector_Copy_Command || C.Command == Sector_Save_Command) {
    if (!Bare)
      return {TDevice_Verdict::Rejected, QStringLiteral("length or data do not fit the command"), Negative, 0};
    // The remainder is taken from the full address, not from the offset into the flash. 0x08020000
    // is a sector base because it is a multiple of 0x20000. A last sector that is only partly
    // inside the flash is refused.
    if (C.Address % Flash_Sector_Size != 0 || !In_Flash(C.Address, Flash_Sector_Size))
      return {TDevice_Verdict::Rejected, QStringLiteral("not the base of a flash sector"), Negative, 0};
    if (C.Command == Sector_Copy_Command) {
      Sector_Buffer = Flash_.mid(Flash_Index(C.Address), Flash_Sector_Size);
      Buffered_Sector = C.Address;
      return {TDevice_Verdict::Accepted, QStringLiteral("sector copied"), QByteArray(Sector_Copy_Acknowledge), 0};
    }
    // An empty optional never equals an address, so this also rejects a save before any copy.
    if (Buffered_Sector != C.Address)
      return {TDevice_Verdict::Rejected, QStringLiteral("the buffer holds another sector"), Negative, 0};
    // The buffer keeps its sector: a save sent again after a lost reply
    // stores the same bytes once more.
    Flash_.replace(Flash_Index(C.Address), Flash_Sector_Size, Sector_Buffer);
    // Flash changes only at the save; writes into the buffer are not reported as changes.
    Flash_Changed(Flash_Index(C.Address), Flash_Sector_Size);
    return {TDevice_Verdict::Accepted, QStringLiteral("sector saved"), QByteArray(Sector_Save_Acknowledge),
            Options_.Write_Latency_Ms};
  }
  if (!Buffered_Sector)
    return {TDevice_Verdict::Rejected, QStringLiteral("no sector in the buffer"), Negative, 0};
  // The end may touch the sector size but not pass it: offset 0x1FE00 with 0x200 bytes ends
  // exactly at 0x20000 and is accepted.
  if (C.Length == 0 || C.Address < 0 || C.Address + C.Length > Flash_Sector_Size)
    return {TDevice_Verdict::Rejected, QStringLiteral("outside the sector buffer"), Negative, 0};
  QString Fault;
  const std::optional<QByteArray> Data = Parse_Write_Data(C, true, Fault);
  if (!Data)
    return {TDevice_Verdict::Rejected, Fault, Negative, 0};
  // Writes is shared by text, sector, binary and expansion writes and advances only after the
  // request has passed its checks, so malformed ones do not shift the refusal period. Sector
  // copies and saves are not counted.
  ++Writes;
  if (Options_.Refuse_Write_Every > 0 && Writes % Options_.Refuse_Write_Every == 0)
    return {TDevice_Verdict::Refused, QStringLiteral("write refused"), Negative, 0};
  // The replacement must be exactly C.Length bytes long, or the buffer would change size and the
  // bytes behind it would move.
  Sector_Buffer.replace(static_cast<qsizetype>(C.Address), C.Length, *Data);
  return {TDevice_Verdict::Accepted, QStringLiteral("written into the sector buffer"), QByteArray(Write_Acknowledge),
          Options_.Write_Latency_Ms};
}

// Binary frames reach the same flash as the text commands, whatever
// their memory type.
TDevice_Model::TOutcome TDevice_Model::Binary_Request(QByteArrayView Request) {
  const QByteArray Negative(Device_Negative_Reply);
  const std::optional<TBinary_Frame> Frame = Parse_Binary_Frame(Request);
  if (!Frame)
    return {TDevice_Verdict::Rejected, QStringLiteral("shorter than a frame header"), Negative, 0};
  const auto At = static_cast<std::int64_t>(Frame->Address);
  if (Frame->Length != Binary_Length || (Frame->Type != Binary_Write_Type && Frame->Type != Binary_Read_Type))
    return {TDevice_Verdict::Rejected, QStringLiteral("not a binary frame"), Negative, 0};
  // The bounds are checked before the frame type is acted on, so reads and writes both rely on
  // this one test.
  if (!In_Flash(At, Frame->Length))
    return {TDevice_Verdict::Rejected, QStringLiteral("frame outside the flash"), Negative, 0};
  if (Frame->Type == Binary_Read_Type) {
    if (!Frame->Data.isEmpty())
      return {TDevice_Verdict::Rejected, QStringLiteral("a read frame with data"), Negative, 0};
    // A successful read answers with the acknowledge byte followed by 512 raw bytes, 513 in all,
    // not with hexadecimal text.
    return {TDevice_Verdict::Accepted, QStringLiteral("binary read"),
            QByteArray(1, Binary_Frame_Ack) + Flash_.mid(Flash_Index(At), Frame->Length), 0};
  }
  if (Frame->Data.size() != Frame->Length)
    return {TDevice_Verdict::Rejected, QStringLiteral("frame data does not fit its length"), Negative, 0};
  ++Writes;
  if (Options_.Refuse_Write_Every > 0 && Writes % Options_.Refuse_Write_Every == 0)
    return {TDevice_Verdict::Refused, QStringLiteral("write refused"), Negative, 0};
  Flash_.replace(Flash_Index(At), Frame->Length, Frame->Data.toByteArray());
  Flash_Changed(Flash_Index(At), Frame->Length);
  return {TDevice_Verdict::Accepted, QStringLiteral("binary write"), QByteArray(1, Binary_Frame_Ack),
          Options_.Write_Latency_Ms};
}

TDevice_Model::TOutcome TDevice_Model::Expansion_Request(QByteArrayView Request) {
  const auto Rejected = [](const QString &Why) {
    return TOutcome{TDevice_Verdict::Rejected, Why, std::nullopt, 0};
  };
  // Reads three digits at a fixed offset, "035" giving 35, and returns -1 at the first character
  // that is not a digit. It does no bounds check, so it may be called only after the size test
  // below.
  const auto Decimal = [Request](qsizetype At) -> int {
    int Value = 0;
    for (qsizetype I = 0; I < IOW_Field_Digits; ++I) {
      const char C = Request[At + I];
      if (C < '0' || C > '9')
        return -1;
      Value = Value * Decimal_Base + (C - '0');
    }
    return Value;
  };
  // The size test has to come first, as it keeps the separator lookups inside the request. A text
  // of exactly 16 characters passes here and fails later for lack of payload.
  if (Request.size() < IOW_Payload_At || Request[IOW_Zero_At - 1] != IOW_Separator ||
      Request[IOW_Bytes_At - 1] != IOW_Separator || Request[IOW_Payload_At - 1] != IOW_Separator)
    return Rejected(QStringLiteral("not an IOW text"));
  const int Target = Decimal(IOW_Target_At);
  const int Zero = Decimal(IOW_Zero_At);
  const int Bytes = Decimal(IOW_Bytes_At);
  const QByteArray Payload = QByteArray::fromHex(Request.sliced(IOW_Payload_At).toByteArray());
  const QByteArrayView Payload_Text = Request.sliced(IOW_Payload_At);
  // fromHex skips characters that are not hexadecimal digits, so its result alone proves nothing.
  // Encoding the bytes again and comparing exposes such characters and also lower-case digits.
  // Requiring at least one byte makes Payload[0] valid below.
  if (Target < 0 || Zero != 0 || Bytes < 1 || Payload_Text.size() != 2 * Bytes ||
      Payload.toHex().toUpper() != Payload_Text)
    return Rejected(QStringLiteral("IOW fields do not fit"));
  const auto Command = static_cast<std::uint8_t>(Payload[0]);
  // The broadcast sets one flag for all modules; the target number is not compared with any module
  // and no reply is sent.
  if (Bytes == 1 && (Command == IOW_Boot || Command == IOW_Run)) {
    Expansion_Boot = Command == IOW_Boot;
    return {TDevice_Verdict::Accepted,
            Expansion_Boot ? QStringLiteral("expansion modules to boot") : QStringLiteral("expansion modules run"),
            std::nullopt, 0};
  }
  // The target packs group and module: 35 shifted right by 4 gives group 2, and its low four bits
  // give module 3. The minimum of five bytes covers the address and length bytes read below.
  if ((Target >> IOW_Module_Bits) != IOW_Group || (Command != IOW_Write_Block && Command != IOW_Write_CSS) ||
      Bytes < IOW_Header_Bytes)
    return Rejected(QStringLiteral("not an expansion write"));
  const std::int32_t Module = Target & IOW_Module_Mask;
  const auto Found = Expansion_Flash_.find(Module);
  // An absent module cannot answer, so there is no reply. From here on the addressed module
  // exists, and its errors are answered with the negative reply.
  if (Found == Expansion_Flash_.end())
    return {TDevice_Verdict::Ignored, QStringLiteral("no such expansion module"), std::nullopt, 0};
  const QByteArray Negative(Device_Negative_Reply);
  // Both the boot broadcast and "IOD." must have been received, in either order.
  if (!Expansion_Boot || !IO_Disabled)
    return {TDevice_Verdict::Rejected, QStringLiteral("expansion module not in its boot loader"), Negative, 0};
  std::int64_t Address = 0;
  // Most significant byte first: 00 12 34 becomes 0x1234. The unsigned cast keeps bytes from 0x80
  // upwards from being sign-extended into the address.
  for (int I = 1; I <= IOW_Address_Bytes; ++I)
    Address = (Address << Bits_Per_Byte) | static_cast<std::uint8_t>(Payload[I]);
  const int Length = static_cast<std::uint8_t>(Payload[IOW_Address_Bytes + 1]);
  if (Length + IOW_Header_Bytes != Bytes)
    return {TDevice_Verdict::Rejected, QStringLiteral("IOW length does not fit its data"), Negative, 0};
  QByteArray &Module_Flash = Found->second;
  if (Address + Length > Module_Flash.size())
    return {TDevice_Verdict::Rejected, QStringLiteral("write outside the module's flash"), Negative, 0};
  ++Writes;
  if (Options_.Refuse_Write_Every > 0 && Writes % Options_.Refuse_Write_Every == 0)
    return {TDevice_Verdict::Refused, QStringLiteral("write refused"), Negative, 0};
  // Found->second is changed through the reference. Flash_Changed is not called, because the
  // changed range holds indexes into Flash_ and not into a module's flash.
  Module_Flash.replace(static_cast<qsizetype>(Address), Length, Payload.sliced(IOW_Header_Bytes));
  return {TDevice_Verdict::Accepted, QStringLiteral("written into expansion module %1").arg(Module),
          QByteArray(Write_Acknowledge), Options_.Write_Latency_Ms};
}

QByteArray TDevice_Model::Expansion_Flash(std::int32_t Module) const {
  const auto Found = Expansion_Flash_.find(Module);
  return Found == Expansion_Flash_.end() ? QByteArray() : Found->second;
}

std::optional<TDevice_Model::TOutcome> TDevice_Model::Converter_Request(QByteArrayView Request, QByteArray &Inner) {
  const QByteArray Channel = QByteArray::number(Options_.IO_Link_Channel);
  // The switch digit follows the channel number directly: for channel 1, a command ending in "11"
  // opens it and one ending in "10" closes it.
  const QByteArray Open = QByteArray(Channel_Command) + Channel + '1';
  const QByteArray Close = QByteArray(Channel_Command) + Channel + '0';
  if (Request == QByteArrayView(Open) || Request == QByteArrayView(Close)) {
    Channel_Open = Request == QByteArrayView(Open);
    return TOutcome{TDevice_Verdict::Accepted,
                    Channel_Open ? QStringLiteral("channel opened") : QStringLiteral("channel closed"),
                    QByteArray(Channel_Enabled), 0};
  }
  const QByteArray Prefix = QByteArray(Wrap_Prefix) + Channel;
  // For channel 1 the prefix is 10 characters long, so the tag is at 10, the marker at 12, the
  // count at 14 and the message at 18.
  const qsizetype Count_At = Prefix.size() + Wrap_Tag_Length + Wrap_Marker_Length;
  const qsizetype Message_At = Count_At + Wrap_Count_Digits;
  if (!Request.startsWith(Prefix) || Request.size() < Message_At)
    return TOutcome{TDevice_Verdict::Rejected, QStringLiteral("not for the IO-Link channel"), std::nullopt, 0};
  const QByteArrayView Tag = Request.sliced(Prefix.size(), Wrap_Tag_Length);
  bool Digits = false;
  const QByteArray Count_Text = Request.sliced(Count_At, Wrap_Count_Digits).toByteArray();
  const int Count = Count_Text.toInt(&Digits, 16);
  // The count must equal the bytes that really follow: "000A" needs exactly ten. Comparing with
  // the upper-case form refuses lower-case digits, which toInt would accept.
  if ((Tag != QByteArrayView(Wrap_Tags[0]) && Tag != QByteArrayView(Wrap_Tags[1])) ||
      Request.sliced(Prefix.size() + Wrap_Tag_Length, Wrap_Marker_Length) != QByteArrayView(Wrap_Marker) || !Digits ||
      Count_Text.toUpper() != Count_Text ||
      Count != Request.size() - Message_At)
    return TOutcome{TDevice_Verdict::Rejected, QStringLiteral("malformed WRITE_RAW"), std::nullopt, 0};
  // Tested after the format, so a malformed message is reported as such even while the channel is
  // closed.
  if (!Channel_Open)
    return TOutcome{TDevice_Verdict::Rejected, QStringLiteral("the IO-Link channel is closed"), std::nullopt, 0};
  Inner = Request.sliced(Message_At).toByteArray();
  return std::nullopt;
}

TDevice_Model::TOutcome TDevice_Model::Read(std::int64_t Address, std::uint16_t Length) const {
  if (!In_Flash(Address, Length))
    return {TDevice_Verdict::Rejected, QStringLiteral("read outside the flash"), QByteArray(Device_Negative_Reply), 0};
  QByteArray Bytes = Flash_.mid(Flash_Index(Address), Length);
  if (Options_.Corrupt_Read_Address) {
    // The configured address becomes an index into this read: address 0x1005 in a 16-byte read
    // from 0x1000 alters byte 5, turning 0xFF into 0xFE. Only the copy being returned is altered,
    // never Flash_ itself.
    const auto At = static_cast<qsizetype>(*Options_.Corrupt_Read_Address - Address);
    if (At >= 0 && At < Length)
      Bytes[At] = static_cast<char>(Bytes[At] ^ Corruption);
  }
  return {TDevice_Verdict::Accepted, QStringLiteral("read"), Device_Hex_Text(Bytes), 0};
}

// Command only appears in the note; both write codes store in the same way, and the choice between
// them is checked by Loader_Request beforehand. Data must hold exactly Length bytes so that the
// flash keeps its size.
TDevice_Model::TOutcome TDevice_Model::Write(std::uint8_t Command, std::int64_t Address, std::uint16_t Length,
                                             const QByteArray &Data) {
  if (!In_Flash(Address, Length))
    return {TDevice_Verdict::Rejected, QStringLiteral("write outside the flash"), QByteArray(Device_Negative_Reply), 0};
  ++Writes;
  if (Options_.Refuse_Write_Every > 0 && Writes % Options_.Refuse_Write_Every == 0)
    return {TDevice_Verdict::Refused, QStringLiteral("write refused"), QByteArray(Device_Negative_Reply), 0};
  Flash_.replace(Flash_Index(Address), Length, Data);
  Flash_Changed(Flash_Index(Address), Length);
  return {TDevice_Verdict::Accepted, QStringLiteral("written with 0x%1").arg(Command, 2, 16, QLatin1Char('0')),
          QByteArray(Write_Acknowledge), Options_.Write_Latency_Ms};
}

// Looks at the flash without going through Receive, so nothing is counted or logged and
// Corrupt_Read_Address has no effect. A range that is partly outside gives an empty result, not a
// shortened one.
QByteArray TDevice_Model::Read_Flash(std::int64_t Address, std::int64_t Length) const {
  if (!In_Flash(Address, Length))
    return {};
  return Flash_.mid(Flash_Index(Address), Length);
}

std::vector<TDevice_Log_Entry> TDevice_Model::Log_Of(TDevice_Verdict Verdict) const {
  std::vector<TDevice_Log_Entry> Out;
  std::copy_if(Log_.begin(), Log_.end(), std::back_inserter(Out),
               [Verdict](const TDevice_Log_Entry &Entry) { return Entry.Verdict == Verdict; });
  return Out;
}

// Flash_Index relies on this test, which rules out a negative index. With base 0x08000000 and size
// 0x100000, 16 bytes at 0x080FFFF0 just fit and 17 do not. A length of 0 is accepted, even right
// at the end.
bool TDevice_Model::In_Flash(std::int64_t Address, std::int64_t Length) const {
  return Address >= Options_.Flash_Base && Length >= 0 && Address - Options_.Flash_Base + Length <= Flash_.size();
}

bool TDevice_Model::Boot_Port(std::uint16_t Port) const {
  return std::find(Options_.Boot_Ports.begin(), Options_.Boot_Ports.end(), Port) != Options_.Boot_Ports.end();
}

// Adds up all verdicts, so ignored and rejected requests are included; Receive uses the total for
// Silent_After.
std::int64_t TDevice_Model::Requests() const {
  std::int64_t Total = 0;
  for (const std::int64_t Count : Counts)
    Total += Count;
  return Total;
}

void TDevice_Model::Flash_Changed(qsizetype From, qsizetype Count) {
  // Equal ends mean that nothing is recorded yet. Without this case the minimum with the initial 0
  // would stretch the first range back to the start of the flash.
  if (Changed_From == Changed_To) {
    Changed_From = From;
    Changed_To = From + Count;
    return;
  }
  // One range covers all changes, including untouched bytes between them: [0, 0x200) and [0x1000,
  // 0x1200) become [0, 0x1200).
  Changed_From = std::min(Changed_From, From);
  Changed_To = std::max(Changed_To, From + Count);
}

// Taking the range also clears it, so two independent callers would each miss the changes the
// other one took.
std::pair<qsizetype, qsizetype> TDevice_Model::Take_Changed_Range() {
  const std::pair<qsizetype, qsizetype> Range{Changed_From, Changed_To};
  Changed_From = Changed_To = 0;
  return Range;
}
