/*
 * Builds the converter's binary image from small hand-written parameter and default-value files
 * and checks it byte by byte. The fixture's helpers write the input files, Build runs the builder,
 * and U16, U32 and Octets read fields back from the parameter block. An image is 2560 bytes: a
 * block of 2048, which ends with its checksum, then 512 channel defaults. Build_Image has to
 * succeed before Write_Image can store anything, and the failure tests check that an earlier image
 * file survives. Input files a test does not write are simply absent, which is a valid case.
 */
#include "configurator/image/Image_Builder.h"
#include "configurator/image/Image_Layout.h"
#include "configurator/state/Program_State.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

class Image_Builder_Test : public ::testing::Test {
protected:
  // Sets the paths but creates neither input file. It may run again within a test, as mkpath also
  // succeeds when the folder is already there.
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    ASSERT_TRUE(QDir(Dir.path()).mkpath(QStringLiteral("bin")));
    Files.Par_Gen_File = Dir.filePath(QStringLiteral("ParGen.xml"));
    Files.DMX_Def_Val_File = Dir.filePath(QStringLiteral("DMX_Default_Values.xml"));
    Files.Bank_File = Dir.filePath(QStringLiteral("bin/bank.bin"));
  }

  // Opening with WriteOnly empties an existing file, so a test can write the same input again with
  // other contents.
  static void Write(const QString &Path, const QByteArray &Bytes) {
    QFile F(Path);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(Bytes);
  }

  void Par_Gen(const QByteArray &Elements) {
    Write(Files.Par_Gen_File, "<Par_Gen>" + Elements + "</Par_Gen><!--SW_VERSION = 1.001-->");
  }

  void DMX_Rows(const QByteArray &Rows) {
    Write(Files.DMX_Def_Val_File, "<DMX_Default_Values>" + Rows + "</DMX_Default_Values>");
  }

  // A missing file and an empty one both give an empty array, so a test that compares two results
  // should check the size as well.
  QByteArray Bank() {
    QFile F(Files.Bank_File);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
  }

  // The assertions end this helper and not the test that called it; the test goes on and its own
  // checks run on whatever was built.
  void Build() {
    const auto Error = Builder.Build_Image(Files);
    ASSERT_FALSE(Error.has_value()) << Error->toStdString();
    ASSERT_EQ(Builder.Image_Buffer.size(), 2560);
  }

  const TParameter_Block &Block() const { return Builder.Parameter_Block; }
  std::uint32_t U32(std::size_t Offset) const { return Get_U32(Block(), Offset); }
  std::uint16_t U16(std::size_t Offset) const { return Get_U16(Block(), Offset); }
  // Returns int and not bytes, so that a failed comparison prints numbers instead of characters.
  std::array<int, 4> Octets(std::size_t Offset) const {
    return {Block()[Offset], Block()[Offset + 1], Block()[Offset + 2], Block()[Offset + 3]};
  }

  QTemporaryDir Dir;
  TConf_Files Files;
  TImage_Builder Builder;
};

// Every byte outside the named fields is zero in every image.
void Expect_Reserved_Bytes_Zero(const TParameter_Block &Block) {
  // An entry can span neighbouring fields: the 12 bytes from Net_IP hold address, mask and
  // gateway, 4 bytes each, and the 8 from In_Byte_Count hold both byte counts.
  const std::pair<std::size_t, std::size_t> Fields[] = {
      {Block_Offset::Serial_Baud, 4},  {Block_Offset::Net_IP, 12},
      {Block_Offset::Net_Word_034, 6}, {Block_Offset::Serial_Baud_2, 4},
      {Block_Offset::In_Byte_Count, 8}, {Block_Offset::DMX_In_Span, 4},
      {Block_Offset::DMX_First_Channel, 4}, {Block_Offset::Block_Sum, 4}};
  for (std::size_t I = 0; I < Block.size(); ++I) {
    bool In_Field = false;
    for (const auto &[Offset, Size] : Fields)
      In_Field |= I >= Offset && I < Offset + Size;
    if (!In_Field) {
      // Stops at the first byte that is not zero, so one shifted field does not give a long run of
      // failures.
      ASSERT_EQ(Block[I], 0) << "offset 0x" << std::hex << I;
    }
  }
}

TEST_F(Image_Builder_Test, Without_Parameter_File_Only_Initial_Values) {
  // These initial values hold when there is no parameter file. They differ from the fallbacks for
  // a file that lacks elements: the address ends in 2.205 here and in 0.5 there.
  Build();
  EXPECT_EQ(Octets(Block_Offset::Net_IP), (std::array<int, 4>{192, 168, 2, 205}));
  EXPECT_EQ(Octets(Block_Offset::Net_Mask), (std::array<int, 4>{255, 255, 255, 0}));
  EXPECT_EQ(Octets(Block_Offset::Net_Gateway), (std::array<int, 4>{255, 255, 255, 255}));
  EXPECT_EQ(U32(0x00C), 9600u);
  EXPECT_EQ(U32(0x03C), 9600u);
  EXPECT_EQ(U16(0x034), 10000);
  EXPECT_EQ(U16(Block_Offset::Net_Port), 10001);
  EXPECT_EQ(U16(0x038), 10001);
  for (std::size_t Offset : {Block_Offset::In_Byte_Count, Block_Offset::Out_Byte_Count,
                             Block_Offset::DMX_First_Channel})
    EXPECT_EQ(U32(Offset), 0u);
  EXPECT_EQ(U16(Block_Offset::DMX_In_Span), 0);
  EXPECT_EQ(U16(Block_Offset::DMX_Out_Span), 0);
  // The plain sum of the block's bytes. Address, mask and gateway give 567 + 765 + 1020 = 2352,
  // the two 9600 words 165 each, 10000 gives 55 and the two 10001 words 56 each: 2849 in all.
  EXPECT_EQ(U32(Block_Offset::Block_Sum), 2849u);
  const QByteArray Sum = Builder.Image_Buffer.mid(0x7FC, 4);
  // 2849 is 0x0B21, stored with the low byte first in the last four bytes of the 2048-byte block.
  EXPECT_EQ(Sum, QByteArray("\x21\x0B\x00\x00", 4));
  EXPECT_EQ(Builder.Image_Buffer.mid(2048), QByteArray(512, '\0'));
  Expect_Reserved_Bytes_Zero(Block());
}

TEST_F(Image_Builder_Test, A_File_Without_Elements_Takes_Every_Fallback) {
  Par_Gen("");
  Build();
  EXPECT_EQ(Octets(Block_Offset::Net_IP), (std::array<int, 4>{192, 168, 0, 5}));
  EXPECT_EQ(Octets(Block_Offset::Net_Gateway), (std::array<int, 4>{255, 255, 255, 255}));
  EXPECT_EQ(U16(Block_Offset::Net_Port), 44818);
  EXPECT_EQ(U16(0x038), 0);
  EXPECT_EQ(U32(Block_Offset::In_Byte_Count), 1u);
  EXPECT_EQ(U32(Block_Offset::Out_Byte_Count), 496u);
  EXPECT_EQ(U16(Block_Offset::DMX_In_Span), 0);
  // With no elements the direction is out, with 496 channels from the first one. The unused
  // direction gets a byte count of 1 and a span of 0.
  EXPECT_EQ(U16(Block_Offset::DMX_Out_Span), 496);
  EXPECT_EQ(U32(Block_Offset::DMX_First_Channel), 0u);
  EXPECT_EQ(U32(Block_Offset::Block_Sum), 3211u);
  Expect_Reserved_Bytes_Zero(Block());
}

TEST_F(Image_Builder_Test, Direction_In_With_Gateway) {
  Par_Gen("<DMX_DMX>0</DMX_DMX><DMX_Num_Channels>24</DMX_Num_Channels>"
          "<DMX_Start_Channels>10</DMX_Start_Channels><EtherNetIP_EN_GAT>1</EtherNetIP_EN_GAT>"
          "<EtherNetIP_GAT1>192</EtherNetIP_GAT1><EtherNetIP_GAT2>168</EtherNetIP_GAT2>"
          "<EtherNetIP_GAT3>0</EtherNetIP_GAT3><EtherNetIP_GAT4>1</EtherNetIP_GAT4>");
  Build();
  EXPECT_EQ(Octets(Block_Offset::Net_Gateway), (std::array<int, 4>{192, 168, 0, 1}));
  EXPECT_EQ(U32(Block_Offset::In_Byte_Count), 24u);
  EXPECT_EQ(U32(Block_Offset::Out_Byte_Count), 1u);
  // The span reaches from channel 1 to the last one used: start 10 is stored as 9, counted from
  // zero, and 9 + 24 = 33.
  EXPECT_EQ(U16(Block_Offset::DMX_In_Span), 33);
  EXPECT_EQ(U16(Block_Offset::DMX_Out_Span), 0);
  EXPECT_EQ(U32(Block_Offset::DMX_First_Channel), 9u);
  EXPECT_EQ(U32(Block_Offset::Block_Sum), 2136u);
}

TEST_F(Image_Builder_Test, Hand_Edited_Values_Keep_Their_Low_Bits) {
  Par_Gen("<DMX_Num_Channels>600</DMX_Num_Channels><DMX_Start_Channels>0</DMX_Start_Channels>"
          "<EtherNetIP_IP1>300</EtherNetIP_IP1><EtherNetIP_IP2>-1</EtherNetIP_IP2>"
          "<EtherNetIP_IP3>$1FF</EtherNetIP_IP3><EtherNetIP_IP4>abc</EtherNetIP_IP4>"
          "<EtherNetIP_SM1>99999999999</EtherNetIP_SM1><EtherNetIP_PORT>502</EtherNetIP_PORT>"
          "<DMX_DMX>7</DMX_DMX>");
  Build();
  // 300 is 0x12C and keeps 0x2C, which is 44; -1 keeps 255; $1FF is read as hexadecimal and keeps
  // 0xFF. "abc" is no number, so the fallback 5 is taken.
  EXPECT_EQ(Octets(Block_Offset::Net_IP), (std::array<int, 4>{44, 255, 255, 5}));
  EXPECT_EQ(Block()[Block_Offset::Net_Mask], 255);  // out of range: the fallback
  // The port element in the file has no effect; the value is the same as without it.
  EXPECT_EQ(U16(Block_Offset::Net_Port), 44818);
  EXPECT_EQ(U32(Block_Offset::Out_Byte_Count), 600u);
  // A direction of 7 counts as out: the 600 channels are in the out count and the in count is 1.
  EXPECT_EQ(U32(Block_Offset::In_Byte_Count), 1u);
  // Start 0 minus 1 wraps to the largest 32-bit value. The span is still 599, because -1 + 600
  // fits.
  EXPECT_EQ(U32(Block_Offset::DMX_First_Channel), 0xFFFFFFFFu);
  EXPECT_EQ(U16(Block_Offset::DMX_Out_Span), 599);
  // Computed again on the finished block, so Block_Sum must leave out the four bytes where the sum
  // itself is stored.
  EXPECT_EQ(U32(Block_Offset::Block_Sum), Block_Sum(Block()));
}

TEST_F(Image_Builder_Test, The_Span_Wraps_At_16_Bits) {
  Par_Gen("<DMX_Num_Channels>65535</DMX_Num_Channels><DMX_Start_Channels>3</DMX_Start_Channels>");
  Build();
  // Start 3 is stored as 2, and 2 + 65535 = 65537, of which 16 bits keep 1. The byte count is a
  // 32-bit field and does not wrap.
  EXPECT_EQ(U16(Block_Offset::DMX_Out_Span), 1);
  EXPECT_EQ(U32(Block_Offset::Out_Byte_Count), 65535u);
}

TEST_F(Image_Builder_Test, The_Gateway_Counts_Only_When_Enabled_Exactly) {
  // Just the exact text "1" switches the gateway on, as in the test with direction in. A blank
  // beside it is not trimmed, and then the address parts are ignored.
  for (const char *Flag : {"0", "true", " 1", "1 ", ""}) {
    Par_Gen(QByteArray("<EtherNetIP_EN_GAT>") + Flag +
            "</EtherNetIP_EN_GAT><EtherNetIP_GAT1>10</EtherNetIP_GAT1>");
    Build();
    EXPECT_EQ(Octets(Block_Offset::Net_Gateway), (std::array<int, 4>{255, 255, 255, 255})) << Flag;
  }
}

TEST_F(Image_Builder_Test, A_Declaration_Before_The_Root_Makes_Every_Element_Fall_Back) {
  Write(Files.Par_Gen_File, "<?xml version=\"1.0\"?><Par_Gen><EtherNetIP_IP1>10</EtherNetIP_IP1>"
                            "<DMX_DMX>0</DMX_DMX></Par_Gen>");
  Build();
  EXPECT_EQ(Block()[Block_Offset::Net_IP], 192);
  // The same sum as for a file without elements, so DMX_DMX was passed over too and not just the
  // address.
  EXPECT_EQ(U32(Block_Offset::Block_Sum), 3211u);
}

TEST_F(Image_Builder_Test, DMX_Rows_By_Position) {
  QByteArray Rows = "<Row Default_Value=\"255\"/>"
                    "<Row Default_Value=\"-1\" Mnemonic=\"x\"/>"
                    "<Row Default_Value=\"abc\"/>"
                    "<Row/>"
                    "<!-- a comment is a row too -->"
                    "<Other Default_Value=\"7\"/>"
                    "<Row Default_Value=\"0x10\"/>"
                    "<Row Default_Value=\"300\"/>";
  DMX_Rows(Rows);
  Build();
  // The position of a node decides its channel, whatever the node is. The comment takes channel 5
  // and leaves it 0, so the element called Other lands on channel 6. A missing or unreadable value
  // gives 0, and 300 keeps its low byte, 44.
  const std::array<int, 8> Expected{255, 255, 0, 0, 0, 7, 16, 44};
  for (std::size_t I = 0; I < Expected.size(); ++I)
    EXPECT_EQ(Builder.DMX_Default_Table[I], Expected[I]) << "channel " << I + 1;
  for (std::size_t I = Expected.size(); I < 512; ++I)
    ASSERT_EQ(Builder.DMX_Default_Table[I], 0) << "channel " << I + 1;
  EXPECT_EQ(Builder.Image_Buffer.mid(2048, 8), QByteArray("\xFF\xFF\x00\x00\x00\x07\x10\x2C", 8));
  // The default values do not count in the block's sum.
  EXPECT_EQ(U32(Block_Offset::Block_Sum), 2849u);
}

TEST_F(Image_Builder_Test, At_Most_512_DMX_Rows_Are_Read) {
  QByteArray Rows;
  // Row 1 holds 1 and row 512 holds 512 % 256 = 0; the 88 rows beyond that must neither wrap
  // around into the table nor lengthen the image.
  for (int I = 0; I < 600; ++I)
    Rows += "<Row Default_Value=\"" + QByteArray::number((I + 1) % 256) + "\"/>";
  DMX_Rows(Rows);
  Build();
  EXPECT_EQ(Builder.DMX_Default_Table[0], 1);
  EXPECT_EQ(Builder.DMX_Default_Table[511], 512 % 256);
  EXPECT_EQ(Builder.Image_Buffer.size(), 2560);
}

TEST_F(Image_Builder_Test, Writes_2560_Bytes_And_Twice_Gives_The_Same_File) {
  Par_Gen("<EtherNetIP_IP4>77</EtherNetIP_IP4>");
  DMX_Rows("<Row Default_Value=\"9\"/>");
  Build();
  ASSERT_FALSE(Builder.Write_Image(Files.Bank_File).Failure().has_value());
  const QByteArray First = Bank();
  EXPECT_EQ(First.size(), 2560);
  EXPECT_EQ(First, Builder.Image_Buffer);
  // A fresh builder, so equal files cannot come from a buffer kept by the first one. It also
  // writes over an existing file.
  TImage_Builder Again;
  ASSERT_FALSE(Again.Build_Image(Files).has_value());
  ASSERT_FALSE(Again.Write_Image(Files.Bank_File).Failure().has_value());
  EXPECT_EQ(Bank(), First);
}

TEST_F(Image_Builder_Test, An_Unparsable_File_Ends_The_Build_And_Keeps_The_Old_Image) {
  Write(Files.Bank_File, "old image");
  for (const char *Which : {"ParGen", "DMX"}) {
    // Called by hand for each round to set the paths again; the builder is kept, so the second
    // round follows a failed build.
    SetUp();
    const bool Par = QByteArray(Which) == "ParGen";
    Write(Par ? Files.Par_Gen_File : Files.DMX_Def_Val_File, "<Par_Gen><broken>");
    const auto Error = Builder.Build_Image(Files);
    ASSERT_TRUE(Error.has_value()) << Which;
    EXPECT_TRUE(Error->contains(Par ? QStringLiteral("ParGen.xml") : QStringLiteral("DMX_Default_Values.xml")))
        << Error->toStdString();
    EXPECT_TRUE(Error->contains(QStringLiteral("line"))) << Error->toStdString();
    EXPECT_TRUE(Builder.Image_Buffer.isEmpty());
    // After a failed build the buffer is empty, and writing has to report a failure instead of
    // replacing the file with nothing.
    EXPECT_TRUE(Builder.Write_Image(Files.Bank_File).Failure().has_value());
    EXPECT_EQ(Bank(), QByteArray("old image"));
    // Both inputs are removed, or the broken ParGen.xml of the first round would end the second
    // build before the DMX file is blamed.
    QFile::remove(Files.Par_Gen_File);
    QFile::remove(Files.DMX_Def_Val_File);
  }
}

TEST_F(Image_Builder_Test, Write_Failures_Name_The_File_And_Leave_The_Old_One) {
  Build();
  Write(Files.Bank_File, "old image");
  QFile::setPermissions(Files.Bank_File, QFileDevice::ReadOwner);
  auto Error = Builder.Write_Image(Files.Bank_File).Failure();
  ASSERT_TRUE(Error.has_value());
  EXPECT_TRUE(Error->contains(QStringLiteral("read-only")));
  EXPECT_EQ(Bank(), QByteArray("old image"));
  // Write permission is given back before the folder is removed, since Windows does not delete a
  // read-only file.
  QFile::setPermissions(Files.Bank_File, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

  ASSERT_TRUE(QDir(Dir.filePath(QStringLiteral("bin"))).removeRecursively());
  Error = Builder.Write_Image(Files.Bank_File).Failure();
  ASSERT_TRUE(Error.has_value());
  EXPECT_TRUE(Error->contains(QDir::toNativeSeparators(Files.Bank_File)));
  // A missing bin folder is reported as a failure and not created by the write.
  EXPECT_FALSE(QDir(Dir.filePath(QStringLiteral("bin"))).exists());
}

}  // namespace
