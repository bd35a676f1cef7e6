// Jobs that write at the protection address run as the job says: the
// start is not refused, the blocks go out with the command the identified
// loader wants there, and the device ends holding the image.

#include "Engine_Test_Support.h"

#include "updater/job/Flash_Ranges.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

constexpr qsizetype Block = 256;

// From 0x6FF00 up to 0x78100: the last block below the other loaders'
// 0x0B window, the window 0x70000..0x77FFF, and the first block of the
// MK loaders' 0x0B area from 0x78000. The job's protection address 0x78000
// lies inside.
constexpr std::int64_t Across_Start = 0x6FF00;
constexpr qsizetype Across_Size = 0x78100 - Across_Start;

TEST(Protection_Area_Writes, Each_Loader_Gets_Its_Write_Command_On_Both_Sides_Of_Its_Limits) {
  struct TCase {
    QByteArray Loader;
    // Blocks from Alternate_From up to Alternate_To go out as 0x0B, the
    // others as 0x02.
    std::int64_t Alternate_From;
    std::int64_t Alternate_To;
  };
  const TCase Cases[] = {
      {"MK64", 0x78000, 0x78100},
      {"MK6X", 0x78000, 0x78100},
      {"QX-7", 0x70000, 0x78000},  // a loader of any other kind
  };
  for (const TCase &C : Cases) {
    SCOPED_TRACE(C.Loader.toStdString());
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QByteArray Image = Random_Image(Across_Size, 78000);
    ASSERT_TRUE(Write_File(Dir.filePath("QF-5120.sim"), Image));
    TJob Job = Configurator_Job(Dir.filePath("QF-5120.sim"), {}, true, false);
    Job.Operation_List[0].StartAddress_Bank = Across_Start;
    Job.Operation_List[0].Write_CSS = false;
    EXPECT_FALSE(Start_Refusal(Job));
    ASSERT_EQ(Start_Warnings(Job).size(), 1u);
    EXPECT_TRUE(Start_Warnings(Job)[0].contains("covers the protection address 0x78000"))
        << Start_Warnings(Job)[0].toStdString();

    TDevice_Options Options;
    Options.Loader_Name = C.Loader;
    TEngine_Harness H(Job, Options);
    ASSERT_TRUE(H.Run());
    EXPECT_EQ(H.Reports.back().Status_Firmware, Bank_Code::OK);
    EXPECT_EQ(H.Device.Read_Flash(Across_Start, Image.size()), Image);

    const std::vector<TSent_Request> Writes = Sent_Where(H, Is_Block_Write);
    ASSERT_EQ(Writes.size(), static_cast<std::size_t>(Across_Size / Block));
    for (const TSent_Request &W : Writes) {
      const std::int64_t Address = Address_Of(W.Bytes);
      const int Expected = Address >= C.Alternate_From && Address < C.Alternate_To ? 0x0B : 0x02;
      EXPECT_EQ(Command_Of(W.Bytes), Expected) << "block at 0x" << std::hex << Address;
    }
  }
}

// An STM32 firmware begins at its loader's protection address.
TEST(Protection_Area_Writes, An_STM32_Image_At_Its_Protection_Address_Runs) {
  constexpr std::int64_t STM32_Flash_Base = 0x08000000;
  constexpr std::int32_t STM32_Protection_Address = 0x08020000;
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QByteArray Image = Random_Image(3000, 8020);
  ASSERT_TRUE(Write_File(Dir.filePath("QF-5120.sim"), Image));
  TJob Job = Configurator_Job(Dir.filePath("QF-5120.sim"), {}, true, false);
  TOperation Firmware = Job.Operation_List.front();
  Firmware.StartAddress_Bank = STM32_Protection_Address;
  Firmware.Address_CSS = 0x08010100;
  Job.Job_Settings.STM32_Present = true;
  Job.Job_Settings.Address_Protection_STM32 = STM32_Protection_Address;
  Job.Operation_List_STM32 = {Firmware};
  EXPECT_FALSE(Start_Refusal(Job));
  EXPECT_EQ(Start_Warnings(Job),
            QStringList{"STM32 section: the image of operation 1 covers the protection address 0x8020000 and is "
                        "written there: the device's protection value is then what the image writes at that "
                        "address"});

  TDevice_Options Options;
  Options.Loader_Name = "STM32";
  Options.Flash_Base = STM32_Flash_Base;
  Options.Protection_Values = {{STM32_Protection_Address, Configurator_Protection}};
  TEngine_Harness H(Job, Options);
  ASSERT_TRUE(H.Run());
  EXPECT_EQ(H.Reports.back().Status_Init, Init_Code::OK);
  EXPECT_EQ(H.Reports.back().Status_Firmware, Bank_Code::OK);
  EXPECT_EQ(H.Device.Read_Flash(STM32_Protection_Address, Image.size()), Image);
}

}  // namespace
