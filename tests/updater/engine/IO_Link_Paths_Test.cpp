// A device behind an IO-Link channel of the converter: the channel opened
// before and closed after the run, the settle times, every message wrapped
// for the channel, and the channel commands' failures.

#include "Engine_Test_Support.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

constexpr std::int32_t Channel = 3;
constexpr std::uint16_t Application_Port = 10000;
const QByteArray Open_Command = QByteArray("ENABLE_PROGRAMMING_CHANNEL"
                                           "3"    // the channel
                                           "1");  // open
const QByteArray Close_Command = QByteArray("ENABLE_PROGRAMMING_CHANNEL"
                                            "3"    // the channel
                                            "0");  // close

bool Is_Open(const TSent_Request &R) { return R.Bytes == Open_Command; }
bool Is_Close(const TSent_Request &R) { return R.Bytes == Close_Command; }

class IO_Link_Paths : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(Dir.isValid()); }

  TJob Tunnel_Job() {
    Image = Random_Image(600, 9);
    Image_File = Dir.filePath("QF-5120.sim");
    EXPECT_TRUE(Write_File(Image_File, Image));
    TJob J = Configurator_Job(Image_File, {}, false, false);
    J.Job_Settings.Enable_Update_IO_Link_Device = true;
    J.Job_Settings.IO_Link_Update_Channel = Channel;
    J.Job_Settings.Boot_Port_Sec = 0;
    return J;
  }
  static TDevice_Options Behind_Channel() {
    TDevice_Options Options;
    Options.IO_Link_Channel = Channel;
    return Options;
  }

  QTemporaryDir Dir;
  QByteArray Image;
  QString Image_File;
};

TEST_F(IO_Link_Paths, Run_Goes_Through_The_Opened_Channel) {
  TEngine_Harness H(Tunnel_Job(), Behind_Channel());
  ASSERT_TRUE(H.Run());
  EXPECT_EQ(H.Reports.back().Status_Init, Init_Code::OK);
  EXPECT_EQ(H.Reports.back().Status_Firmware, Bank_Code::OK);
  EXPECT_TRUE(H.Device.Log_Of(TDevice_Verdict::Rejected).empty());
  ASSERT_GE(H.Sent.size(), 4u);

  // Open, enter boot 2 s after the open was sent, identify 2 s later,
  // ... and close at the end; every message between wrapped for channel 3.
  const std::int64_t T0 = H.Sent[0].Time_Ms;
  EXPECT_EQ(H.Sent[0].Bytes, Open_Command);
  EXPECT_EQ(H.Sent[0].Port, Application_Port);
  EXPECT_EQ(H.Sent[1].Bytes, QByteArray("WRITE_RAW"  // to the converter
                                        "3"          // channel
                                        "C1"         // for the device's application
                                        "01"
                                        "0003") +    // 3 bytes
                                 QByteArray("\x02\x00\x00", 3));  // enter boot
  EXPECT_EQ(H.Sent[1].Time_Ms - T0, 2001);
  EXPECT_EQ(H.Sent[2].Bytes, QByteArray("WRITE_RAW"  // to the converter
                                        "3"          // channel
                                        "C0"         // for the boot loader
                                        "01"
                                        "000E"       // 14 characters
                                        "00" "000000" "50" "0000"));  // identify
  EXPECT_EQ(H.Sent[2].Port, 2008);
  EXPECT_EQ(H.Sent[2].Time_Ms - H.Sent[1].Time_Ms, 2001);
  EXPECT_EQ(H.Sent.back().Bytes, Close_Command);
  for (std::size_t I = 1; I + 1 < H.Sent.size(); ++I)
    EXPECT_TRUE(H.Sent[I].Bytes.startsWith("WRITE_RAW3C")) << I;
  // Through the tunnel the blocks stay at 256 bytes.
  const std::vector<TSent_Request> Blocks =
      Sent_Where(H, [](const TSent_Request &R) { return R.Bytes.startsWith("WRITE_RAW3C0010210"); });
  EXPECT_EQ(Blocks.size(), 3u);
  QByteArray Padded = Image;
  Padded.append(768 - 600, '\0');
  EXPECT_EQ(H.Device.Read_Flash(Firmware_Start, 768), Padded);
}

TEST_F(IO_Link_Paths, Channel_Command_Failures) {
  struct Case {
    const char *Name;
    std::function<bool(const TSent_Request &)> Pick;
    bool Answer_Otherwise;  // else the reply is lost
    std::size_t Sends;
    std::int32_t Init;
    std::uint8_t Firmware;  // the open failing leaves the line as the window showed it
  };
  const Case Cases[] = {
      {"open answered otherwise", Is_Open, true, 1, Init_Code::IO_Link_Channel_Error, Bank_Code::Waiting},
      {"open never answered", Is_Open, false, 51, Init_Code::IO_Link_Channel_TimeOut, Bank_Code::Waiting},
      {"close answered otherwise", Is_Close, true, 1, Init_Code::IO_Link_Channel_Error, Bank_Code::OK},
      {"close never answered", Is_Close, false, 51, Init_Code::IO_Link_Channel_TimeOut, Bank_Code::OK},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    TEngine_Harness H(Tunnel_Job(), Behind_Channel());
    H.Reply_Script = [&C](const TSent_Request &R, QByteArray &Reply) {
      if (!C.Pick(R))
        return true;
      Reply = "DISABLED";
      return C.Answer_Otherwise;
    };
    ASSERT_TRUE(H.Run());
    const std::vector<TSent_Request> Sends = Sent_Where(H, C.Pick);
    ASSERT_EQ(Sends.size(), C.Sends);
    if (Sends.size() > 1) {
      EXPECT_EQ(Sends[1].Time_Ms - Sends[0].Time_Ms, 251);
    }
    EXPECT_EQ(H.Reports.back().Status_Init, C.Init);
    EXPECT_EQ(H.Reports.back().Status_Firmware, C.Firmware);
  }
}

}  // namespace
