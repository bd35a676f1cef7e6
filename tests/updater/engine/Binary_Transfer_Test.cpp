// Writing and reading an image in 512-byte binary frames: the frames on
// the wire, the flash and the read-back afterwards, the checksum the CSS
// record carries, refused and lost frames and read replies too short to
// hold a block.

#include "Engine_Test_Support.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QtEndian>

#include <deque>

namespace {

// The tests use an address and memory type of their own, so Read_Flash at this address shows only
// what the binary frames wrote there.
constexpr std::int64_t Binary_Start = 0x20000;
constexpr std::uint8_t Binary_Memory_Type = 2;
// One marker byte, one memory type byte, eight address bytes, one command byte and two length
// bytes: 1 + 1 + 8 + 1 + 2 = 13.
constexpr qsizetype Frame_Header = 13;
constexpr qsizetype Frame_Block = 512;

// The marker 0x14 is no hex digit, so it cannot be confused with the text requests, which begin
// with characters such as '0'.
bool Is_Frame(const TSent_Request &R) { return !R.Bytes.isEmpty() && R.Bytes.front() == 0x14; }
// The size check comes first because the command byte sits at index 10; a shorter request must
// count as no match instead of being read past its end.
bool Is_Write_Frame(const TSent_Request &R) { return Is_Frame(R) && R.Bytes.size() > 10 && R.Bytes[10] == 2; }
bool Is_Read_Frame(const TSent_Request &R) { return Is_Frame(R) && R.Bytes.size() > 10 && R.Bytes[10] == 3; }
// Reads bytes 2 to 9 as one big-endian number, so the frame must have been matched as a write or
// read frame, which have at least 11 bytes, before this is called.
std::int64_t Frame_Address(const QByteArray &Frame) { return qFromBigEndian<qint64>(Frame.constData() + 2); }

class Binary_Transfer : public ::testing::Test {
protected:
  // A fatal failure here makes GoogleTest skip the test body, so no test runs without a folder for
  // its image.
  void SetUp() override { ASSERT_TRUE(Dir.isValid()); }

  // Fills Image and Image_File as well as returning the job, so it has to run before Padded() is
  // used. The CSS record is switched off here; the one test that looks at it switches it on again.
  // EXPECT is used because ASSERT does not compile in a function that returns a value.
  TJob Binary_Job(qsizetype Size, bool Read_Back) {
    Image = Random_Image(Size, 11);
    Image_File = Dir.filePath("QF-5120.sim");
    EXPECT_TRUE(Write_File(Image_File, Image));
    TJob J = Configurator_Job(Image_File, {}, Read_Back, false);
    TOperation &O = J.Operation_List.front();
    O.StartAddress_Bank = Binary_Start;
    O.Memory_Type = Binary_Memory_Type;
    O.Write_CSS = false;
    return J;
  }
  // The image as the flash should hold it, filled with zeros up to a whole frame. For 1300 bytes
  // the remainder is 276, so 236 zeros follow and the length is 1536. The outer remainder keeps an
  // image that already fills its last frame from gaining another 512 zeros.
  QByteArray Padded() const {
    QByteArray P = Image;
    P.append((Frame_Block - Image.size() % Frame_Block) % Frame_Block, '\0');
    return P;
  }

  QTemporaryDir Dir;
  QByteArray Image;
  QString Image_File;
};

TEST_F(Binary_Transfer, Image_Is_Written_Read_Back_And_Compared_In_Frames) {
  TEngine_Harness H(Binary_Job(1300, true), {});
  ASSERT_TRUE(H.Run());
  EXPECT_EQ(H.Reports.back().Status_Firmware, Bank_Code::OK);
  EXPECT_TRUE(H.Device.Log_Of(TDevice_Verdict::Rejected).empty());

  const std::vector<TSent_Request> Frames = Sent_Where(H, Is_Frame);
  ASSERT_EQ(Frames.size(), 6u);
  // Three writes come first, then three reads over the same addresses: I % 3 gives 0x20000,
  // 0x20200 and 0x20400 in both halves.
  for (std::size_t I = 0; I < Frames.size(); ++I) {
    SCOPED_TRACE(I);
    const QByteArray &F = Frames[I].Bytes;
    const bool Write = I < 3;
    EXPECT_EQ(Frames[I].Host, Test_Device_Address);
    EXPECT_EQ(Frames[I].Port, 2008);
    // The frame carries the memory type less one, so type 2 travels as 1.
    EXPECT_EQ(F[1], Binary_Memory_Type - 1);
    EXPECT_EQ(Frame_Address(F), Binary_Start + Frame_Block * static_cast<std::int64_t>(I % 3));
    // Command byte, then 0x0200, which is 512 in big-endian order. The explicit length of 3 is
    // needed because the literal contains a zero byte.
    EXPECT_EQ(F.mid(10, 3), Write ? QByteArray("\x02\x02\x00", 3) : QByteArray("\x03\x02\x00", 3));
    EXPECT_EQ(F.size(), Write ? Frame_Header + Frame_Block : Frame_Header);
    if (Write) {
      EXPECT_EQ(F.mid(Frame_Header), Padded().mid(Frame_Block * static_cast<qsizetype>(I), Frame_Block));
    }
  }
  EXPECT_EQ(H.Device.Read_Flash(Binary_Start, Padded().size()), Padded());
  // A read-back that matches leaves no file behind in the image's folder.
  EXPECT_FALSE(QFile::exists(Dir.filePath("BankReadBack.brb")));
  // Progress of whole frames over the file: 39, 79, 118 for each pass.
  std::vector<std::int32_t> Progress;
  // Drops zeros and immediate repeats, so several reports of one value count once, while the 39 of
  // the second pass is kept because it follows 118. The values are rounded: 1024 of 1300 is 78.8
  // percent and shows as 79, and the padded last frame takes the value past 100.
  for (const TStatus_Report &R : H.Reports)
    if (R.Progress_Value > 0 && (Progress.empty() || Progress.back() != R.Progress_Value))
      Progress.push_back(R.Progress_Value);
  EXPECT_EQ(Progress, (std::vector<std::int32_t>{39, 79, 118, 39, 79, 118}));
}

TEST_F(Binary_Transfer, CSS_Record_After_Binary_Frames_Carries_Checksum_Zero) {
  TJob J = Binary_Job(1300, false);
  J.Operation_List.front().Write_CSS = true;
  TEngine_Harness H(J, {});
  // The simulated loader takes text writes in memory types 0 and 1 only;
  // the record is acknowledged here so that its contents can be looked at.
  H.Reply_Script = [](const TSent_Request &R, QByteArray &Reply) {
    // More than 14 characters means the request carries data. Only the answer is replaced here;
    // the loader has already dealt with the request.
    if (!Is_Frame(R) && R.Bytes.size() > 14 && Address_Of(R.Bytes) == Firmware_CSS_Address)
      Reply = "O.K.";
    return true;
  };
  ASSERT_TRUE(H.Run());
  const std::vector<TSent_Request> CSS =
      Sent_Where(H, [](const TSent_Request &R) {
        return !Is_Frame(R) && R.Bytes.startsWith(QByteArray("02"         // memory type
                                                             "078100"));  // the record's address
      });
  ASSERT_EQ(CSS.size(), 1u);
  // After the 14 header characters, then the check byte.
  EXPECT_EQ(CSS[0].Bytes.mid(14, 24), QByteArray("00000200"    // Add_Start_FW 0x20000, little-endian
                                                 "14050200"    // Add_Stop_FW 0x20514
                                                 "00000000")); // Calc_CRC: frames add nothing
  EXPECT_EQ(H.Reports.back().Status_Firmware, Bank_Code::OK);
}

// Each case spoils the replies to the first frame of one kind and counts how often that frame is
// sent. Six lost replies or 101 unusable ones end the operation in error, while fewer only cost
// repeats. A lost reply costs the whole wait plus a millisecond: 3001 for a write, 5001 for a
// read.
TEST_F(Binary_Transfer, Try_Rule) {
  struct Case {
    const char *Name;
    std::function<bool(const TSent_Request &)> Pick;
    std::deque<char> Outcomes;  // E lost, N negative, S cut to 512 bytes, O the device's own
    std::size_t Sends;
    std::int64_t Gap_Ms;
    bool Fails;
  };
  const auto First_Write = [](const TSent_Request &R) {
    return Is_Write_Frame(R) && Frame_Address(R.Bytes) == Binary_Start;
  };
  const auto First_Read = [](const TSent_Request &R) {
    return Is_Read_Frame(R) && Frame_Address(R.Bytes) == Binary_Start;
  };
  const Case Cases[] = {
      {"refused write sent again", First_Write, {'N', 'N'}, 3, 0, false},
      {"write lost once", First_Write, {'E'}, 2, 3001, false},
      {"write lost six times", First_Write, std::deque<char>(6, 'E'), 6, 3001, true},
      {"write refused 101 times", First_Write, std::deque<char>(101, 'N'), 101, 0, true},
      {"short read reply", First_Read, {'S'}, 2, 0, false},
      {"read reply short 101 times", First_Read, std::deque<char>(101, 'S'), 101, 0, true},
      {"read lost once", First_Read, {'E'}, 2, 5001, false},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    TEngine_Harness H(Binary_Job(1300, true), {});
    // Each matching reply uses up one letter; once they are gone, the device's own replies pass.
    // The lambda owns its copy of the queue, so the table stays intact for the count below. The
    // device has already handled the frame when its reply is changed or dropped.
    H.Reply_Script = [Pick = C.Pick, Outcomes = C.Outcomes](const TSent_Request &R, QByteArray &Reply) mutable {
      if (!Pick(R) || Outcomes.empty())
        return true;
      const char Outcome = Outcomes.front();
      Outcomes.pop_front();
      if (Outcome == 'N')
        Reply = "ERROR";
      if (Outcome == 'S')
        Reply.truncate(Frame_Block);
      return Outcome != 'E';
    };
    ASSERT_TRUE(H.Run());
    const std::vector<TSent_Request> Sends = Sent_Where(H, C.Pick);
    // Fatal on a wrong count, because the gap check below indexes the second send.
    ASSERT_EQ(Sends.size(), C.Sends);
    // A frame goes out again unchanged.
    EXPECT_EQ(Sends.back().Bytes, Sends.front().Bytes);
    // Zero in the table means that the spacing is not checked.
    if (C.Gap_Ms > 0) {
      EXPECT_EQ(Sends[1].Time_Ms - Sends[0].Time_Ms, C.Gap_Ms);
    }
    EXPECT_EQ(H.Reports.back().Status_Firmware, C.Fails ? Bank_Code::Error : Bank_Code::OK);
    // The flash is compared only after success; a run that gave up on its first write need not
    // have written the rest.
    if (!C.Fails) {
      EXPECT_EQ(H.Device.Read_Flash(Binary_Start, Padded().size()), Padded());
    }
  }
}

}  // namespace
