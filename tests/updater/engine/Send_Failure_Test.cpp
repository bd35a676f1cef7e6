// Datagrams that do not leave: each is a try that failed, the run goes on
// with the try rule, and a run whose sends all failed says where to and
// why.

#include "Engine_Test_Support.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

const QString Unreachable = QStringLiteral("Network unreachable");

class Send_Failure : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(Dir.isValid()); }
  TJob Firmware_Job() {
    Image = Random_Image(4 * 256, 3);
    const QString File = Dir.filePath("QF-5120.sim");
    EXPECT_TRUE(Write_File(File, Image));
    TJob J = Configurator_Job(File, {}, false, false);
    J.Operation_List.front().Write_CSS = false;
    return J;
  }
  QTemporaryDir Dir;
  QByteArray Image;
};

TEST_F(Send_Failure, Run_Whose_Sends_All_Fail_Says_Where_To_And_Why) {
  TEngine_Harness H(Firmware_Job(), {});
  H.Send_Fault = [](const TSent_Request &) { return Unreachable; };
  ASSERT_TRUE(H.Run());
  EXPECT_TRUE(H.Sent.empty());
  EXPECT_EQ(H.Engine->Status().Status_Init, Init_Code::Device_Not_Found);
  // Enter-boot, then 51 identifications on each boot port, as if sent.
  EXPECT_EQ(H.Not_Sent.size(), 1u + 51u + 51u);
  EXPECT_EQ(H.Engine->Send_Failure_Sentence(),
            QStringLiteral("Nothing could be sent to 127.0.0.2:2007: Network unreachable"));
}

TEST_F(Send_Failure, Block_That_Did_Not_Leave_Is_A_Failed_Try) {
  struct Case {
    const char *Name;
    int Failures;  // sends of the second block that fail
    bool Fails;
  };
  for (const Case &C : {Case{"once", 1, false}, Case{"five times", 5, false}, Case{"six times", 6, true}}) {
    SCOPED_TRACE(C.Name);
    TEngine_Harness H(Firmware_Job(), {});
    int Failed = 0;
    H.Send_Fault = [&](const TSent_Request &R) {
      if (Is_Block_Write(R) && Address_Of(R.Bytes) == Firmware_Start + 256 && Failed < C.Failures) {
        ++Failed;
        return Unreachable;
      }
      return QString();
    };
    // A reply that arrives while the block has not left belongs to nothing.
    H.On_Send = [](TEngine_Harness &Harness, const TSent_Request &R) {
      if (Is_Block_Write(R) && Address_Of(R.Bytes) == Firmware_Start)
        Harness.Deliver_At(Harness.Time.Now + 100, "O.K.", QHostAddress(Test_Device_Address));
    };
    ASSERT_TRUE(H.Run());
    EXPECT_EQ(H.Not_Sent.size(), static_cast<std::size_t>(C.Failures));
    // Each failed send waits out the reply wait, as a lost reply does.
    if (!C.Fails) {
      const std::vector<TSent_Request> Second = Sent_Where(
          H, [](const TSent_Request &R) { return Is_Block_Write(R) && Address_Of(R.Bytes) == Firmware_Start + 256; });
      ASSERT_EQ(Second.size(), 1u);
      EXPECT_EQ(Second.front().Time_Ms - H.Not_Sent.front().Time_Ms, C.Failures * 3001);
      EXPECT_EQ(H.Engine->Status().Status_Firmware, Bank_Code::OK);
      EXPECT_EQ(H.Device.Read_Flash(Firmware_Start, Image.size()), Image);
      EXPECT_TRUE(H.Engine->Send_Failure_Sentence().startsWith(QStringLiteral("%1 of ").arg(C.Failures)))
          << H.Engine->Send_Failure_Sentence().toStdString();
      EXPECT_TRUE(H.Engine->Send_Failure_Sentence().endsWith(QStringLiteral("127.0.0.2:2008: Network unreachable")));
    } else {
      EXPECT_EQ(H.Engine->Status().Status_Firmware, Bank_Code::Error);
    }
  }
}

TEST_F(Send_Failure, Run_Without_Failed_Sends_Says_Nothing) {
  TEngine_Harness H(Firmware_Job(), {});
  ASSERT_TRUE(H.Run());
  EXPECT_EQ(H.Engine->Status().Status_Firmware, Bank_Code::OK);
  EXPECT_TRUE(H.Engine->Send_Failure_Sentence().isEmpty());
}

}  // namespace
