/*
 * Packs one block read or write into a binary frame: a 13-byte header and, for writes, data padded
 * to the stated length.
 */
#include "updater/protocol/Binary_Frames.h"

#include <QtEndian>

#include <algorithm>
#include <array>

namespace {
// The field's width follows from T, so callers must pass the exact type: a 64-bit address fills 8
// bytes, a 16-bit length 2.
template <typename T> void Append_Big_Endian(QByteArray &Frame, T Value) {
  std::array<char, sizeof(T)> Bytes{};
  qToBigEndian(Value, Bytes.data());
  Frame.append(Bytes.data(), Bytes.size());
}
}  // namespace

QByteArray Build_Binary_Frame(std::uint8_t Memory_Type, TFrame_Type Frame_Type, std::uint16_t Length,
                              std::int64_t Address, QByteArrayView Data) {
  const bool Write = Frame_Type == TFrame_Type::Write;
  QByteArray Frame;
  Frame.reserve(Binary_Frame_Header_Length + (Write ? Length : 0));
  Frame.append(static_cast<char>(Binary_Frame_Start));
  // The frame counts memory types from the first binary one.
  Frame.append(static_cast<char>(static_cast<std::uint8_t>(Memory_Type - 1)));
  Append_Big_Endian(Frame, static_cast<std::uint64_t>(Address));
  Frame.append(static_cast<char>(Frame_Type));
  Append_Big_Endian(Frame, Length);
  if (Write) {
    const QByteArrayView Used = Data.first(std::min<qsizetype>(Data.size(), Length));
    Frame.append(Used);
    // 500 data bytes with a Length of 512 get 12 zeros here; full data gets none.
    Frame.append(Length - Used.size(), '\0');
  }
  return Frame;
}
