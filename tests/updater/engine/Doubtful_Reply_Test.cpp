// Replies carry no block number. A reply repeated by the network, or one
// that answers a copy sent again, can be taken for the answer to the block
// after it; a block the device refuses right then would go missing. The run
// must end OK only when the device holds every block and record it wrote:
// what such replies put in doubt is read back and written again before the
// device leaves its boot loader, and what cannot be proven ends in Error.

#include "Engine_Test_Support.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QtEndian>

#include <functional>

namespace {

constexpr std::int64_t Block = 256;
constexpr std::int64_t Firmware_Size = 24 * Block - 100;
constexpr std::int64_t Reply_Wait_Ms = 3000;
constexpr std::int64_t Read_Wait_Ms = 5000;
constexpr std::int64_t Quiet_Wait_Ms = 20;

bool Is_Write_At(const TSent_Request &R, std::int64_t Address) {
  return Is_Block_Write(R) && Address_Of(R.Bytes) == Address;
}

bool Is_CSS_Write(const TSent_Request &R) {
  return R.Bytes.size() > 14 && Address_Of(R.Bytes) == Firmware_CSS_Address && Command_Of(R.Bytes) == Alternate_Write;
}

// True the first time Match holds, never again.
std::function<bool(const TSent_Request &)> Once(std::function<bool(const TSent_Request &)> Match) {
  return [Match = std::move(Match), Done = false](const TSent_Request &R) mutable {
    if (Done || !Match(R))
      return false;
    Done = true;
    return true;
  };
}

class Doubtful_Reply : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    Firmware = Random_Image(Firmware_Size, 7);
    Configuration = Random_Image(Configuration_Size, 8);
    ASSERT_TRUE(Write_File(Dir.filePath("QF-5120.sim"), Firmware));
    ASSERT_TRUE(Write_File(Dir.filePath("bank.bin"), Configuration));
  }

  TJob Job(bool Read_Firmware = false, bool Read_Configuration = false) const {
    return Configurator_Job(Dir.filePath("QF-5120.sim"), Dir.filePath("bank.bin"), Read_Firmware,
                            Read_Configuration);
  }

  QByteArray CSS_Record() const {
    std::uint32_t Sum = 0;
    for (qsizetype I = 0; I < ((Firmware_Size + Block - 1) / Block) * Block; ++I)
      Sum += I < Firmware.size() ? static_cast<std::uint8_t>(Firmware[I]) : 0;
    QByteArray Record(12, '\0');
    qToLittleEndian<quint32>(Firmware_Start, Record.data());
    qToLittleEndian<quint32>(Firmware_Start + Firmware_Size, Record.data() + 4);
    qToLittleEndian<quint32>(Sum, Record.data() + 8);
    return Record;
  }

  // Every image and the CSS record are in the device's flash.
  ::testing::AssertionResult Holds_Everything(const TEngine_Harness &H) const {
    if (H.Device.Read_Flash(Firmware_Start, Firmware_Size) != Firmware)
      return ::testing::AssertionFailure() << "the firmware differs";
    if (H.Device.Read_Flash(Configuration_Start, Configuration_Size) != Configuration)
      return ::testing::AssertionFailure() << "the configuration differs";
    if (H.Device.Read_Flash(Firmware_CSS_Address, 12) != CSS_Record())
      return ::testing::AssertionFailure() << "the CSS record differs";
    return ::testing::AssertionSuccess();
  }

  static bool Ended_OK(const TEngine_Harness &H) {
    return H.Engine->Status().Status_Firmware == Bank_Code::OK && H.Engine->Status().Status_Project == Bank_Code::OK;
  }

  QTemporaryDir Dir;
  QByteArray Firmware;
  QByteArray Configuration;
};

struct TFault_Case {
  const char *Name;
  bool Read_Firmware;
  std::function<void(TEngine_Harness &)> Set_Up;
};

TEST_F(Doubtful_Reply, Device_Holds_Every_Block_And_Record_When_The_Run_Ends_OK) {
  const std::int64_t Block_5 = Firmware_Start + 5 * Block;
  const std::int64_t Block_6 = Firmware_Start + 6 * Block;
  const std::int64_t Last_Firmware_Block = Firmware_Start + 23 * Block;
  const TFault_Case Cases[] = {
      {"one O.K. duplicated, the next write refused once", false,
       [=](TEngine_Harness &H) {
         H.Duplicate_Reply = Once([=](const TSent_Request &R) { return Is_Write_At(R, Block_5); });
         H.Refuse_Request = Once([=](const TSent_Request &R) { return Is_Write_At(R, Block_6); });
       }},
      {"a slow device that answers every queued copy, the next write refused", false,
       [=](TEngine_Harness &H) {
         H.Serial_Write_Ms = 3200;
         H.Refuse_Request = Once([=](const TSent_Request &R) { return Is_Write_At(R, Block_6); });
       }},
      {"every reply duplicated", false,
       [](TEngine_Harness &H) { H.Duplicate_Reply = [](const TSent_Request &) { return true; }; }},
      {"the last firmware block duplicated, the CSS record refused", false,
       [=](TEngine_Harness &H) {
         H.Duplicate_Reply = Once([=](const TSent_Request &R) { return Is_Write_At(R, Last_Firmware_Block); });
         H.Refuse_Request = Once(Is_CSS_Write);
       }},
      {"a duplicate in the firmware, which is read back", true,
       [=](TEngine_Harness &H) {
         H.Duplicate_Reply = Once([=](const TSent_Request &R) { return Is_Write_At(R, Block_5); });
         H.Refuse_Request = Once([=](const TSent_Request &R) { return Is_Write_At(R, Block_6); });
       }},
      {"a duplicate in the configuration, only the firmware read back", true,
       [](TEngine_Harness &H) {
         H.Duplicate_Reply =
             Once([](const TSent_Request &R) { return Is_Write_At(R, Configuration_Start + Block); });
         H.Refuse_Request = Once([](const TSent_Request &R) { return Is_Write_At(R, Configuration_Start + 2 * Block); });
       }},
  };
  for (const TFault_Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    TEngine_Harness H(Job(C.Read_Firmware), {});
    C.Set_Up(H);
    ASSERT_TRUE(H.Run());
    EXPECT_TRUE(Ended_OK(H));
    EXPECT_TRUE(Holds_Everything(H));
    // The trace says why it read back.
    EXPECT_TRUE(H.Engine->Notes().join('\n').contains(QStringLiteral("doubtful acknowledgement")));
    // Everything was proven before the application was started.
    const auto Run_Application = [](const TSent_Request &R) { return R.Bytes == "00000000410000"; };
    ASSERT_EQ(Sent_Where(H, Run_Application).size(), 1u);
    EXPECT_TRUE(Run_Application(H.Sent.back()));
  }
}

// Duplicated and late replies at every spacing: the run never ends OK with
// the device lacking a byte, and with a device that keeps its flash it gets
// there.
TEST_F(Doubtful_Reply, Sweep_Of_Duplicated_And_Delayed_Replies) {
  for (const bool Delay : {false, true}) {
    for (int N = 2; N <= 13; ++N) {
      SCOPED_TRACE(testing::Message() << (Delay ? "every Nth reply held past the wait, N = " : "every Nth reply "
                                                                                               "duplicated, N = ")
                                      << N);
      TEngine_Harness H(Job(), {});
      int Replies = 0;
      const auto Nth = [N, &Replies](const TSent_Request &R) { return R.Bytes.size() > 14 && ++Replies % N == 0; };
      if (Delay)
        H.Delay_Reply = [Nth](const TSent_Request &R) mutable -> std::int64_t { return Nth(R) ? 3500 : 0; };
      else
        H.Duplicate_Reply = Nth;
      // A write refused now and then lands right after a doubtful reply
      // somewhere in the sweep.
      int Writes = 0;
      H.Refuse_Request = [&Writes](const TSent_Request &R) { return Is_Block_Write(R) && ++Writes % 11 == 0; };
      ASSERT_TRUE(H.Run());
      EXPECT_TRUE(Ended_OK(H));
      EXPECT_TRUE(Holds_Everything(H));
    }
  }
}

// The same faults while the run reads its own images back: a repeated or
// late answer to one read taken for the next read's would put a wrong block
// in the read-back file. The device holds every byte, so the run must end
// OK; a lost reply costs one read wait.
TEST_F(Doubtful_Reply, Sweep_Of_Faults_During_Read_Back) {
  for (const TLink_Fault Fault : {TLink_Fault::Duplicate, TLink_Fault::Hold_Past_Write_Wait,
                                  TLink_Fault::Hold_Past_Read_Wait, TLink_Fault::Lose}) {
    for (int N = 2; N <= 13; ++N) {
      SCOPED_TRACE(testing::Message() << "fault " << static_cast<int>(Fault) << ", every " << N << "th reply");
      TEngine_Harness H(Job(true, true), {});
      Fault_Every_Nth(H, Fault, N, [](const TSent_Request &R) { return R.Bytes.size() > 14 || Is_Read(R); });
      ASSERT_TRUE(H.Run());
      EXPECT_TRUE(Ended_OK(H)) << H.Engine->Notes().join('\n').toStdString();
      EXPECT_TRUE(Holds_Everything(H));
    }
  }
}

// A device whose flash reads back other bytes fails its compare through the
// same faults: what is read again is never taken for what was written.
TEST_F(Doubtful_Reply, A_Device_That_Reads_Back_Other_Bytes_Fails_Through_Faults) {
  for (const TLink_Fault Fault : {TLink_Fault::Duplicate, TLink_Fault::Hold_Past_Read_Wait, TLink_Fault::Lose}) {
    for (int N = 3; N <= 7; ++N) {
      SCOPED_TRACE(testing::Message() << "fault " << static_cast<int>(Fault) << ", every " << N << "th reply");
      TDevice_Options Options;
      Options.Corrupt_Read_Address = Firmware_Start + 5 * Block + 17;
      TEngine_Harness H(Job(true), Options);
      Fault_Every_Nth(H, Fault, N, [](const TSent_Request &R) { return R.Bytes.size() > 14 || Is_Read(R); });
      ASSERT_TRUE(H.Run());
      EXPECT_EQ(H.Engine->Status().Status_Firmware, Bank_Code::Error_After_Read);
    }
  }
}

// The STM32 sector buffer and binary frames are read back and written
// again their own way.
TEST(Doubtful_Reply_Paths, Sector_And_Binary_Writes_End_OK_Only_Complete) {
  constexpr std::int64_t STM32_Flash_Base = 0x08000000;
  constexpr std::int32_t STM32_Start = 0x08020000;
  constexpr std::int64_t Binary_Start = 0x20000;
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  // More than one 128 KiB sector of the STM32 loader's buffer.
  const QByteArray Image = Random_Image(0x20000 + 3000, 31);
  ASSERT_TRUE(Write_File(Dir.filePath("image.sim"), Image));
  for (const bool STM32 : {true, false}) {
    for (int Refuse_Every = 3; Refuse_Every <= 6; ++Refuse_Every) {
      SCOPED_TRACE(testing::Message() << (STM32 ? "STM32 sectors" : "binary frames") << ", every " << Refuse_Every
                                      << "th write refused, every reply duplicated");
      TJob Job = Configurator_Job(Dir.filePath("image.sim"), {}, false, false);
      TOperation &O = Job.Operation_List.front();
      O.Write_CSS = false;
      TDevice_Options Options;
      std::int64_t Start = Binary_Start;
      if (STM32) {
        Start = STM32_Start;
        O.StartAddress_Bank = STM32_Start;
        Job.Job_Settings.STM32_Present = true;
        Job.Job_Settings.Address_Protection_STM32 = STM32_Start;
        Job.Operation_List_STM32 = {O};
        Options.Loader_Name = "STM32";
        Options.Flash_Base = STM32_Flash_Base;
        Options.Protection_Values = {{STM32_Start, Configurator_Protection}};
      } else {
        O.StartAddress_Bank = Binary_Start;
        O.Memory_Type = 2;
      }
      TEngine_Harness H(Job, Options);
      H.Duplicate_Reply = [](const TSent_Request &) { return true; };
      int Writes = 0;
      H.Refuse_Request = [&Writes, Refuse_Every](const TSent_Request &R) {
        return R.Bytes.size() > 100 && ++Writes % Refuse_Every == 0;
      };
      ASSERT_TRUE(H.Run());
      EXPECT_EQ(H.Engine->Status().Status_Firmware, Bank_Code::OK);
      EXPECT_EQ(H.Device.Read_Flash(Start, Image.size()), Image);
    }
  }
}

// A reply lost once costs one wait and the copy sent again; the next block
// goes out as soon as the copy is answered. What the lost copy may still
// owe is proven away at the end after a write; after a block read back it
// is awaited for the quiet wait only, since a read-back that a late answer
// shifted differs from its image and is read again.
TEST_F(Doubtful_Reply, Lost_Reply_Costs_One_Wait) {
  struct TCase {
    const char *Name;
    bool Read_Back;
    bool (*Kind)(const TSent_Request &);
    std::int64_t Wait_Ms;
    std::int64_t Next_Within_Ms;
  };
  const TCase Cases[] = {
      // The device answers in 1 ms.
      {"a write acknowledgement", false, Is_Block_Write, Reply_Wait_Ms, 1},
      {"a block read back", true, Is_Read, Read_Wait_Ms, 1 + Quiet_Wait_Ms + 1},
  };
  const std::int64_t Block_5 = Firmware_Start + 5 * Block;
  for (const TCase &C : Cases) {
    SCOPED_TRACE(C.Name);
    TEngine_Harness H(Job(C.Read_Back), {});
    H.Reply_Script = [Lost = Once([&C, Block_5](const TSent_Request &R) {
                        return C.Kind(R) && Address_Of(R.Bytes) == Block_5;
                      })](const TSent_Request &R, QByteArray &) mutable { return !Lost(R); };
    ASSERT_TRUE(H.Run());
    const std::vector<TSent_Request> Sent = Sent_Where(H, C.Kind);
    std::size_t First = 0;
    while (First < Sent.size() && Address_Of(Sent[First].Bytes) != Block_5)
      ++First;
    ASSERT_LT(First + 2, Sent.size());
    EXPECT_EQ(Address_Of(Sent[First + 1].Bytes), Block_5);
    EXPECT_EQ(Sent[First + 1].Time_Ms - Sent[First].Time_Ms, C.Wait_Ms + 1);
    EXPECT_EQ(Address_Of(Sent[First + 2].Bytes), Block_5 + Block);
    EXPECT_LE(Sent[First + 2].Time_Ms - Sent[First + 1].Time_Ms, C.Next_Within_Ms);
    EXPECT_TRUE(Ended_OK(H));
    EXPECT_TRUE(Holds_Everything(H));
  }
}

// One reply that took its time (a busy loader, within the wait) is no
// measure of the link: the reads of a proof follow one another at the
// device's usual pace, not twice that one reply's time apart.
TEST_F(Doubtful_Reply, One_Slow_Reply_Does_Not_Slow_Every_Proof_Read) {
  TEngine_Harness H(Job(), {});
  H.Delay_Reply = [](const TSent_Request &R) -> std::int64_t {
    return Is_Write_At(R, Firmware_Start + 3 * Block) ? 2500 : 0;
  };
  H.Reply_Script = [Lost = Once([](const TSent_Request &R) { return Is_Write_At(R, Firmware_Start + 10 * Block); })](
                       const TSent_Request &R, QByteArray &) mutable { return !Lost(R); };
  ASSERT_TRUE(H.Run());
  EXPECT_TRUE(Ended_OK(H));
  EXPECT_TRUE(Holds_Everything(H));
  const std::vector<TSent_Request> Reads = Sent_Where(H, Is_Read);
  ASSERT_GE(Reads.size(), 10u);
  for (std::size_t I = 1; I + 1 < Reads.size(); ++I)
    EXPECT_LE(Reads[I].Time_Ms - Reads[I - 1].Time_Ms, 100) << "read " << I;
}

// A link that loses one reply in a few is lossy, not broken. A
// configuration is mostly zeros, so many of the blocks a proof reads carry
// the same bytes: a lost answer must not be owed again by each of them,
// or the proof runs out of tries on a device that answers.
TEST_F(Doubtful_Reply, Proof_Over_A_Lossy_Link_Ends_OK) {
  QByteArray Zeros(Configuration_Size, '\0');
  for (int I = 0; I < 100; ++I)
    Zeros[I] = static_cast<char>(7 * I);
  Configuration = Zeros;
  ASSERT_TRUE(Write_File(Dir.filePath("bank.bin"), Configuration));
  for (const int N : {4, 6}) {
    for (int Phase = 0; Phase < N; ++Phase) {
      SCOPED_TRACE(testing::Message() << "every " << N << "th transfer reply lost, from the " << Phase << "th on");
      TEngine_Harness H(Job(true, true), {});
      H.Reply_Script = [N, Count = Phase](const TSent_Request &R, QByteArray &) mutable {
        return !(R.Bytes.size() > 14 || Is_Read(R)) || ++Count % N != 0;
      };
      ASSERT_TRUE(H.Run());
      EXPECT_TRUE(Ended_OK(H)) << H.Engine->Notes().join('\n').toStdString();
      EXPECT_TRUE(Holds_Everything(H));
    }
  }
}

// A clean run reads nothing back and adds only the short quiet wait.
TEST_F(Doubtful_Reply, Clean_Run_Reads_Nothing_Back) {
  TEngine_Harness H(Job(), {});
  ASSERT_TRUE(H.Run());
  EXPECT_TRUE(Ended_OK(H));
  EXPECT_TRUE(Holds_Everything(H));
  EXPECT_TRUE(Sent_Where(H, Is_Read).empty());
  EXPECT_TRUE(H.Engine->Notes().isEmpty());
  const TSent_Request Last_Write = Sent_Where(H, Is_Block_Write).back();
  EXPECT_EQ(H.Sent.back().Time_Ms - Last_Write.Time_Ms, 1 + 20 + 1);
}

// What cannot be read back cannot be proven: the run ends in Error and says
// so, never OK.
TEST_F(Doubtful_Reply, What_Cannot_Be_Proven_Ends_In_Error) {
  struct TCase {
    const char *Name;
    std::function<void(TEngine_Harness &, const QString &)> Set_Up;
    const char *Sentence;
    std::uint8_t Code;
  };
  const TCase Cases[] = {
#ifndef _WIN32
      // Windows keeps a file that the run holds open in its folder: there it
      // cannot go while the run lasts.
      {"the image file is gone by the end",
       [](TEngine_Harness &H, const QString &File) {
         H.Duplicate_Reply = [](const TSent_Request &) { return true; };
         H.On_Send = [File](TEngine_Harness &, const TSent_Request &R) {
           if (Is_CSS_Write(R))
             QFile::remove(File);
         };
       },
       "can no longer be read", Bank_Code::Error},
#endif
      {"the device keeps its old bytes however often they are written",
       [](TEngine_Harness &H, const QString &) {
         H.Duplicate_Reply = [](const TSent_Request &) { return true; };
         H.Refuse_Request = [](const TSent_Request &R) { return Is_Write_At(R, Firmware_Start + 3 * Block); };
         H.Reply_Script = [](const TSent_Request &R, QByteArray &Reply) {
           if (Is_Write_At(R, Firmware_Start + 3 * Block))
             Reply = "O.K.";
           return true;
         };
       },
       "still differs", Bank_Code::Error_After_Read},
  };
  for (const TCase &C : Cases) {
    SCOPED_TRACE(C.Name);
    const QString File = Dir.filePath("QF-5120.sim");
    ASSERT_TRUE(Write_File(File, Firmware));
    TEngine_Harness H(Job(), {});
    C.Set_Up(H, File);
    ASSERT_TRUE(H.Run());
    EXPECT_EQ(H.Engine->Status().Status_Firmware, C.Code);
    EXPECT_TRUE(H.Engine->Notes().join('\n').contains(QLatin1String(C.Sentence)))
        << H.Engine->Notes().join('\n').toStdString();
    EXPECT_TRUE(Sent_Where(H, [](const TSent_Request &R) { return R.Bytes == "00000000410000"; }).empty());
  }
}

}  // namespace
