#include "updater/protocol/IO_Link.h"

#include "updater/protocol/Number_Forms.h"

namespace {
constexpr char Write_Raw[] = "WRITE_RAW";
constexpr char Tag_C0[] = "C0";
constexpr char Tag_C1[] = "C1";
constexpr char Raw_Mode[] = "01";
constexpr int Count_Digits = 4;
constexpr char Enable_Channel[] = "ENABLE_PROGRAMMING_CHANNEL";
constexpr char Channel_Open = '1';
constexpr char Channel_Closed = '0';

// Any channel number is written as its plain decimal text; only 1 to 8 are
// ever opened, but the job may ask to wrap for another.
QByteArray Channel_Text(std::int32_t Channel) { return QByteArray::number(Channel); }

QByteArray Wrap(std::int32_t Channel, const char *Tag, QByteArrayView Payload) {
  QByteArray Out = Write_Raw;
  Out += Channel_Text(Channel);
  Out += Tag;
  Out += Raw_Mode;
  Out += Hex_N(static_cast<std::uint64_t>(Payload.size()), Count_Digits);
  Out += Payload;
  return Out;
}
}  // namespace

QByteArray Wrap_IO_Link_Bytes(std::int32_t Channel, TIO_Link_Tag Tag, QByteArrayView Request) {
  return Wrap(Channel, Tag == TIO_Link_Tag::C1 ? Tag_C1 : Tag_C0, Request);
}

QByteArray Wrap_IO_Link_Text(std::int32_t Channel, QByteArrayView Text) { return Wrap(Channel, Tag_C0, Text); }

QByteArray Build_Programming_Channel(std::int32_t Channel, bool Open) {
  QByteArray Out = Enable_Channel;
  Out += Channel_Text(Channel);
  Out += Open ? Channel_Open : Channel_Closed;
  return Out;
}
