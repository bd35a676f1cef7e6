// The write paths of the ESP32, STM32 and IMXRT loaders: the unlock word
// and its limits, the ESP32's long first waits and its pause after the
// first firmware block, and the STM32 sector buffer for the image and the
// CSS record, each against the simulated loader's flash.

#include "Engine_Test_Support.h"

#include "updater/protocol/Unlock_Setting.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QtEndian>

#include <deque>
#include <string>

namespace {

constexpr std::int32_t ESP32_Protection_Address = 0x7800;
constexpr std::int64_t ESP32_Firmware_Start = 0x10000;
constexpr std::int32_t ESP32_CSS_Address = 0x9100;
constexpr std::int64_t STM32_Flash_Base = 0x08000000;
constexpr std::int32_t STM32_Protection_Address = 0x08020000;
constexpr std::int64_t STM32_Firmware_Start = 0x08020000;
constexpr std::int32_t STM32_CSS_Address = 0x08010100;
constexpr std::int64_t Family_Block = 512;
constexpr std::int64_t Sector = 0x20000;

QByteArray CSS_Bytes(std::uint32_t Start, std::uint32_t Stop, std::uint32_t CRC) {
  QByteArray Bytes(12, '\0');
  qToLittleEndian(Start, Bytes.data());
  qToLittleEndian(Stop, Bytes.data() + 4);
  qToLittleEndian(CRC, Bytes.data() + 8);
  return Bytes;
}

std::uint32_t Sum_Of(const QByteArray &Bytes) {
  std::uint32_t Sum = 0;
  for (const char B : Bytes)
    Sum += static_cast<std::uint8_t>(B);
  return Sum;
}

// The wide header: eight address digits, then the command.
int Wide_Command_Of(const QByteArray &Request) { return Request.mid(8, 2).toInt(nullptr, 16); }
std::int64_t Wide_Address_Of(const QByteArray &Request) { return Request.mid(0, 8).toLongLong(nullptr, 16); }

bool Is_Unlock(const TSent_Request &R) { return R.Bytes == Default_Unlock_Word; }

// Sector commands compressed into runs: "C08020000" copy, "S..." save,
// "W256" that many block writes in a row. The runs are built by appending:
// GCC 12 at -O3 warns falsely (-Wrestrict) on a literal plus a temporary string.
std::vector<std::string> Sector_Runs(const TEngine_Harness &H) {
  std::vector<std::string> Runs;
  int Writes = 0;
  const auto Flush = [&] {
    if (Writes > 0)
      Runs.push_back(std::string(1, 'W').append(std::to_string(Writes)));
    Writes = 0;
  };
  for (const TSent_Request &R : H.Sent) {
    if (Is_Unlock(R) || R.Bytes.size() < 14)
      continue;
    const int Command = Wide_Command_Of(R.Bytes);
    if (Command == 0x07) {
      ++Writes;
    } else if (Command == 0x05 || Command == 0x06) {
      Flush();
      Runs.push_back(std::string(1, Command == 0x05 ? 'C' : 'S')
                         .append(QByteArray::number(Wide_Address_Of(R.Bytes), 16).toUpper().rightJustified(8, '0').toStdString()));
    }
  }
  Flush();
  return Runs;
}

// Scripted replies to the requests Pick chooses, one character per try:
// E lost, N negative, O the device's own.
void Script(TEngine_Harness &H, std::function<bool(const TSent_Request &)> Pick, std::deque<char> Outcomes) {
  H.Reply_Script = [Pick = std::move(Pick), Outcomes = std::move(Outcomes)](const TSent_Request &R,
                                                                            QByteArray &Reply) mutable {
    if (!Pick(R) || Outcomes.empty())
      return true;
    const char Outcome = Outcomes.front();
    Outcomes.pop_front();
    if (Outcome == 'N')
      Reply = "NO";
    return Outcome != 'E';
  };
}

std::deque<char> Repeat(std::size_t Count, char Outcome, char Then = 0) {
  std::deque<char> Out(Count, Outcome);
  if (Then != 0)
    Out.push_back(Then);
  return Out;
}

class Family_Paths : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(Dir.isValid()); }

  // A job whose only firmware operation is in the family's section; the
  // classic list holds one too, so that a wrong list choice would show.
  TJob Family_Job(TLoader_Kind Kind, qsizetype Size, std::int64_t Start, std::int32_t CSS_Address) {
    Image = Random_Image(Size, 7);
    Image_File = Dir.filePath("QF-5120.sim");
    EXPECT_TRUE(Write_File(Image_File, Image));
    TJob J = Configurator_Job(Image_File, {}, false, false);
    TOperation O = J.Operation_List.front();
    O.StartAddress_Bank = Start;
    O.Address_CSS = CSS_Address;
    O.GoToApp_After = true;
    TJob_Settings &S = J.Job_Settings;
    switch (Kind) {
    case TLoader_Kind::ESP32:
      S.ESP32_Present = true;
      S.Address_Protection_ESP32 = ESP32_Protection_Address;
      J.Operation_List_ESP32 = {O};
      break;
    case TLoader_Kind::STM32:
      S.STM32_Present = true;
      S.Address_Protection_STM32 = STM32_Protection_Address;
      J.Operation_List_STM32 = {O};
      break;
    default:
      S.IMXRT_Present = true;
      S.Address_Protection_IMXRT = ESP32_Protection_Address;
      J.Operation_List_IMXRT = {O};
      break;
    }
    return J;
  }

  static TDevice_Options Loader(const QByteArray &Name) {
    TDevice_Options Options;
    Options.Loader_Name = Name;
    if (Name == "STM32") {
      Options.Flash_Base = STM32_Flash_Base;
      Options.Protection_Values = {{STM32_Protection_Address, Configurator_Protection}};
    } else {
      Options.Protection_Values = {{ESP32_Protection_Address, Configurator_Protection}};
    }
    return Options;
  }

  QByteArray Padded_Image(std::int64_t Block) const {
    QByteArray Padded = Image;
    Padded.append((Block - Image.size() % Block) % Block, '\0');
    return Padded;
  }

  QTemporaryDir Dir;
  QByteArray Image;
  QString Image_File;
};

TEST_F(Family_Paths, ESP32_Firmware_Write_Unlocks_Waits_Long_And_Pauses_After_The_First_Block) {
  TEngine_Harness H(Family_Job(TLoader_Kind::ESP32, 1000, ESP32_Firmware_Start, ESP32_CSS_Address), Loader("ESP32"));
  ASSERT_TRUE(H.Run());
  EXPECT_EQ(H.Reports.back().Status_Firmware, Bank_Code::OK);
  EXPECT_TRUE(H.Device.Log_Of(TDevice_Verdict::Rejected).empty());

  // After the protection read: the unlock, two 512-byte blocks, the CSS
  // record, the start of the application, all to the boot port in use.
  std::size_t First = 0;
  while (First < H.Sent.size() && !Is_Unlock(H.Sent[First]))
    ++First;
  ASSERT_EQ(H.Sent.size(), First + 5);
  const std::vector<TSent_Request> Tail(H.Sent.begin() + static_cast<std::ptrdiff_t>(First), H.Sent.end());
  for (const TSent_Request &R : Tail) {
    EXPECT_EQ(R.Host, Test_Device_Address);
    EXPECT_EQ(R.Port, 2008);
  }
  // Classic form: memory type, address (24 bits), command, data length.
  EXPECT_EQ(Tail[1].Bytes.left(14), QByteArray("00"       // memory type
                                               "010000"   // the first block
                                               "02"       // write
                                               "0200"));  // 512 bytes
  EXPECT_EQ(Tail[1].Bytes.size(), 14 + 2 * Family_Block + 2);  // and the check byte
  EXPECT_EQ(Tail[2].Bytes.left(14), QByteArray("00"
                                               "010200"   // the second block
                                               "02"
                                               "0200"));
  EXPECT_EQ(Tail[3].Bytes.left(14), QByteArray("00"
                                               "009100"   // the CSS record
                                               "0B"       // the job's CSS command
                                               "000C"));  // 12 bytes
  EXPECT_EQ(Command_Of(Tail[4].Bytes), 0x41);
  // The device answers within 1 ms; the 10 s pause follows the first
  // acknowledged block only.
  EXPECT_GE(Tail[2].Time_Ms - Tail[1].Time_Ms, 10000);
  EXPECT_LT(Tail[3].Time_Ms - Tail[2].Time_Ms, 100);

  EXPECT_EQ(H.Device.Read_Flash(ESP32_Firmware_Start, 2 * Family_Block), Padded_Image(Family_Block));
  EXPECT_EQ(H.Device.Read_Flash(ESP32_CSS_Address, 12),
            CSS_Bytes(ESP32_Firmware_Start, ESP32_Firmware_Start + 1000, Sum_Of(Image)));
}

// A loader that stalls past the unlock's wait answers the unlock and its
// copy: the second answer may be taken for the first block's, and a block
// the device refuses after it must still end up in the flash.
TEST_F(Family_Paths, Late_Second_Unlock_Answer_Leaves_No_Block_Missing) {
  struct Case {
    TLoader_Kind Kind;
    QByteArray Name;
    std::int64_t Stall_Ms;  // past the unlock's wait, short of two
  };
  for (const Case &C : {Case{TLoader_Kind::ESP32, "ESP32", 15000}, Case{TLoader_Kind::IMXRT, "IMXRT", 5000}}) {
    for (int Refuse_Every = 2; Refuse_Every <= 4; ++Refuse_Every) {
      SCOPED_TRACE(testing::Message() << C.Name.constData() << ", every " << Refuse_Every << "th write refused");
      TDevice_Options Options = Loader(C.Name);
      Options.Refuse_Write_Every = Refuse_Every;
      TEngine_Harness H(Family_Job(C.Kind, 2000, 0x60000, 0x9100), Options);
      H.Before_Send = [&C, Stalled = false](TEngine_Harness &Harness, const TSent_Request &R) mutable {
        if (!Stalled && Is_Unlock(R)) {
          Stalled = true;
          Harness.Device_Stalled_Until = Harness.Time.Now + C.Stall_Ms;
        }
      };
      ASSERT_TRUE(H.Run());
      EXPECT_EQ(Sent_Where(H, Is_Unlock).size(), 2u);
      // The late answer may be taken for the first block's: what was
      // written from there on is read back before the run ends OK.
      EXPECT_EQ(H.Engine->Status().Status_Firmware, Bank_Code::OK);
      EXPECT_EQ(H.Device.Read_Flash(0x60000, 4 * Family_Block), Padded_Image(Family_Block));
    }
  }
}

TEST_F(Family_Paths, ESP32_Waits_Thirteen_Seconds_For_The_Unlock_And_First_Block_Then_Three) {
  struct Case {
    const char *Name;
    std::function<bool(const TSent_Request &)> Pick;
    std::int64_t Gap_Ms;
  };
  const Case Cases[] = {
      {"unlock", Is_Unlock, 13001},
      {"first block", [](const TSent_Request &R) { return R.Bytes.startsWith("00010000"); }, 13001},
      // The second block is past the first acknowledgement: the extra time is gone.
      {"second block", [](const TSent_Request &R) { return R.Bytes.startsWith("00010200"); }, 3001},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    TEngine_Harness H(Family_Job(TLoader_Kind::ESP32, 1000, ESP32_Firmware_Start, ESP32_CSS_Address),
                      Loader("ESP32"));
    Script(H, C.Pick, Repeat(1, 'E'));
    ASSERT_TRUE(H.Run());
    EXPECT_EQ(H.Reports.back().Status_Firmware, Bank_Code::OK);
    const std::vector<TSent_Request> Sends = Sent_Where(H, C.Pick);
    ASSERT_EQ(Sends.size(), 2u);
    EXPECT_EQ(Sends[1].Time_Ms - Sends[0].Time_Ms, C.Gap_Ms);
    EXPECT_EQ(Sends[1].Bytes, Sends[0].Bytes);
  }
}

TEST_F(Family_Paths, Unlock_Try_Limit) {
  struct Case {
    const char *Name;
    std::deque<char> Outcomes;
    std::size_t Unlocks;
    bool Fails;
  };
  const Case Cases[] = {
      {"100 refusals are borne", Repeat(100, 'N', 'O'), 101, false},
      {"the 101st refusal ends the run", Repeat(101, 'N'), 101, true},
      {"five expiries are borne", Repeat(5, 'E', 'O'), 6, false},
      {"the sixth expiry ends the run", Repeat(6, 'E'), 6, true},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    TEngine_Harness H(Family_Job(TLoader_Kind::ESP32, 600, ESP32_Firmware_Start, ESP32_CSS_Address),
                      Loader("ESP32"));
    Script(H, Is_Unlock, C.Outcomes);
    ASSERT_TRUE(H.Run());
    EXPECT_EQ(Sent_Where(H, Is_Unlock).size(), C.Unlocks);
    EXPECT_EQ(H.Reports.back().Status_Firmware, C.Fails ? Bank_Code::Error : Bank_Code::OK);
    const bool Any_Write =
        !Sent_Where(H, [](const TSent_Request &R) { return R.Bytes.startsWith("00010000"); }).empty();
    EXPECT_EQ(Any_Write, !C.Fails);
  }
}

TEST_F(Family_Paths, Wide_Loaders_Want_Their_Own_Unlock_Acknowledgement) {
  // An IMXRT loader answers "PROGRAMMAZIONE O.K."; a bare "O.K." is not it.
  TEngine_Harness H(Family_Job(TLoader_Kind::IMXRT, 600, 0x60000, 0x9100), Loader("IMXRT"));
  H.Reply_Script = [](const TSent_Request &R, QByteArray &Reply) {
    if (Is_Unlock(R))
      Reply = "O.K.";
    return true;
  };
  ASSERT_TRUE(H.Run());
  EXPECT_EQ(Sent_Where(H, Is_Unlock).size(), 101u);
  EXPECT_EQ(H.Reports.back().Status_Firmware, Bank_Code::Error);

  TEngine_Harness Plain(Family_Job(TLoader_Kind::IMXRT, 600, 0x60000, 0x9100), Loader("IMXRT"));
  ASSERT_TRUE(Plain.Run());
  EXPECT_EQ(Plain.Reports.back().Status_Firmware, Bank_Code::OK);
  // Wide form: eight address digits, the write code never changes.
  EXPECT_FALSE(Sent_Where(Plain, [](const TSent_Request &R) { return R.Bytes.startsWith("00060000020200"); }).empty());
  EXPECT_EQ(Plain.Device.Read_Flash(0x60000, 2 * Family_Block), Padded_Image(Family_Block));
}

TEST_F(Family_Paths, STM32_Writes_Through_The_Sector_Buffer) {
  struct Case {
    const char *Name;
    qsizetype Size;
    std::int64_t Start;
    std::vector<std::string> Runs;
  };
  const Case Cases[] = {
      {"three half sectors",
       0x30000,
       STM32_Firmware_Start,
       {"C08020000", "W256", "S08020000", "C08040000", "W128", "S08040000", "C08000000", "W1", "S08000000"}},
      {"two blocks across a sector boundary",
       1000,
       STM32_Firmware_Start + Sector - Family_Block,
       {"C08020000", "W1", "S08020000", "C08040000", "W1", "S08040000", "C08000000", "W1", "S08000000"}},
      {"an exact sector",
       Sector,
       STM32_Firmware_Start,
       {"C08020000", "W256", "S08020000", "C08000000", "W1", "S08000000"}},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    TEngine_Harness H(Family_Job(TLoader_Kind::STM32, C.Size, C.Start, STM32_CSS_Address), Loader("STM32"));
    ASSERT_TRUE(H.Run());
    EXPECT_EQ(H.Reports.back().Status_Firmware, Bank_Code::OK);
    EXPECT_TRUE(H.Device.Log_Of(TDevice_Verdict::Rejected).empty());
    EXPECT_EQ(Sector_Runs(H), C.Runs);
    EXPECT_EQ(Sent_Where(H, Is_Unlock).size(), 1u);
    EXPECT_EQ(H.Device.Read_Flash(C.Start, Padded_Image(Family_Block).size()), Padded_Image(Family_Block));
    EXPECT_EQ(H.Device.Read_Flash(STM32_CSS_Address, 12),
              CSS_Bytes(static_cast<std::uint32_t>(C.Start), static_cast<std::uint32_t>(C.Start + C.Size),
                        Sum_Of(Image)));
  }
}

TEST_F(Family_Paths, STM32_Sector_Transfers_And_Their_Messages) {
  TEngine_Harness H(Family_Job(TLoader_Kind::STM32, 600, STM32_Firmware_Start, STM32_CSS_Address), Loader("STM32"));
  ASSERT_TRUE(H.Run());
  std::vector<QByteArray> Headers;
  for (const TSent_Request &R : H.Sent)
    if (R.Bytes.size() >= 14 && !Is_Unlock(R))
      Headers.push_back(R.Bytes.left(14));
  // From the protection read on, in the wide form: the image through the
  // sector buffer at its offsets, the 12-byte record the same way, then
  // the start of the application.
  // Each: 32-bit address (or offset in the sector buffer), command, length.
  const std::vector<QByteArray> Expected = {
      QByteArray("08020000" "03" "0080"),  // protection read, 128 bytes
      QByteArray("08020000" "05" "0000"),  // copy the image's sector into the buffer
      QByteArray("00000000" "07" "0200"),  // first block into the buffer at offset 0
      QByteArray("00000200" "07" "0200"),  // second block at offset 0x200
      QByteArray("08020000" "06" "0000"),  // store the buffer into the sector
      QByteArray("08000000" "05" "0000"),  // the record's sector into the buffer
      QByteArray("00010100" "07" "000C"),  // the 12-byte record at its offset
      QByteArray("08000000" "06" "0000"),  // store it
      QByteArray("00000000" "41" "0000"),  // run the application
  };
  ASSERT_GE(Headers.size(), Expected.size());
  EXPECT_EQ(std::vector<QByteArray>(Headers.end() - static_cast<std::ptrdiff_t>(Expected.size()), Headers.end()),
            Expected);
}

TEST_F(Family_Paths, STM32_Refused_Blocks_Are_Sent_Again_Unchanged) {
  TDevice_Options Options = Loader("STM32");
  Options.Refuse_Write_Every = 3;
  TEngine_Harness H(Family_Job(TLoader_Kind::STM32, 5000, STM32_Firmware_Start, STM32_CSS_Address), Options);
  ASSERT_TRUE(H.Run());
  EXPECT_EQ(H.Reports.back().Status_Firmware, Bank_Code::OK);
  EXPECT_FALSE(H.Device.Log_Of(TDevice_Verdict::Refused).empty());
  EXPECT_EQ(H.Device.Read_Flash(STM32_Firmware_Start, Padded_Image(Family_Block).size()), Padded_Image(Family_Block));
  // Resends do not count twice into the checksum.
  EXPECT_EQ(H.Device.Read_Flash(STM32_CSS_Address, 12),
            CSS_Bytes(STM32_Firmware_Start, STM32_Firmware_Start + 5000, Sum_Of(Image)));
}

TEST_F(Family_Paths, STM32_Sector_Try_Rule) {
  const auto Command_Is = [](int Command, std::int64_t Address) {
    return [Command, Address](const TSent_Request &R) {
      return !Is_Unlock(R) && R.Bytes.size() >= 14 && Wide_Command_Of(R.Bytes) == Command &&
             Wide_Address_Of(R.Bytes) == Address;
    };
  };
  struct Case {
    const char *Name;
    std::function<bool(const TSent_Request &)> Pick;
    std::deque<char> Outcomes;
    std::size_t Sends;
    std::int64_t Gap_Ms;  // between the first two sends; 0: not checked
    bool Fails;
  };
  const Case Cases[] = {
      {"copy refused to the limit", Command_Is(0x05, STM32_Firmware_Start), Repeat(101, 'N'), 101, 0, true},
      {"copy silent to the limit", Command_Is(0x05, STM32_Firmware_Start), Repeat(6, 'E'), 6, 3001, true},
      {"block silent once", Command_Is(0x07, 0), Repeat(1, 'E'), 2, 3001, false},
      {"block refused to the limit", Command_Is(0x07, 0), Repeat(101, 'N'), 101, 0, true},
      {"save waits 6.5 s", Command_Is(0x06, STM32_Firmware_Start), Repeat(5, 'E', 'O'), 6, 6501, false},
      {"save silent to the limit", Command_Is(0x06, STM32_Firmware_Start), Repeat(6, 'E'), 6, 6501, true},
      {"record copy refused once", Command_Is(0x05, STM32_Flash_Base), Repeat(1, 'N'), 2, 0, false},
      // A wrong reply to the record's block is only counted; the request
      // goes out again when the wait runs out.
      {"record block answered wrongly", Command_Is(0x07, 0x10100), Repeat(1, 'N'), 2, 3001, false},
      {"record save silent to the limit", Command_Is(0x06, STM32_Flash_Base), Repeat(6, 'E'), 6, 6501, true},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    TEngine_Harness H(Family_Job(TLoader_Kind::STM32, 600, STM32_Firmware_Start, STM32_CSS_Address),
                      Loader("STM32"));
    Script(H, C.Pick, C.Outcomes);
    ASSERT_TRUE(H.Run());
    const std::vector<TSent_Request> Sends = Sent_Where(H, C.Pick);
    EXPECT_EQ(Sends.size(), C.Sends);
    if (C.Gap_Ms > 0 && Sends.size() >= 2) {
      EXPECT_EQ(Sends[1].Time_Ms - Sends[0].Time_Ms, C.Gap_Ms);
    }
    EXPECT_EQ(H.Reports.back().Status_Firmware, C.Fails ? Bank_Code::Error : Bank_Code::OK);
    EXPECT_FALSE(H.Engine->NotExit);
    if (!C.Fails) {
      EXPECT_EQ(H.Device.Read_Flash(STM32_Firmware_Start, 2 * Family_Block), Padded_Image(Family_Block));
    }
  }
}

}  // namespace
