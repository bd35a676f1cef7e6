// The simulated QD-5120: its two modes, its identification, how strictly
// its loader reads commands, its flash, and the faults its options switch
// on.

#include "device/Device_Model.h"

#include <gtest/gtest.h>

namespace {

// Feeds requests to a simulated device through Receive and checks the replies, the log verdicts
// and the flash they leave behind. Write and Read build loader commands in the classic hex form,
// In_Loader starts a model in its loader so that no hand-over is needed, and Only_Reply unwraps a
// single answer. Time is a plain number of milliseconds passed with the request, so start-up and
// latency are checked without waiting. Flash, counters and unlock state live in the model and
// build up over successive calls, so the order of requests within a test matters, while separate
// models share nothing.
constexpr std::uint16_t App = 10000;
constexpr std::uint16_t Boot = 2008;
constexpr std::uint16_t Requester = 50000;
// The explicit length keeps the two zero bytes. Built from the literal alone, the array would end
// at the first zero and hold just 0x02.
const QByteArray Enter_Boot("\x02\x00\x00", 3);

// Pads with zeros but does not cut: Hex(0x8000, 6) gives "008000", while a value too wide for its
// field comes out longer and shifts the fields behind it. Upper case matters because the loader
// rejects lower-case digits.
QByteArray Hex(std::uint64_t Value, int Digits) {
  return QByteArray::number(static_cast<qulonglong>(Value), 16).toUpper().rightJustified(Digits, '0');
}

// A classic write with data and its check byte.
QByteArray Write(std::int64_t Address, const QByteArray &Data, int Command = 0x02, int Memory_Type = 0) {
  // Exclusive-or over the data alone, without the header. Sixteen equal bytes cancel to 00, and a
  // single 0xAB is its own check byte.
  std::uint8_t Check = 0;
  for (const char B : Data)
    Check ^= static_cast<std::uint8_t>(B);
  // The header is 2 + 6 + 2 + 4 = 14 characters, the offset at which the refusal cases cut a
  // request apart. The length counts the data bytes and leaves out the check byte.
  return Hex(Memory_Type, 2) + Hex(static_cast<std::uint64_t>(Address), 6) + Hex(Command, 2) + Hex(Data.size(), 4) +
         Data.toHex().toUpper() + Hex(Check, 2);
}

// A read is the bare 14-character header with memory type 00: no data and no check byte follow.
QByteArray Read(std::int64_t Address, int Length) {
  return "00" + Hex(static_cast<std::uint64_t>(Address), 6) + "03" + Hex(Length, 4);
}

// Takes the options by value, so a caller can pass its own set and keep it unchanged, or start
// from the defaults and adjust the result before building the model.
TDevice_Options In_Loader(TDevice_Options Options = {}) {
  Options.Starts_In_Boot_Loader = true;
  return Options;
}

// Gives nullopt for silence and also for two or more replies. An empty optional is unequal to any
// byte array, so a comparison with the expected text fails in both cases.
std::optional<QByteArray> Only_Reply(const std::vector<TDevice_Reply> &Replies) {
  if (Replies.size() != 1)
    return std::nullopt;
  return Replies[0].Bytes;
}

TEST(Device_Model, Application_Hands_Over_And_Comes_Back) {
  TDevice_Options Options;
  // Entry is asked for at 10 ms, so the loader is ready at 10 + 300 = 310: the request at 309 gets
  // nothing and the one at 310 is answered.
  Options.Boot_Entry_Ms = 300;
  TDevice_Model D(Options);
  EXPECT_EQ(Only_Reply(D.Receive("READSTATUS", App, Requester, 0)), QByteArray("RUN"));
  EXPECT_TRUE(D.Receive("00000000500000", Boot, Requester, 0).empty()) << "no loader while the application runs";
  // The hand-over sends no reply, so the change of mode has to be read from the model itself.
  EXPECT_TRUE(D.Receive(Enter_Boot, App, Requester, 10).empty());
  EXPECT_TRUE(D.In_Boot_Loader());
  EXPECT_TRUE(D.Receive("00000000500000", Boot, Requester, 309).empty()) << "the loader is still starting";
  EXPECT_EQ(Only_Reply(D.Receive("00000000500000", Boot, Requester, 310)), D.Identification_Reply());
  EXPECT_TRUE(D.Receive("READSTATUS", App, Requester, 400).empty()) << "no application in the loader";
  // Command 0x41 with no data leaves the loader, again without a reply. The application answers at
  // the same millisecond, so the way back has no start-up delay here.
  EXPECT_TRUE(D.Receive("00000000410000", Boot, Requester, 500).empty());
  EXPECT_FALSE(D.In_Boot_Loader());
  EXPECT_EQ(Only_Reply(D.Receive("READSTATUS", App, Requester, 500)), QByteArray("RUN"));
  // Eight calls to Receive give eight entries, unanswered ones included. Index 2 is the hand-over
  // at 10 ms, and index 3 is the identify at 309 ms, which counts as ignored and not as rejected.
  ASSERT_EQ(D.Log().size(), 8u);
  EXPECT_EQ(D.Log()[2].Time_Ms, 10);
  EXPECT_EQ(D.Log()[2].Port, App);
  EXPECT_EQ(D.Log()[3].Verdict, TDevice_Verdict::Ignored);
  EXPECT_TRUE(D.Log_Of(TDevice_Verdict::Rejected).empty());
}

TEST(Device_Model, Answers_Identify_With_Its_Own_Name) {
  TDevice_Options Options = In_Loader();
  Options.Loader_Name = "MK6X";
  Options.Boot_Version = 12;
  TDevice_Model D(Options);
  // "BOOT_" "MK6X", filler up to character 20, version "12", filler to 32.
  EXPECT_EQ(Only_Reply(D.Receive("00000000500000", Boot, Requester, 0)),
            QByteArray("BOOT_MK6X" "..........." "12" ".........."));
}

TEST(Device_Model, Answers_On_Its_Boot_Ports_Only) {
  TDevice_Options Options = In_Loader();
  // Replaces the port list, so the 2008 that the other tests use is no longer served by this
  // model.
  Options.Boot_Ports = {2007};
  TDevice_Model D(Options);
  EXPECT_TRUE(D.Receive("00000000500000", 2008, Requester, 0).empty());
  const std::vector<TDevice_Reply> Replies = D.Receive("00000000500000", 2007, Requester, 0);
  ASSERT_EQ(Replies.size(), 1u);
  EXPECT_EQ(Replies[0].To_Port, 2007) << "the loader on 2007 replies to 2007";
  // With the default ports, a request to 2008 is answered to the port it came from, 50000 here.
  // The at(0) throws if there is no reply, where an index would read past the end.
  TDevice_Model Primary(In_Loader());
  EXPECT_EQ(Primary.Receive("00000000500000", 2008, Requester, 0).at(0).To_Port, Requester);
}

TEST(Device_Model, Protection_Value_Reads_As_Its_Digits) {
  TDevice_Model D(In_Loader());
  // Asks for 0x0080 = 128 bytes at 0x078000, hence the 256 hex digits. The first four bytes hold
  // the protection value 0x000001E0, high byte first, and erased 0xFF follows.
  const std::optional<QByteArray> Reply = Only_Reply(D.Receive("00078000030080", Boot, Requester, 0));
  ASSERT_TRUE(Reply.has_value());
  EXPECT_EQ(Reply->size(), 256);
  EXPECT_TRUE(Reply->startsWith("000001E0FFFF"));
  EXPECT_EQ(*Reply, Reply->toUpper());
}

TEST(Device_Model, Writes_And_Reads_The_Flash) {
  TDevice_Model D(In_Loader());
  const QByteArray Data = QByteArray::fromHex("00112233445566778899AABBCCDDEEFF");
  EXPECT_EQ(Only_Reply(D.Receive(Write(0x8000, Data), Boot, Requester, 0)), QByteArray("O.K."));
  // Looks into the flash directly, so the write is proved before the read command is relied on.
  EXPECT_EQ(D.Read_Flash(0x8000, Data.size()), Data);
  EXPECT_EQ(Only_Reply(D.Receive(Read(0x8000, 16), Boot, Requester, 0)), Data.toHex().toUpper());
  // The reset record carries no check byte.
  EXPECT_EQ(Only_Reply(D.Receive("00007A0002000C" + QByteArray(24, 'F'), Boot, Requester, 0)), QByteArray("O.K."));
  EXPECT_TRUE(D.Log_Of(TDevice_Verdict::Rejected).empty());
}

TEST(Device_Model, Refuses_What_A_Real_Loader_Refuses) {
  const QByteArray Block = QByteArray(16, '\x5A');
  QByteArray Wrong_Check = Write(0x8000, Block);
  // Picks a digit that surely differs from the right one. The block's sixteen equal bytes give
  // check byte 00, which becomes 01 here.
  Wrong_Check.back() = Wrong_Check.back() == '0' ? '1' : '0';
  QByteArray Lower_Case = Write(0x8000, QByteArray::fromHex("ABCDEF"));
  // The header stays in upper case so that the data digits alone can be the cause of the refusal.
  Lower_Case = Lower_Case.left(14) + Lower_Case.mid(14).toLower();
  struct Case {
    const char *Name;
    QByteArray Loader;
    QByteArray Request;
  };
  // Lengths are chosen to break one rule at a time. The short write keeps 30 digits, 15 of the 16
  // bytes announced, and chopped(2) keeps all the data but drops the check byte. The reset record
  // at 0x7A00 may lack its check byte when it is twelve 0xFF; twelve zero bytes do not get that
  // exception.
  const Case Cases[] = {
      {"lower-case header", "MK64", "000080000b0010" + Write(0x8000, Block).mid(14)},
      {"lower-case data", "MK64", Lower_Case},
      {"wrong check byte", "MK64", Wrong_Check},
      {"data shorter than its length", "MK64", Write(0x8000, Block).left(14 + 30)},
      {"data longer than its length", "MK64", Write(0x8000, Block) + "00"},
      {"no check byte outside the reset record", "MK64", Write(0x8000, Block).chopped(2)},
      {"reset record of other bytes", "MK64", "00007A0002000C" + QByteArray(24, '0')},
      {"0x02 at 0x78000 to an MK64", "MK64", Write(0x78000, Block, 0x02)},
      {"0x02 at 0x78000 to an MK6X", "MK6X", Write(0x78000, Block, 0x02)},
      {"0x02 at 0x70000 to another loader", "QX-7", Write(0x70000, Block, 0x02)},
      {"memory type 2 in a text command", "MK64", Write(0x8000, Block, 0x02, 2)},
      {"unknown command", "MK64", "00008000770000"},
      {"identify with a length", "MK64", "00000000500001"},
      {"after-identify without its zero byte", "MK64", "00000000420000"},
      {"read of nothing", "MK64", Read(0x8000, 0)},
      {"read outside the flash", "MK64", Read(0xFFFF80, 256)},
      {"write before the unlock", "ESP32", Write(0x8000, Block)},
      {"short header", "MK64", "0000800002"},
  };
  for (const Case &C : Cases) {
    TDevice_Options Options = In_Loader();
    Options.Loader_Name = C.Loader;
    // A new model for each case, so that the log holds exactly one entry and no unlock or write
    // carries over from the case before.
    TDevice_Model D(Options);
    const QByteArray Before = D.Flash();
    const std::vector<TDevice_Reply> Replies = D.Receive(C.Request, Boot, Requester, 0);
    // Stops the test before the index below if the request was not logged.
    ASSERT_EQ(D.Log().size(), 1u);
    EXPECT_EQ(D.Log()[0].Verdict, TDevice_Verdict::Rejected) << C.Name;
    EXPECT_EQ(Only_Reply(Replies), QByteArray(Device_Negative_Reply)) << C.Name;
    // Compared inside EXPECT_TRUE so that a failure does not print two whole flash images.
    EXPECT_TRUE(D.Flash() == Before) << C.Name;
  }
}

TEST(Device_Model, Write_Code_Each_Loader_Wants) {
  struct Case {
    QByteArray Loader;
    std::int64_t Address;
    int Command;
    bool Accepted;
  };
  // The addresses sit at the edges: 256 bytes from 0x77F00 end at 0x77FFF, just below 0x78000, and
  // from 0x6FF00 they end just below 0x70000. An MK64 takes 0x0B on both sides of 0x78000. QX-7
  // rejects 0x02 at 0x77F00 but takes it at 0x6FF00 and at 0x78000, so its rule is a band and not
  // a single limit.
  const Case Cases[] = {
      {"MK64", 0x77F00, 0x02, true},  {"MK64", 0x78000, 0x0B, true}, {"MK64", 0x77F00, 0x0B, true},
      {"QX-7", 0x70000, 0x0B, true},  {"QX-7", 0x78000, 0x02, true}, {"QX-7", 0x6FF00, 0x02, true},
      {"QX-7", 0x77F00, 0x02, false}, {"MK6X", 0x78100, 0x02, false},
  };
  for (const Case &C : Cases) {
    TDevice_Options Options = In_Loader();
    Options.Loader_Name = C.Loader;
    TDevice_Model D(Options);
    // The reply is dropped because the verdict in the log tells acceptance. The 256 equal bytes
    // also check that the length field carries 0100 correctly.
    D.Receive(Write(C.Address, QByteArray(256, '\x01'), C.Command), Boot, Requester, 0);
    EXPECT_EQ(D.Log()[0].Verdict == TDevice_Verdict::Accepted, C.Accepted)
        << C.Loader.toStdString() << " " << std::hex << C.Address << " " << C.Command;
  }
}

TEST(Device_Model, Family_Loaders_Want_The_Unlock_Word_And_Their_Form) {
  for (const QByteArray &Loader : {QByteArray("ESP32"), QByteArray("STM32")}) {
    TDevice_Options Options = In_Loader();
    Options.Loader_Name = Loader;
    TDevice_Model D(Options);
    // Silence becomes an empty text, which matches neither acknowledgement. The unlock has to come
    // first, since these loaders reject a write before it.
    const QByteArray Ack = Only_Reply(D.Receive(Options.Unlock_Word, Boot, Requester, 0)).value_or("");
    // The two families confirm the same unlock word with different texts, so a caller cannot wait
    // for one fixed answer.
    EXPECT_EQ(Ack, Loader == "ESP32" ? QByteArray("O.K.") : QByteArray("PROGRAMMAZIONE O.K."));
    // STM32 reads the wide form: 8 address digits, no memory type.
    const QByteArray Request = Loader == "ESP32" ? Write(0x9000, "\xAB") : QByteArray("00009000" "02" "0001" "AB" "AB");
    EXPECT_EQ(Only_Reply(D.Receive(Request, Boot, Requester, 0)), QByteArray("O.K.")) << Loader.toStdString();
    EXPECT_EQ(D.Read_Flash(0x9000, 1), QByteArray("\xAB")) << Loader.toStdString();
  }
}

TEST(Device_Model, Fault_Options) {
  const QByteArray Data(16, '\x33');
  {
    TDevice_Options Options = In_Loader();
    // Counts replies from one: the first leaves, the second is lost, the third leaves again.
    Options.Lose_Reply_Every = 2;
    TDevice_Model D(Options);
    EXPECT_EQ(D.Receive(Read(0x8000, 16), Boot, Requester, 0).size(), 1u);
    EXPECT_EQ(D.Receive(Read(0x8000, 16), Boot, Requester, 0).size(), 0u);
    EXPECT_EQ(D.Receive(Read(0x8000, 16), Boot, Requester, 0).size(), 1u);
  }
  {
    TDevice_Options Options = In_Loader();
    Options.Truncate_Reply_Every = 1;
    TDevice_Model D(Options);
    // The full reply to 16 bytes is 32 digits; cut in half, 16 characters are left.
    EXPECT_EQ(Only_Reply(D.Receive(Read(0x8000, 16), Boot, Requester, 0))->size(), 16);
  }
  {
    TDevice_Options Options = In_Loader();
    Options.Refuse_Write_Every = 2;
    TDevice_Model D(Options);
    EXPECT_EQ(Only_Reply(D.Receive(Write(0x8000, Data), Boot, Requester, 0)), QByteArray("O.K."));
    EXPECT_EQ(Only_Reply(D.Receive(Write(0x9000, Data), Boot, Requester, 0)), QByteArray("ERROR"));
    // Refused marks a well-formed write that the fault option turned down. Rejected is kept for
    // requests that break the loader's rules, though both answer ERROR.
    EXPECT_EQ(D.Log().back().Verdict, TDevice_Verdict::Refused);
    EXPECT_EQ(D.Read_Flash(0x9000, 16), QByteArray(16, '\xFF')) << "a refused write writes nothing";
  }
  {
    TDevice_Options Options = In_Loader();
    Options.Corrupt_Read_Address = 0x8005;
    TDevice_Model D(Options);
    D.Receive(Write(0x8000, Data), Boot, Requester, 0);
    QByteArray Expected = Data;
    // 0x8005 less the start of the read, 0x8000, is index 5. That byte comes back as 0x32 in place
    // of 0x33.
    Expected[5] = '\x32';
    EXPECT_EQ(Only_Reply(D.Receive(Read(0x8000, 16), Boot, Requester, 0)), Expected.toHex().toUpper());
    EXPECT_EQ(D.Read_Flash(0x8000, 16), Data) << "the flash itself is whole";
  }
  {
    TDevice_Options Options = In_Loader();
    Options.Reply_Latency_Ms = 7;
    Options.Write_Latency_Ms = 30;
    TDevice_Model D(Options);
    EXPECT_EQ(D.Receive(Read(0x8000, 16), Boot, Requester, 0).at(0).Delay_Ms, 7);
    // A write adds both delays, 7 + 30 = 37 ms, while the read above waits for the reply latency
    // alone.
    EXPECT_EQ(D.Receive(Write(0x8000, Data), Boot, Requester, 0).at(0).Delay_Ms, 37);
  }
  {
    TDevice_Options Options = In_Loader();
    Options.Silent = true;
    TDevice_Model D(Options);
    EXPECT_TRUE(D.Receive("00000000500000", Boot, Requester, 0).empty());
    // A silent device still logs what reaches it, so a test can tell an unanswered request from
    // one that never came.
    EXPECT_EQ(D.Log().at(0).Verdict, TDevice_Verdict::Ignored);
  }
  {
    // A device that dies mid-way: three requests answered, then nothing.
    TDevice_Options Options = In_Loader();
    Options.Silent_After = 3;
    TDevice_Model D(Options);
    for (int I = 0; I < 3; ++I)
      EXPECT_EQ(D.Receive(Read(0x8000, 16), Boot, Requester, 0).size(), 1u) << I;
    EXPECT_TRUE(D.Receive(Read(0x8000, 16), Boot, Requester, 0).empty());
    EXPECT_TRUE(D.Receive("00000000500000", Boot, Requester, 0).empty());
    // The read and the identify after the third answer both count as ignored: the limit covers
    // requests of different kinds.
    EXPECT_EQ(D.Count_Of(TDevice_Verdict::Ignored), 2);
  }
}

// A link that repeats replies, and replies held past the updater's wait
// while the device goes on answering: the faults change only when and how
// often a reply leaves, never what it says, and the flash takes every write
// when it comes. Every reply counts, whatever it answers.
TEST(Device_Model, Duplicated_And_Held_Replies) {
  const QByteArray Data(16, '\x5A');
  {
    TDevice_Options Options = In_Loader();
    Options.Duplicate_Reply_Every = 2;
    Options.Write_Latency_Ms = 4;
    TDevice_Model D(Options);
    // First reply of four, so it leaves once. The write is the second and the last read the
    // fourth; those two are doubled, which shows that one counter runs across all kinds of reply.
    EXPECT_EQ(D.Receive("00000000500000", Boot, Requester, 0).size(), 1u);
    const std::vector<TDevice_Reply> Twice = D.Receive(Write(0x8000, Data), Boot, Requester, 0);
    ASSERT_EQ(Twice.size(), 2u);
    for (const TDevice_Reply &R : Twice) {
      EXPECT_EQ(R.Bytes, QByteArray("O.K."));
      EXPECT_EQ(R.To_Port, Requester);
    }
    // One millisecond of default reply latency plus the 4 ms for a write.
    EXPECT_EQ(Twice[0].Delay_Ms, 5);
    EXPECT_EQ(Twice[1].Delay_Ms, 6) << "the copy trails the reply by a millisecond";
    EXPECT_EQ(D.Receive(Read(0x8000, 16), Boot, Requester, 0).size(), 1u);
    const std::vector<TDevice_Reply> Read_Twice = D.Receive(Read(0x8000, 16), Boot, Requester, 0);
    ASSERT_EQ(Read_Twice.size(), 2u);
    EXPECT_EQ(Read_Twice[0].Bytes, Data.toHex().toUpper());
    EXPECT_EQ(Read_Twice[1].Bytes, Read_Twice[0].Bytes);
    EXPECT_EQ(D.Count_Of(TDevice_Verdict::Accepted), 4) << "a repeated reply is no second request";
  }
  {
    TDevice_Options Options = In_Loader();
    // Holds replies 3 and 6, at 1 + 3500 = 3501 ms. With duplication on every sixth, reply 6 meets
    // both faults at once.
    Options.Hold_Reply_Every = 3;
    Options.Hold_Reply_Ms = 3500;
    Options.Duplicate_Reply_Every = 6;
    TDevice_Model D(Options);
    std::vector<std::vector<std::int64_t>> Delays;
    for (int I = 0; I < 7; ++I) {
      Delays.emplace_back();
      // Steps of 0x100 give each write its own area, so finding the data there proves that this
      // very write was carried out.
      for (const TDevice_Reply &R : D.Receive(Write(0x8000 + 0x100 * I, Data), Boot, Requester, I))
        Delays.back().push_back(R.Delay_Ms);
      // A held reply's write is in the flash at once.
      EXPECT_EQ(D.Read_Flash(0x8000 + 0x100 * I, 16), Data) << I;
    }
    // The sixth is held and repeated: the copy trails the held reply.
    EXPECT_EQ(Delays, (std::vector<std::vector<std::int64_t>>{{1}, {1}, {3501}, {1}, {1}, {3501, 3502}, {1}}));
  }
  {
    // A lost reply is not repeated.
    TDevice_Options Options = In_Loader();
    // Both faults fall on the second reply, and the loss wins: neither the reply nor a copy
    // leaves.
    Options.Lose_Reply_Every = 2;
    Options.Duplicate_Reply_Every = 2;
    TDevice_Model D(Options);
    EXPECT_EQ(D.Receive(Read(0x8000, 16), Boot, Requester, 0).size(), 1u);
    EXPECT_TRUE(D.Receive(Read(0x8000, 16), Boot, Requester, 0).empty());
  }
}

TEST(Device_Model, Without_The_Log_Keeps_Counts_And_The_Last_Request) {
  TDevice_Options Options = In_Loader();
  Options.Keep_Log = false;
  TDevice_Model D(Options);
  // Sixteen bytes a step from 0x8000 end at 0xBE7F, well below the addresses where the write code
  // 0x02 is restricted.
  for (int I = 0; I < 1000; ++I)
    D.Receive(Write(0x8000 + 16 * I, QByteArray(16, '\x11')), Boot, Requester, I);
  // Command 0x77 is unknown and gets rejected, then port 2007, not among the default boot ports,
  // gets ignored. With the 1000 writes that makes 1002 requests, and the ignored one is still the
  // last request.
  D.Receive("00008000770000", Boot, Requester, 2000);
  D.Receive("00000000500000", 2007, Requester, 2001);
  EXPECT_TRUE(D.Log().empty());
  EXPECT_EQ(D.Requests(), 1002);
  EXPECT_EQ(D.Count_Of(TDevice_Verdict::Accepted), 1000);
  EXPECT_EQ(D.Count_Of(TDevice_Verdict::Rejected), 1);
  EXPECT_EQ(D.Count_Of(TDevice_Verdict::Ignored), 1);
  EXPECT_EQ(D.Last_Request().Time_Ms, 2001);
  EXPECT_EQ(D.Last_Request().Port, 2007);
  EXPECT_EQ(D.Last_Request().Verdict, TDevice_Verdict::Ignored);
  EXPECT_EQ(D.Read_Flash(0x8000 + 16 * 999, 16), QByteArray(16, '\x11'));
}

using Range = std::pair<qsizetype, qsizetype>;

TEST(Device_Model, Tells_Which_Part_Of_The_Flash_Changed) {
  TDevice_Model D(In_Loader());
  // The flash a model starts with does not count as a change. Ranges run from the first changed
  // address to the one after the last, and (0, 0) stands for none.
  EXPECT_EQ(D.Take_Changed_Range(), Range(0, 0));
  D.Receive(Write(0x9000, QByteArray(16, '\x22')), Boot, Requester, 0);
  D.Receive(Write(0x8000, QByteArray(16, '\x22')), Boot, Requester, 0);
  D.Receive(Read(0xA000, 16), Boot, Requester, 0);
  // Two separate writes merge into one span from the lowest start to the highest end, 0x9000 + 16
  // = 0x9010, with the untouched gap inside it. The read at 0xA000 does not widen it.
  EXPECT_EQ(D.Take_Changed_Range(), Range(0x8000, 0x9010));
  EXPECT_EQ(D.Take_Changed_Range(), Range(0, 0)) << "taken";
  // Writes 0x23 over 0x22, so the bytes really change, and the new range must not include anything
  // from the one already taken.
  D.Receive(Write(0x8000, QByteArray(16, '\x23')), Boot, Requester, 0);
  EXPECT_EQ(D.Take_Changed_Range(), Range(0x8000, 0x8010));
}

TEST(Device_Model, Flash_Of_Any_Size) {
  // 16 MiB: room for an 8 MiB firmware from 0x8000.
  TDevice_Options Options = In_Loader();
  Options.Flash_Size = 0x1000000;
  TDevice_Model D(Options);
  EXPECT_EQ(D.Flash().size(), 0x1000000);
  // An 8 MiB firmware from 0x8000 ends at 0x808000, and these are its last 16 bytes. The address
  // 0x807FF0 still fits the six digits of the classic form.
  EXPECT_EQ(Only_Reply(D.Receive(Write(0x808000 - 16, QByteArray(16, '\x44'), 0x0B), Boot, Requester, 0)),
            QByteArray("O.K."));
  EXPECT_EQ(D.Read_Flash(0x808000 - 16, 16), QByteArray(16, '\x44'));
  // The classic form has six address digits: the top of a 16 MiB flash is
  // as far as it reaches.
  EXPECT_EQ(Only_Reply(D.Receive(Read(0xFFFFF0, 16), Boot, Requester, 0)), QByteArray(32, 'F'));
  TDevice_Model Small(In_Loader());
  EXPECT_EQ(Only_Reply(Small.Receive(Read(0x100000, 16), Boot, Requester, 0)), QByteArray("ERROR"))
      << "a 1 MiB flash ends at 0x100000";
}

TEST(Device_Model, Starting_Flash) {
  TDevice_Options Options;
  Options.Flash_Contents = {{0x7A00, QByteArray("old record")}};
  // A value is stored as four bytes, high byte first: 0x12345678 reads as 12 34 56 78 with erased
  // flash behind it. The entry of -1 reads as four 0xFF.
  Options.Protection_Values = {{0x78000, 0x12345678}, {0x7800, -1}};
  const TDevice_Model D(Options);
  EXPECT_EQ(D.Flash().size(), 0x100000);
  EXPECT_EQ(D.Read_Flash(0x7A00, 10), QByteArray("old record"));
  EXPECT_EQ(D.Read_Flash(0x78000, 5), QByteArray::fromHex("12345678FF"));
  EXPECT_EQ(D.Read_Flash(0x7800, 4), QByteArray(4, '\xFF'));
  // The second byte would lie at 0x100000, past the end. The result is empty and not the one byte
  // that does exist.
  EXPECT_TRUE(D.Read_Flash(0xFFFFF, 2).isEmpty());
}

}  // namespace
