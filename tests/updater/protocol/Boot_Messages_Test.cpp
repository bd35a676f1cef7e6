#include "updater/protocol/Boot_Messages.h"
#include "updater/protocol/Data_Text.h"

#include "Protocol_Test_Support.h"

#include <gtest/gtest.h>

namespace {

// The forms the identification can leave behind.
const TBoot_Form Not_Identified{};
const TBoot_Form MK{TLoader_Family::None, true, false};     // "MK64" or "MK6X"
const TBoot_Form Other{TLoader_Family::None, false, true};  // any unnamed loader
const TBoot_Form ESP32{TLoader_Family::ESP32, false, false};
const TBoot_Form STM32{TLoader_Family::STM32, false, false};
const TBoot_Form IMXRT{TLoader_Family::IMXRT, false, false};

constexpr std::size_t Header_Command_At = 8;  // both forms: after 8 digits

QByteArray Command_Field(const QByteArray &Text) { return Text.mid(Header_Command_At, 2); }

TEST(Build_Boot_Command, Protection_Reads_In_Both_Forms) {
  struct Case {
    const char *Name;
    TBoot_Form Form;
    std::int64_t Address;
    const char *Expected;
  };
  const Case Cases[] = {
      {"classic", MK, 0x78000, "00078000030080"},
      {"STM32", STM32, 0x08020000, "08020000030080"},
      {"IMXRT", IMXRT, 0x70030800, "70030800030080"},
      {"ESP32 is classic", ESP32, 0x7800, "00007800030080"},
      // The classic form keeps 24 address bits: the top byte goes without notice.
      {"classic cut of an STM32 address", Not_Identified, 0x08020000, "00020000030080"},
      {"classic cut of an IMXRT address", Not_Identified, 0x70030800, "00030800030080"},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(Build_Protection_Read(C.Form, C.Address), QByteArray(C.Expected)) << C.Name;
}

TEST(Build_Boot_Command, Classic_Header_Field_By_Field) {
  const QByteArray Text = Build_Boot_Command(Not_Identified, 0x01, Boot_Command::Read, {}, 256, 0x68000);
  EXPECT_EQ(Text, QByteArray("01"        // memory type
                             "068000"    // address, 24 bits
                             "03"        // read
                             "0100"));   // 256 bytes
}

TEST(Build_Boot_Command, Wide_Header_Has_No_Memory_Type) {
  const QByteArray Text = Build_Boot_Command(STM32, 0x01, Boot_Command::Read, {}, 512, 0x08020200);
  EXPECT_EQ(Text, QByteArray("08020200"   // address, 32 bits
                             "03"         // read
                             "0200"));    // 512 bytes
}

// The engine's request buffer, kept from request to request: a read after a
// block write holds the read's text alone, also while the trace still holds
// the write.
TEST(Build_Boot_Command, Written_Into_A_Kept_Buffer_Is_The_Same_Text) {
  const QByteArray Data = Checked_Hex_Bytes(Filled(256, 0xA5));
  QByteArray Kept;
  Write_Boot_Command(Kept, Not_Identified, 0x00, Boot_Command::Write_Block, Data, 256, 0x8000);
  EXPECT_EQ(Kept, Build_Boot_Command(Not_Identified, 0x00, Boot_Command::Write_Block, Data, 256, 0x8000));
  const QByteArray Traced = Kept;
  Write_Boot_Command(Kept, STM32, 0x01, Boot_Command::Read, {}, 512, 0x08020200);
  EXPECT_EQ(Kept, QByteArray("08020200" "03" "0200"));
  EXPECT_EQ(Traced, Build_Boot_Command(Not_Identified, 0x00, Boot_Command::Write_Block, Data, 256, 0x8000));
}

TEST(Build_Boot_Command, Write_Of_A_Block_Carries_Its_Data_And_Check_Byte) {
  QByteArray Block;
  for (int I = 0; I < 256; ++I)
    Block.append(static_cast<char>(I));
  const QByteArray Data_Str = Checked_Hex_Bytes(Block);
  const QByteArray Text = Build_Boot_Command(MK, 0, Boot_Command::Write_Block, Data_Str, 256, 0x8000);

  ASSERT_EQ(Text.size(), 14 + 512 + 2);
  EXPECT_EQ(Text.first(14), QByteArray("00008000020100"));
  EXPECT_EQ(Text.sliced(14, 6), QByteArray("000102"));
  EXPECT_EQ(Text.sliced(14 + 510, 2), QByteArray("FF"));
  EXPECT_EQ(Text.last(2), QByteArray("00"));  // 0 ^ 1 ^ ... ^ 255
}

TEST(Build_Boot_Command, Wide_Address_Beyond_32_Bits_Is_Written_In_Full) {
  EXPECT_EQ(Build_Boot_Command(STM32, 0, Boot_Command::Read, {}, 0, 0x100000000), QByteArray("100000000" "03" "0000"));
  // Nonsense addresses still give a text, never a crash.
  EXPECT_EQ(Build_Boot_Command(IMXRT, 0, Boot_Command::Read, {}, 0, -1), QByteArray("FFFFFFFFFFFFFFFF" "03" "0000"));
  EXPECT_EQ(Build_Boot_Command(Not_Identified, 0, Boot_Command::Read, {}, 0, -1), QByteArray("00FFFFFF" "03" "0000"));
}

// 0x02 becomes 0x0B in one part of the flash, which part depending on the loader.
TEST(Write_Command_Rule, Depends_On_The_Loader_And_The_Full_Address) {
  struct Case {
    const char *Name;
    TBoot_Form Form;
    std::int64_t Address;
    const char *Command;
  };
  const Case Cases[] = {
      {"MK below the limit", MK, 0x77F00, "02"},
      {"MK at the limit", MK, 0x78000, "0B"},
      {"MK above the limit", MK, 0x7FF00, "0B"},
      {"MK firmware start", MK, 0x8000, "02"},
      {"MK configuration", MK, 0x68000, "02"},
      {"other below the window", Other, 0x6FF00, "02"},
      {"other window start", Other, 0x70000, "0B"},
      {"other window", Other, 0x77F00, "0B"},
      {"other window end", Other, 0x78000, "02"},
      // The rule sees the full address: in the classic text it reads 077F00,
      // but the block lies far above the window.
      {"other, above 24 bits", Other, 0x1077F00, "02"},
      {"MK, above 24 bits", MK, 0x1000000, "0B"},
      {"ESP32 below", ESP32, 0x77F00, "02"},
      {"ESP32 at", ESP32, 0x78000, "02"},
      {"STM32 below", STM32, 0x77F00, "02"},
      {"STM32 at", STM32, 0x78000, "02"},
      {"IMXRT below", IMXRT, 0x77F00, "02"},
      {"IMXRT at", IMXRT, 0x78000, "02"},
      // The families never take 0x0B, whatever else the engine's flags say.
      {"ESP32, stale other flag", TBoot_Form{TLoader_Family::ESP32, false, true}, 0x77F00, "02"},
      {"STM32, stale MK flag", TBoot_Form{TLoader_Family::STM32, true, false}, 0x78000, "02"},
      {"not identified", Not_Identified, 0x78000, "02"},
      {"reset record, MK", MK, 0x7A00, "02"},
      {"reset record, other", Other, 0x7A00, "02"},
  };
  for (const Case &C : Cases) {
    const QByteArray Text = Build_Boot_Command(C.Form, 0, Boot_Command::Write_Block, "00", 1, C.Address);
    EXPECT_EQ(Command_Field(Text), QByteArray(C.Command)) << C.Name << ": " << Text.toStdString();
  }
}

TEST(Write_Command_Rule, Changes_No_Other_Command) {
  for (const TBoot_Form &Form : {MK, Other}) {
    for (const std::uint8_t Command : {Boot_Command::Read, Boot_Command::Sector_Write,
                                       Boot_Command::Write_Block_Alternate, Boot_Command::Identify}) {
      for (const std::int64_t Address : {0x70000, 0x77F00, 0x78000, 0x78100})
        EXPECT_EQ(Write_Command_For(Form, Command, Address), Command)
            << int(Command) << " at " << Address;
    }
  }
}

TEST(Sector_Commands, Address_The_Sector_Or_The_Offset_Within_It) {
  EXPECT_EQ(Sector_Base(0x0803FFFF), 0x08020000);
  EXPECT_EQ(Sector_Base(0x08040000), 0x08040000);
  EXPECT_EQ(Sector_Offset(0x0803FE00), 0x1FE00);

  EXPECT_EQ(Build_Sector_Copy(STM32, 0x08025000), QByteArray("08020000" "05" "0000"));
  EXPECT_EQ(Build_Sector_Save(STM32, 0x0803FE00), QByteArray("08020000" "06" "0000"));
  EXPECT_EQ(Build_Sector_Write(STM32, 0, "AB" "AB", 1, 0x08025000),
            QByteArray("00005000"  // offset in the sector
                       "07"        // write into the sector buffer
                       "0001"      // one data byte
                       "ABAB"));   // data and check byte
}

}  // namespace
