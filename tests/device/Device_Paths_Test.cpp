// The simulated device's STM32 sector buffer, binary frames, expansion
// modules and IO-Link tunnel: what each carries out, and what a strict
// device refuses.

#include "device/Device_Model.h"

#include <gtest/gtest.h>

namespace {

// Exercises the device's less common command paths, with Reply_To sending a request and reducing
// the answer to one byte array. Wide builds the STM32 text commands and Frame the binary ones,
// while the expansion and IO-Link requests are spelled out as text for the application port. The
// paths keep state in the model: an unlock, a copied sector, modules in their boot loader or an
// open channel must come before the requests that need them. The refusals show which of these
// steps or fields was wrong.
constexpr std::uint16_t App = 10000;
constexpr std::uint16_t Boot = 2008;
constexpr std::uint16_t Requester = 50000;

QByteArray Hex(std::uint64_t Value, int Digits) {
  return QByteArray::number(static_cast<qulonglong>(Value), 16).toUpper().rightJustified(Digits, '0');
}

// A wide command with data and its check byte, or a bare one.
QByteArray Wide(std::int64_t Address, int Command, const QByteArray &Data = {}) {
  std::uint8_t Check = 0;
  for (const char B : Data)
    Check ^= static_cast<std::uint8_t>(B);
  // Address, command and length take 8 + 2 + 4 = 14 characters. Without data the check byte is
  // left out too, so a bare command is the header alone.
  return Hex(static_cast<std::uint64_t>(Address), 8) + Hex(Command, 2) + Hex(Data.size(), 4) +
         (Data.isEmpty() ? QByteArray() : Data.toHex().toUpper() + Hex(Check, 2));
}

QByteArray Reply_To(TDevice_Model &D, const QByteArray &Request, std::uint16_t Port = Boot) {
  const std::vector<TDevice_Reply> Replies = D.Receive(Request, Port, Requester, 0);
  return Replies.size() == 1 ? Replies[0].Bytes : QByteArray("<none>");
}

TDevice_Model Unlocked_STM32() {
  TDevice_Options Options;
  Options.Starts_In_Boot_Loader = true;
  Options.Loader_Name = "STM32";
  // Flash addresses count from this base: 0x08020000 is offset 0x20000 in the image.
  Options.Flash_Base = 0x08000000;
  TDevice_Model D(Options);
  // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be used in
  // a function that returns a model.
  EXPECT_EQ(Reply_To(D, Options.Unlock_Word), "PROGRAMMAZIONE O.K.");
  return D;
}

TEST(Device_Paths, Sector_Buffer_Reaches_Flash_Only_When_Saved) {
  TDevice_Model D = Unlocked_STM32();
  EXPECT_EQ(Reply_To(D, Wide(0x08020000, 0x05)), "SETTORE COPIATO");
  // Command 0x07 takes an offset into the buffer, not a flash address. Offset 0x100 in the sector
  // copied from 0x08020000 ends up at 0x08020100 once 0x06 saves it, and until then the flash
  // still reads erased.
  EXPECT_EQ(Reply_To(D, Wide(0x100, 0x07, "\x11\x22")), "O.K.");
  EXPECT_EQ(D.Read_Flash(0x08020100, 2), QByteArray("\xFF\xFF"));
  EXPECT_EQ(Reply_To(D, Wide(0x08020000, 0x06)), "SETTORE SALVATO");
  EXPECT_EQ(D.Read_Flash(0x08020100, 2), QByteArray("\x11\x22"));
  EXPECT_EQ(D.Read_Flash(0x08020000, 1), QByteArray("\xFF"));
}

TEST(Device_Paths, Sector_Buffer_Refusals) {
  struct Case {
    const char *Name;
    std::vector<QByteArray> Before;
    QByteArray Request;
  };
  // At 0x1FFFF the second of two bytes would land at 0x20000, the distance between the two sector
  // bases used here. The check byte sits at position 16, after 14 header characters and 2 data
  // digits; for the lone 0x11 it is 11, so 00 is wrong.
  const Case Cases[] = {
      {"block before a copy", {}, Wide(0x100, 0x07, "\x11")},
      {"copy not at a sector base", {}, Wide(0x08020100, 0x05)},
      {"save of another sector", {Wide(0x08020000, 0x05)}, Wide(0x08040000, 0x06)},
      {"block past the buffer", {Wide(0x08020000, 0x05)}, Wide(0x1FFFF, 0x07, "\x11\x22")},
      {"block with a wrong check byte", {Wide(0x08020000, 0x05)}, Wide(0x100, 0x07, "\x11").replace(16, 2, "00")},
      {"copy outside the flash", {}, Wide(0x09000000, 0x05)},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    TDevice_Model D = Unlocked_STM32();
    for (const QByteArray &R : C.Before)
      Reply_To(D, R);
    EXPECT_EQ(Reply_To(D, C.Request), "ERROR");
    EXPECT_EQ(D.Log().back().Verdict, TDevice_Verdict::Rejected);
  }
  TDevice_Options Locked;
  Locked.Starts_In_Boot_Loader = true;
  Locked.Loader_Name = "STM32";
  Locked.Flash_Base = 0x08000000;
  TDevice_Model D(Locked);
  EXPECT_EQ(Reply_To(D, Wide(0x08020000, 0x05)), "ERROR") << "no sector command before the unlock";
  TDevice_Options ESP32 = Locked;
  ESP32.Loader_Name = "ESP32";
  TDevice_Model E(ESP32);
  // Unlocked first, so that the refusal below cannot come from a missing unlock.
  EXPECT_EQ(Reply_To(E, ESP32.Unlock_Word), "O.K.");
  EXPECT_EQ(Reply_To(E, "00020000050000"), "ERROR") << "only the STM32 loader has a sector buffer";
}

QByteArray Frame(int Type, std::int64_t Address, const QByteArray &Data = {}) {
  QByteArray F(13, '\0');
  F[0] = 0x14;
  F[1] = 1;
  // Big-endian: the first step takes the top eight bits. For 0x20000 the value 0x02 lands in F[7],
  // at I = 5 with a shift of 16.
  for (int I = 0; I < 8; ++I)
    F[2 + I] = static_cast<char>(static_cast<std::uint64_t>(Address) >> (8 * (7 - I)));
  F[10] = static_cast<char>(Type);
  // The length is fixed at 0x0200 = 512, whatever Data holds, which lets a test send a frame whose
  // data does not match it.
  F[11] = 0x02;
  F[12] = 0x00;
  return F + Data;
}

TEST(Device_Paths, Binary_Frames) {
  TDevice_Options Options;
  Options.Starts_In_Boot_Loader = true;
  TDevice_Model D(Options);
  const QByteArray Data(512, '\x5A');
  EXPECT_EQ(Reply_To(D, Frame(2, 0x20000, Data)), QByteArray(1, 0x20));
  // Success is the byte 0x20, and a read puts its 512 raw bytes behind it. Refusals come back as
  // the text ERROR.
  EXPECT_EQ(Reply_To(D, Frame(3, 0x20000)), QByteArray(1, 0x20) + Data);
  EXPECT_EQ(Reply_To(D, Frame(2, 0x20000, Data.left(511))), "ERROR") << "short data";
  EXPECT_EQ(Reply_To(D, Frame(3, 0x20000, "x")), "ERROR") << "a read with data";
  EXPECT_EQ(Reply_To(D, Frame(2, 0xFFF00, Data)), "ERROR") << "outside the flash";
  QByteArray Wrong_Length = Frame(3, 0x20000);
  // Turns the length into 0x0100 = 256, which is refused even though the read itself is otherwise
  // well formed.
  Wrong_Length[11] = 0x01;
  EXPECT_EQ(Reply_To(D, Wrong_Length), "ERROR");
}

TEST(Device_Paths, Expansion_Modules_Take_Blocks_Only_In_Their_Boot_Loader) {
  TDevice_Options Options;
  Options.Expansion_Modules = {3};
  TDevice_Model D(Options);
  // The count 007 covers the seven bytes written as 14 digits after the last dot. Among them, 02
  // is the length of the data 01 02, which lands at 0x9000.
  const QByteArray Block = "IOW.035.000.007.57009000020102";
  EXPECT_EQ(Reply_To(D, Block, App), "ERROR") << "modules still running";
  EXPECT_EQ(Reply_To(D, "IOW.047.000.001.42", App), "<none>");
  EXPECT_EQ(Reply_To(D, Block, App), "ERROR") << "the converter's IO still runs";
  // Both commands are needed and neither is answered, so the block is sent again after each to see
  // what has changed.
  EXPECT_EQ(Reply_To(D, "IOD.", App), "<none>");
  EXPECT_EQ(Reply_To(D, Block, App), "O.K.");
  EXPECT_EQ(D.Expansion_Flash(3).mid(0x9000, 3), QByteArray("\x01\x02\xFF"));
  EXPECT_EQ(Reply_To(D, "IOW.036.000.007.57009000020102", App), "<none>") << "no module 6";
  EXPECT_EQ(Reply_To(D, "IOW.035.000.008.57009000020102", App), "<none>") << "byte count off";
  EXPECT_EQ(D.Log().back().Verdict, TDevice_Verdict::Rejected);
  // A wrong inner length, 03 with two data bytes, is answered with ERROR, whereas the wrong outer
  // count above gets no reply at all.
  EXPECT_EQ(Reply_To(D, "IOW.035.000.007.57009000030102", App), "ERROR") << "length off";
}

TEST(Device_Paths, IO_Link_Tunnel) {
  TDevice_Options Options;
  Options.IO_Link_Channel = 3;
  TDevice_Model D(Options);
  EXPECT_EQ(Reply_To(D, "WRITE_RAW3C101000AREADSTATUS", App), "<none>") << "channel closed";
  // The last digit opens the channel with 1 and closes it with 0; both are answered ENABLED, so
  // the reply does not tell which happened.
  EXPECT_EQ(Reply_To(D, "ENABLE_PROGRAMMING_CHANNEL31", App), "ENABLED");
  // 000A is the length of READSTATUS, ten characters, so 000B below no longer fits. The answer
  // comes back bare, without a tunnel header.
  EXPECT_EQ(Reply_To(D, "WRITE_RAW3C101000AREADSTATUS", App), "RUN");
  EXPECT_EQ(Reply_To(D, "READSTATUS", App), "<none>") << "the device is behind the channel";
  EXPECT_EQ(Reply_To(D, "WRITE_RAW3C101000BREADSTATUS", App), "<none>") << "count off";
  EXPECT_EQ(Reply_To(D, "WRITE_RAW4C101000AREADSTATUS", App), "<none>") << "another channel";
  EXPECT_EQ(Reply_To(D, "ENABLE_PROGRAMMING_CHANNEL30", App), "ENABLED");
  EXPECT_EQ(Reply_To(D, "WRITE_RAW3C101000AREADSTATUS", App), "<none>");
}

}  // namespace
