// The device's own codec: how the simulated loader reads the updater's
// commands and writes its replies. Every text is spelled out field by field,
// never built with the updater's builders.

#include "device/Device_Codec.h"

#include <gtest/gtest.h>

namespace {

TEST(Device_Codec, Reads_The_Classic_Header) {
  QString Fault;
  const std::optional<TBoot_Request> R = Parse_Boot_Request(
      "01"      // memory type 1
      "078100"  // address 0x078100
      "0B"      // command 0x0B: write
      "000C"    // 12 data bytes
      "0080000034920000EFCDAB00"  // the data
      "AF",     // their check byte
      false, Fault);
  ASSERT_TRUE(R.has_value()) << Fault.toStdString();
  EXPECT_EQ(R->Memory_Type, 1);
  EXPECT_EQ(R->Address, 0x78100);
  EXPECT_EQ(R->Command, 0x0B);
  EXPECT_EQ(R->Length, 12);
  EXPECT_EQ(R->Data_Text, QByteArray("0080000034920000EFCDAB00AF"));
  const std::optional<QByteArray> Data = Parse_Write_Data(*R, true, Fault);
  ASSERT_TRUE(Data.has_value()) << Fault.toStdString();
  EXPECT_EQ(*Data, QByteArray::fromHex("0080000034920000EFCDAB00"));
}

TEST(Device_Codec, Reads_The_Wide_Header) {
  QString Fault;
  const std::optional<TBoot_Request> R = Parse_Boot_Request(
      "08020000"  // address 0x08020000, all eight digits
      "03"        // command 0x03: read
      "0080",     // 128 bytes
      true, Fault);
  ASSERT_TRUE(R.has_value()) << Fault.toStdString();
  EXPECT_EQ(R->Memory_Type, 0) << "the wide form has no memory type";
  EXPECT_EQ(R->Address, 0x08020000);
  EXPECT_EQ(R->Command, 0x03);
  EXPECT_EQ(R->Length, 128);
  EXPECT_TRUE(R->Data_Text.isEmpty());
  // The same text read in the classic form is memory type 0x08 at 0x020000.
  const std::optional<TBoot_Request> Classic = Parse_Boot_Request("08020000030080", false, Fault);
  ASSERT_TRUE(Classic.has_value());
  EXPECT_EQ(Classic->Memory_Type, 8);
  EXPECT_EQ(Classic->Address, 0x020000);
}

TEST(Device_Codec, Refuses_Headers_A_Loader_Cannot_Read) {
  const struct {
    const char *Name;
    QByteArray Text;
  } Cases[] = {
      {"13 characters", "0000800002010"},
      {"lower-case address", "0000a00002" "0001"},
      {"lower-case command", "000080000b" "0001"},
      {"blank in the length", "0000800002" "00 1"},
      {"sign in the memory type", "+0008000020001"},
  };
  for (const auto &C : Cases) {
    QString Fault;
    EXPECT_FALSE(Parse_Boot_Request(C.Text, false, Fault).has_value()) << C.Name;
    EXPECT_FALSE(Fault.isEmpty()) << C.Name;
  }
}

TEST(Device_Codec, Write_Data_And_Its_Check_Byte) {
  QString Fault;
  const auto Request = [](QByteArray Data_Text, std::uint16_t Length) {
    TBoot_Request R;
    R.Command = 0x02;
    R.Length = Length;
    R.Data_Text = std::move(Data_Text);
    return R;
  };
  // 16 (0x10) and 200 (0xC8): check byte 0x10 ^ 0xC8 = 0xD8.
  EXPECT_EQ(Parse_Write_Data(Request("10" "C8" "D8", 2), true, Fault), QByteArray("\x10\xC8", 2));
  EXPECT_FALSE(Parse_Write_Data(Request("10" "C8" "D9", 2), true, Fault).has_value()) << "wrong check byte";
  EXPECT_FALSE(Parse_Write_Data(Request("10" "C8", 2), true, Fault).has_value()) << "no check byte";
  EXPECT_FALSE(Parse_Write_Data(Request("10" "c8" "d8", 2), true, Fault).has_value()) << "lower case";
  EXPECT_FALSE(Parse_Write_Data(Request("10" "C8" "D8" "00", 2), true, Fault).has_value()) << "one byte too many";
  // The reset record: twelve 0xFF and no check byte.
  EXPECT_EQ(Parse_Write_Data(Request(QByteArray(24, 'F'), 12), false, Fault), QByteArray(12, '\xFF'));
}

TEST(Device_Codec, Check_Byte_Is_The_Exclusive_Or) {
  EXPECT_EQ(Device_Check_Byte(QByteArray(256, '\xFF')), 0x00) << "an even count of one byte cancels";
  EXPECT_EQ(Device_Check_Byte(QByteArray(255, '\x01')), 0x01);
  EXPECT_EQ(Device_Check_Byte(QByteArray::fromHex("0080000034920000EFCDAB00")), 0xAF);
  EXPECT_EQ(Device_Check_Byte({}), 0x00);
}

TEST(Device_Codec, Read_Replies_Are_Upper_Case_Hex) {
  EXPECT_EQ(Device_Hex_Text(QByteArray::fromHex("000001E0ABff09")), QByteArray("000001E0ABFF09"));
  EXPECT_TRUE(Device_Hex_Text({}).isEmpty());
}

TEST(Device_Codec, Identification_Puts_Name_And_Version_Where_They_Belong) {
  const struct {
    QByteArray Name;
    int Version;
    TDevice_Loader Loader;
    QByteArray Text;
  } Cases[] = {
      // "BOOT_" name, '.' up to character 27, two version digits, '.' to 32.
      {"MK64", 5, TDevice_Loader::MK64, "BOOT_" "MK64" ".................." "05" "..."},
      // An MK6X has its version at characters 20-21.
      {"MK6X", 12, TDevice_Loader::MK6X, "BOOT_" "MK6X" "..........." "12" ".........."},
      // The families carry no version.
      {"ESP32", 3, TDevice_Loader::ESP32, "BOOT_" "ESP32" "......................"},
      {"STM32", 0, TDevice_Loader::STM32, "BOOT_" "STM32" "......................"},
      {"IMXRT", 0, TDevice_Loader::IMXRT, "BOOT_" "IMXRT" "......................"},
      {"QX-7", 9, TDevice_Loader::Other, "BOOT_" "QX-7" "......................."},
  };
  for (const auto &C : Cases) {
    EXPECT_EQ(Loader_Of_Name(C.Name), C.Loader) << C.Name.toStdString();
    EXPECT_EQ(Identification_Text(C.Name, C.Version), C.Text) << C.Name.toStdString();
    EXPECT_EQ(Identification_Text(C.Name, C.Version).size(), 32);
  }
  EXPECT_TRUE(Wants_Unlock(TDevice_Loader::ESP32));
  EXPECT_FALSE(Reads_Wide_Form(TDevice_Loader::ESP32));
  EXPECT_TRUE(Reads_Wide_Form(TDevice_Loader::IMXRT));
  EXPECT_FALSE(Wants_Unlock(TDevice_Loader::MK64));
  EXPECT_FALSE(Wants_Unlock(TDevice_Loader::Other));
}

TEST(Device_Codec, Binary_Frame_Fields) {
  const QByteArray Frame = QByteArray::fromHex(
      "14"                // start
      "01"                // memory type 2, less one
      "0000000008020000"  // address 0x08020000, big-endian
      "02"                // write
      "0200"              // 512 bytes, big-endian
      ) + QByteArray(512, '\x5A');
  const std::optional<TBinary_Frame> F = Parse_Binary_Frame(Frame);
  ASSERT_TRUE(F.has_value());
  EXPECT_EQ(F->Memory_Type_Less_One, 1);
  EXPECT_EQ(F->Address, 0x08020000u);
  EXPECT_EQ(F->Type, 2);
  EXPECT_EQ(F->Length, 512);
  EXPECT_EQ(F->Data.size(), 512);
  EXPECT_FALSE(Parse_Binary_Frame(Frame.first(12)).has_value()) << "shorter than the header";
  EXPECT_FALSE(Parse_Binary_Frame(QByteArray(1, '\x15') + Frame.sliced(1)).has_value()) << "no 0x14";
  // A read frame ends with its length.
  const std::optional<TBinary_Frame> Read = Parse_Binary_Frame(Frame.first(10) + QByteArray::fromHex("030200"));
  ASSERT_TRUE(Read.has_value());
  EXPECT_EQ(Read->Type, 3);
  EXPECT_TRUE(Read->Data.isEmpty());
}

}  // namespace
