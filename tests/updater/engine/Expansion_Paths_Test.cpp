// Writing an IO expansion module's firmware through the converter: the
// module put into boot, the "IOW." blocks and the CSS record to the
// operation's own port, the module's flash afterwards, the module read
// back and compared, and the try rule of the blocks.

#include "Engine_Test_Support.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QtEndian>

#include <deque>

namespace {

constexpr std::int32_t Module = 3;
constexpr std::int64_t Module_Start = 0x1000;
constexpr std::int32_t Module_CSS_Address = 0x8000;
constexpr std::uint16_t Application_Port = 10000;
constexpr qsizetype Expansion_Block = 128;

bool Is_Module_Block(const TSent_Request &R) { return R.Bytes.startsWith("IOW.035.000.133.57"); }

class Expansion_Paths : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(Dir.isValid()); }

  TJob Expansion_Job(qsizetype Size) {
    Image = Random_Image(Size, 5);
    Image_File = Dir.filePath("QE-5120.sim");
    EXPECT_TRUE(Write_File(Image_File, Image));
    TJob J = Configurator_Job(Image_File, {}, false, false);
    J.Job_Settings.Expansion_In_Job = true;
    TOperation &O = J.Operation_List.front();
    O.IP_Address = Test_Device_Address;
    O.Port = Application_Port;
    O.Port_Sec = 0;
    O.StartAddress_Bank = Module_Start;
    O.Address_CSS = Module_CSS_Address;
    O.Expansion = true;
    O.Add_Expansion = Module;
    O.GoToApp_Before = true;
    O.Expansion_GoToBoot = true;
    O.Expansion_GoToRun = true;
    O.GoToApp_After = false;
    return J;
  }
  static TDevice_Options With_Module() {
    TDevice_Options Options;
    Options.Expansion_Modules = {Module};
    return Options;
  }
  QByteArray Padded() const {
    QByteArray P = Image;
    P.append((Expansion_Block - Image.size() % Expansion_Block) % Expansion_Block, '\0');
    return P;
  }

  QTemporaryDir Dir;
  QByteArray Image;
  QString Image_File;
};

TEST_F(Expansion_Paths, Module_Firmware_Is_Written_In_IOW_Blocks) {
  TEngine_Harness H(Expansion_Job(300), With_Module());
  ASSERT_TRUE(H.Run());
  EXPECT_EQ(H.Reports.back().Status_Firmware, Bank_Code::OK);
  EXPECT_TRUE(H.Device.Log_Of(TDevice_Verdict::Rejected).empty());

  // From the third boot request on: IO off, three blocks, the record, the
  // modules run, IO on; all to the operation's address and port.
  std::vector<QByteArray> Texts;
  for (const TSent_Request &R : H.Sent)
    if (R.Bytes.startsWith("IO")) {
      EXPECT_EQ(R.Host, Test_Device_Address);
      EXPECT_EQ(R.Port, Application_Port);
      Texts.push_back(R.Bytes.left(28));
    }
  const std::vector<QByteArray> Expected = {
      "IOW.047.000.001.42",         "IOW.047.000.001.42",         "IOW.047.000.001.42",
      "IOD.",                       "IOW.035.000.133.5700100080", "IOW.035.000.133.5700108080",
      "IOW.035.000.133.5700110080", "IOW.035.000.017.4D0080000C", "IOW.047.000.001.41",
      "IOE."};
  for (std::size_t I = 0; I < Texts.size(); ++I)
    Texts[I] = Texts[I].left(Expected[std::min(I, Expected.size() - 1)].size());
  EXPECT_EQ(Texts, Expected);

  const QByteArray Flash = H.Device.Expansion_Flash(Module);
  EXPECT_EQ(Flash.mid(Module_Start, Padded().size()), Padded());
  // Start, the file size as stop, the checksum: most significant first.
  std::uint32_t Sum = 0;
  for (const char B : Image)
    Sum += static_cast<std::uint8_t>(B);
  QByteArray CSS(12, '\0');
  qToBigEndian<quint32>(Module_Start, CSS.data());
  qToBigEndian<quint32>(300, CSS.data() + 4);
  qToBigEndian<quint32>(Sum, CSS.data() + 8);
  EXPECT_EQ(Flash.mid(Module_CSS_Address, 12), CSS);
  EXPECT_FALSE(H.Device.Expansion_In_Boot());
}

TEST_F(Expansion_Paths, Try_Rule) {
  struct Case {
    const char *Name;
    std::deque<char> Outcomes;  // for the first block: E lost, N negative, O the module's own
    std::size_t Sends;
    std::int64_t Gap_Ms;
    bool Fails;
  };
  const Case Cases[] = {
      {"refused once", {'N'}, 2, 0, false},
      {"lost once", {'E'}, 2, 3001, false},
      {"lost six times", std::deque<char>(6, 'E'), 6, 3001, true},
      {"refused 101 times", std::deque<char>(101, 'N'), 101, 0, true},
  };
  const auto First_Block = [](const TSent_Request &R) { return R.Bytes.startsWith("IOW.035.000.133.5700100080"); };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    TEngine_Harness H(Expansion_Job(300), With_Module());
    H.Reply_Script = [&First_Block, Outcomes = C.Outcomes](const TSent_Request &R, QByteArray &Reply) mutable {
      if (!First_Block(R) || Outcomes.empty())
        return true;
      const char Outcome = Outcomes.front();
      Outcomes.pop_front();
      if (Outcome == 'N')
        Reply = "ERROR";
      return Outcome != 'E';
    };
    ASSERT_TRUE(H.Run());
    const std::vector<TSent_Request> Sends = Sent_Where(H, First_Block);
    ASSERT_EQ(Sends.size(), C.Sends);
    EXPECT_EQ(Sends.back().Bytes, Sends.front().Bytes);
    if (C.Gap_Ms > 0) {
      EXPECT_EQ(Sends[1].Time_Ms - Sends[0].Time_Ms, C.Gap_Ms);
    }
    EXPECT_EQ(H.Reports.back().Status_Firmware, C.Fails ? Bank_Code::Error : Bank_Code::OK);
    if (!C.Fails) {
      EXPECT_EQ(H.Device.Expansion_Flash(Module).mid(Module_Start, Padded().size()), Padded());
    }
  }
}

TEST_F(Expansion_Paths, Module_Without_An_Answer_Fails_After_Six_Expiries) {
  TEngine_Harness H(Expansion_Job(300), {});  // no module 3 behind the converter
  ASSERT_TRUE(H.Run());
  EXPECT_EQ(Sent_Where(H, Is_Module_Block).size(), 6u);
  EXPECT_EQ(H.Reports.back().Status_Firmware, Bank_Code::Error);
}

// The module's read reply is taken as a text read's; what it holds is then
// compared with the image.
TEST_F(Expansion_Paths, Read_Back_Decodes_The_Modules_Replies) {
  for (const bool Corrupt : {false, true}) {
    SCOPED_TRACE(Corrupt);
    TJob J = Expansion_Job(300);
    J.Operation_List.front().ReadBack = true;
    J.Operation_List.front().Write_CSS = false;
    TEngine_Harness H(J, With_Module());
    H.On_Send = [Corrupt](TEngine_Harness &Harness, const TSent_Request &R) {
      if (!Is_Read(R))
        return;
      QByteArray Bytes = Harness.Device.Expansion_Flash(Module).mid(Address_Of(R.Bytes), 256);
      if (Corrupt)
        Bytes[5] = static_cast<char>(Bytes[5] ^ 1);
      Harness.Deliver_At(R.Time_Ms + 1, Bytes.toHex().toUpper(), QHostAddress(Test_Device_Address));
    };
    ASSERT_TRUE(H.Run());
    const std::vector<TSent_Request> Reads = Sent_Where(H, Is_Read);
    ASSERT_EQ(Reads.size(), 2u);  // 300 bytes in 256-byte reads
    EXPECT_EQ(Reads[0].Port, Application_Port);
    EXPECT_EQ(Address_Of(Reads[1].Bytes), Module_Start + 256);
    EXPECT_EQ(H.Reports.back().Status_Firmware, Corrupt ? Bank_Code::Error_After_Read : Bank_Code::OK);
  }
}

}  // namespace
