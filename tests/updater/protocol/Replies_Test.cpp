/*
 * Checks how replies from a loader are read: which texts count as a success, and which bytes turn
 * into a loader kind, a version, a protection value or a block of data. The parsers are called
 * directly on byte arrays, with no socket and no state kept between tests. They return an
 * optional: an empty one means the reply was refused, while a filled one can still say "unknown",
 * as kind Other, version 0 and protection value -1 do. Tables and truncation loops fix the exact
 * limits of each parser, and the last test sends one set of odd replies through them together.
 */
#include "updater/protocol/Data_Text.h"
#include "updater/protocol/Replies.h"

#include "Protocol_Test_Support.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <limits>
#include <vector>

namespace {

// An identification of Length bytes: "BOOT_", the name, filler, and the two
// version digits at Version_At when they fit.
QByteArray Identification(const char *Name, qsizetype Version_At, const char *Version, qsizetype Length) {
  QByteArray Reply = QByteArray("BOOT_") + Name;
  // The version always goes in whole and the last line cuts it. For ("MK64", 27, "12", 28) the 9
  // bytes of "BOOT_MK64" get 18 dots, the digits land at 27 and 28, and the cut to 28 bytes leaves
  // only the "1". The max keeps the count at 0 when the text is already long enough.
  Reply.append(std::max<qsizetype>(0, Version_At - Reply.size()), '.');
  if (Version_At > 0)
    Reply.append(Version);
  Reply.append(std::max<qsizetype>(0, Length - Reply.size()), '.');
  return Reply.first(std::min(Length, Reply.size()));
}

QByteArray Random_Bytes(qsizetype Count, quint32 Seed) {
  // A fixed seed gives the same bytes on each run, so a failure can be repeated.
  QRandomGenerator Generator(Seed);
  QByteArray Bytes(Count, '\0');
  for (char &B : Bytes)
    B = static_cast<char>(Generator.bounded(256));
  return Bytes;
}

TEST(Reply_Begins, Compares_The_Start_Case_Sensitively) {
  struct Case {
    const char *Reply;
    const char *Expected;
    bool Success;
  };
  // A match counts only at the very start of the reply. That is why "PROGRAMMAZIONE O.K." fails
  // for OK although it ends in that text, and why anything may follow a match.
  const Case Cases[] = {
      {"O.K.", Reply_Text::OK, true},
      {"O.K. block 12 written", Reply_Text::OK, true},
      {" O.K.", Reply_Text::OK, false},  // a blank in front is another text
      {"o.k.", Reply_Text::OK, false},
      {"O.K", Reply_Text::OK, false},
      {"", Reply_Text::OK, false},
      {"PROGRAMMAZIONE O.K.", Reply_Text::OK, false},
      {"PROGRAMMAZIONE O.K.", Reply_Text::Programming_OK, true},
      {"PROGRAMMAZIONE O.K", Reply_Text::Programming_OK, false},
      {"SETTORE COPIATO 08020000", Reply_Text::Sector_Copied, true},
      {"SETTORE SALVATO", Reply_Text::Sector_Copied, false},
      {"SETTORE SALVATO", Reply_Text::Sector_Saved, true},
      {"ENABLED", Reply_Text::Enabled, true},
      {"enabled", Reply_Text::Enabled, false},
      {"BOOT_", Reply_Text::Boot, true},  // all that a go-to-boot waits for
      {"BOOT", Reply_Text::Boot, false},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(Reply_Begins(QByteArray(C.Reply), C.Expected), C.Success) << '"' << C.Reply << "\" for \"" << C.Expected << '"';
}

TEST(Reply_Begins, Handles_Bytes_Of_Any_Value) {
  EXPECT_TRUE(Reply_Begins(QByteArray("O.K.") + Bytes_Of({0x00, 0xFF}), Reply_Text::OK));
  EXPECT_FALSE(Reply_Begins(Bytes_Of({0x00}) + "O.K.", Reply_Text::OK));
  EXPECT_FALSE(Reply_Begins(Filled(8192, 0xFF), Reply_Text::OK));
}

TEST(Unlock_Ack, Depends_On_The_Family) {
  EXPECT_EQ(Unlock_Ack(TLoader_Family::ESP32), QByteArrayView("O.K."));
  EXPECT_EQ(Unlock_Ack(TLoader_Family::STM32), QByteArrayView("PROGRAMMAZIONE O.K."));
  EXPECT_EQ(Unlock_Ack(TLoader_Family::IMXRT), QByteArrayView("PROGRAMMAZIONE O.K."));
  // An ESP32 does not take the other families' text for its own.
  EXPECT_FALSE(Reply_Begins(QByteArray("PROGRAMMAZIONE O.K."), Unlock_Ack(TLoader_Family::ESP32)));
  // The two texts must fail in both directions: the longer one contains "O.K.", so a search
  // anywhere in the reply would confuse the families.
  EXPECT_FALSE(Reply_Begins(QByteArray("O.K."), Unlock_Ack(TLoader_Family::STM32)));
}

TEST(Parse_Identification, Names_The_Loader_And_Reads_Its_Version) {
  struct Case {
    const char *Name;
    QByteArray Reply;
    TLoader_Kind Kind;
    int Version;
  };
  // An MK64 has its two digits at bytes 27 and 28, so it needs 29 bytes; an MK6X has them at 20
  // and 21 and needs 22. A version that is cut or is not two digits gives 0 and leaves the kind as
  // it is. Names are compared as a prefix, so "MK64X" is still an MK64, and an unknown name is
  // Other, not a refusal.
  const std::vector<Case> Cases = {
      {"MK64 with version", Identification("MK64", 27, "05", 40), TLoader_Kind::MK64, 5},
      {"MK64 version ends the reply", Identification("MK64", 27, "12", 29), TLoader_Kind::MK64, 12},
      {"MK64 version cut", Identification("MK64", 27, "12", 28), TLoader_Kind::MK64, 0},
      {"MK64 version not digits", Identification("MK64", 27, "A5", 40), TLoader_Kind::MK64, 0},
      {"MK64 version with a blank", Identification("MK64", 27, " 5", 40), TLoader_Kind::MK64, 0},
      {"MK64 version with a sign", Identification("MK64", 27, "-5", 40), TLoader_Kind::MK64, 0},
      {"MK64 version 99", Identification("MK64", 27, "99", 40), TLoader_Kind::MK64, 99},
      // The version of an MK64 is not where an MK6X keeps it.
      {"MK64 ignores bytes 20-21", Identification("MK64", 20, "07", 29), TLoader_Kind::MK64, 0},
      {"MK6X with version", Identification("MK6X", 20, "07", 22), TLoader_Kind::MK6X, 7},
      {"MK6X version cut", Identification("MK6X", 20, "07", 21), TLoader_Kind::MK6X, 0},
      {"MK6X only the name", QByteArray("BOOT_MK6X"), TLoader_Kind::MK6X, 0},
      {"MK64 name then more", QByteArray("BOOT_MK64X"), TLoader_Kind::MK64, 0},
      {"ESP32", QByteArray("BOOT_ESP32"), TLoader_Kind::ESP32, 0},
      {"STM32", QByteArray("BOOT_STM32 V1.2"), TLoader_Kind::STM32, 0},
      {"IMXRT", QByteArray("BOOT_IMXRT"), TLoader_Kind::IMXRT, 0},
      {"IMXRT does not read a version", Identification("IMXRT", 27, "05", 40), TLoader_Kind::IMXRT, 0},
      {"too short for ESP32", QByteArray("BOOT_ESP3"), TLoader_Kind::Other, 0},
      {"too short for MK64", QByteArray("BOOT_MK6"), TLoader_Kind::Other, 0},
      {"lower-case name", QByteArray("BOOT_mk64"), TLoader_Kind::Other, 0},
      {"one byte after the prefix", QByteArray("BOOT_X"), TLoader_Kind::Other, 0},
      {"another loader", Identification("K60F", 27, "05", 40), TLoader_Kind::Other, 0},
  };
  for (const Case &C : Cases) {
    const auto Result = Parse_Identification(C.Reply);
    ASSERT_TRUE(Result.has_value()) << C.Name;
    EXPECT_EQ(Result->Kind, C.Kind) << C.Name;
    EXPECT_EQ(Result->Boot_Version, C.Version) << C.Name;
  }
}

// "BOOT_" alone is enough for Reply_Begins but not here: the parser wants a sixth byte, and
// "BOOT_X" in the table above shows that any such byte will do.
TEST(Parse_Identification, Needs_The_Full_Prefix_And_One_More_Byte) {
  for (const char *Reply : {"", "B", "BOOT", "BOOT_", "boot_MK64", " BOOT_MK64", "O.K."})
    EXPECT_FALSE(Parse_Identification(QByteArray(Reply)).has_value()) << '"' << Reply << '"';
}

// Every prefix of a full MK64 reply: nothing, then "other", then MK64
// without and finally with its version.
// The cut replies are views into the whole one, so that a read past a cut
// would find real digits and show.
TEST(Parse_Identification, Truncated_Replies) {
  // Exactly 29 bytes, so the version digits are the last two. Lengths 0 to 5 give nothing, 6 to 8
  // give Other, 9 to 28 give MK64 with version 0, and 29 gives version 5.
  const QByteArray Full = Identification("MK64", 27, "05", 29);
  for (qsizetype Length = 0; Length <= Full.size(); ++Length) {
    const auto Result = Parse_Identification(QByteArrayView(Full).first(Length));
    if (Length < 6) {
      EXPECT_FALSE(Result.has_value()) << Length;
      continue;
    }
    ASSERT_TRUE(Result.has_value()) << Length;
    EXPECT_EQ(Result->Kind, Length < 9 ? TLoader_Kind::Other : TLoader_Kind::MK64) << Length;
    EXPECT_EQ(Result->Boot_Version, Length < 29 ? 0 : 5) << Length;
  }
}

TEST(Parse_Protection_Value, Reads_Eight_Hexadecimal_Characters) {
  struct Case {
    QByteArray Reply;
    std::int32_t Value;
  };
  // The first eight characters are the value and the ninth only has to be there. The bits are
  // taken as a signed 32-bit number, so 80000000 is the minimum and FFFFFFFF is -1. Text that is
  // not eight hexadecimal digits also gives -1 and not an empty optional; blanks, signs, "$" and
  // "0x", which a lenient number reader might accept, count as such text.
  const std::vector<Case> Cases = {
      {QByteArray("000001E0") + QByteArray(248, '0'), 0x1E0},  // a whole 128-byte read
      {"000001E0X", 0x1E0},
      {"000001e0 ", 0x1E0},
      {"000000000", 0},
      {"7FFFFFFF0", std::numeric_limits<std::int32_t>::max()},
      {"800000000", std::numeric_limits<std::int32_t>::min()},
      {"FFFFFFFF0", -1},  // the same value as "not a number"
      {"0000 1E00", -1},
      {" 00001E00", -1},
      {"+00001E00", -1},
      {"-00001E00", -1},
      {"$00001E00", -1},
      {"0x0001E00", -1},
      {"0000001G0", -1},
      {QByteArray("0000001") + Bytes_Of({0xB9, '0'}), -1},  // non-ASCII: superscript one in Latin-1
      {Bytes_Of({0, 0, 0, 0, 0, 0, 0, 0, 0}), -1},
  };
  for (const Case &C : Cases) {
    const auto Value = Parse_Protection_Value(C.Reply);
    ASSERT_TRUE(Value.has_value()) << C.Reply.toStdString();
    EXPECT_EQ(*Value, C.Value) << C.Reply.toStdString();
  }
}

TEST(Parse_Protection_Value, Needs_More_Than_Eight_Bytes) {
  // At length 8 the view already holds the whole value and must still be refused; the ninth byte
  // makes the difference.
  const QByteArray Full = "000001E0" "00000000";
  for (qsizetype Length = 0; Length <= 8; ++Length)
    EXPECT_FALSE(Parse_Protection_Value(QByteArrayView(Full).first(Length)).has_value()) << Length;
  EXPECT_EQ(Parse_Protection_Value(QByteArrayView(Full).first(9)), 0x1E0);
}

TEST(Parse_Text_Data, Decodes_Pairs_High_Nibble_First) {
  EXPECT_EQ(Parse_Text_Data(QByteArray("0012ABFF"), 4), Bytes_Of({0x00, 0x12, 0xAB, 0xFF}));
  // Only the first 2 * 4 characters are decoded, so what follows them need not be hexadecimal.
  EXPECT_EQ(Parse_Text_Data(QByteArray("0012ABFF" "O.K." "\xFF"), 4), Bytes_Of({0x00, 0x12, 0xAB, 0xFF}));
  EXPECT_EQ(Parse_Text_Data(QByteArray("0012ABFF"), 2), Bytes_Of({0x00, 0x12}));
  // The loaders write upper case; lower case still gives the right bytes.
  EXPECT_EQ(Parse_Text_Data(QByteArray("abcdef"), 3), Bytes_Of({0xAB, 0xCD, 0xEF}));

  // Counting down from 255 to 0 puts each byte value through the decoder once, at a place that
  // differs from its value.
  QByteArray Block;
  for (int I = 0; I < 256; ++I)
    Block.append(static_cast<char>(255 - I));
  EXPECT_EQ(Parse_Text_Data(Checked_Hex_Bytes(Block), 256), Block);  // the check byte is left over
}

TEST(Parse_Text_Data, Rejects_Short_And_Malformed_Replies) {
  EXPECT_FALSE(Parse_Text_Data(QByteArray("0012ABF"), 4).has_value());
  EXPECT_FALSE(Parse_Text_Data(QByteArray(), 1).has_value());
  EXPECT_FALSE(Parse_Text_Data(QByteArray("0"), 1).has_value());
  EXPECT_FALSE(Parse_Text_Data(QByteArray("00"), -1).has_value());
  EXPECT_FALSE(Parse_Text_Data(QByteArray("0G"), 1).has_value());
  EXPECT_FALSE(Parse_Text_Data(QByteArray("0g"), 1).has_value());
  EXPECT_FALSE(Parse_Text_Data(QByteArray("0 "), 1).has_value());
  // 0xC1 is "A" (0x41) with the top bit set, so a decoder that looked at seven bits only would
  // accept it.
  EXPECT_FALSE(Parse_Text_Data(Bytes_Of({'0', 0xC1}), 1).has_value());  // non-ASCII
  EXPECT_FALSE(Parse_Text_Data(Bytes_Of({'0', 0x00}), 1).has_value());
  // Twice this count does not fit a qsizetype. A length check that multiplies first could overflow
  // and let the request through.
  EXPECT_FALSE(Parse_Text_Data(QByteArray(8192, 'F'), std::numeric_limits<qsizetype>::max()).has_value());
  // Nothing asked, nothing needed.
  EXPECT_EQ(Parse_Text_Data(QByteArray(), 0), QByteArray());
}

TEST(Parse_Text_Data, Truncated_Block) {
  const QByteArray Full = Hex_Bytes(Filled(256, 0x3C));
  for (qsizetype Length = 0; Length < Full.size(); ++Length)
    EXPECT_FALSE(Parse_Text_Data(QByteArrayView(Full).first(Length), 256).has_value()) << Length;
  EXPECT_EQ(Parse_Text_Data(Full, 256), Filled(256, 0x3C));
}

TEST(Binary_Replies, Acknowledge_With_0x20_And_Carry_Read_Data_From_Byte_1) {
  EXPECT_TRUE(Is_Binary_Ack(Bytes_Of({0x20})));
  EXPECT_TRUE(Is_Binary_Ack(Bytes_Of({0x20, 0x00})));
  EXPECT_FALSE(Is_Binary_Ack(QByteArray()));
  EXPECT_FALSE(Is_Binary_Ack(Bytes_Of({0x21})));
  EXPECT_TRUE(Is_Binary_Ack(QByteArray(" ")));  // 0x20 is the blank: only the first byte counts

  // One acknowledge byte, 512 data bytes (the cast wraps, so 0 to 255 twice) and four more that
  // must not show up in the result.
  QByteArray Reply = Bytes_Of({0x20});
  for (int I = 0; I < 512; ++I)
    Reply.append(static_cast<char>(I));
  Reply.append("tail");
  const auto Data = Parse_Binary_Data(Reply);
  ASSERT_TRUE(Data.has_value());
  EXPECT_EQ(*Data, Reply.sliced(1, 512));

  EXPECT_FALSE(Parse_Binary_Data(QByteArrayView(Reply).first(512)).has_value());  // must be longer than 512
  EXPECT_TRUE(Parse_Binary_Data(QByteArrayView(Reply).first(513)).has_value());
  // The length is still sufficient, so the first byte alone causes this refusal.
  Reply[0] = 0x21;
  EXPECT_FALSE(Parse_Binary_Data(Reply).has_value());
}

// Every parser on the replies that a faulty or hostile peer can send: a
// value or "no success", never a read outside the reply (the sanitizer run
// watches).
TEST(Reply_Parsers, Take_Any_Reply) {
  std::vector<QByteArray> Replies = {QByteArray(), Filled(8192, 0xFF), Filled(8192, 0x00), QByteArray(8192, 'F'),
                                     Random_Bytes(8192, 1), Random_Bytes(8191, 2), Random_Bytes(513, 3)};
  for (int B = 0; B < 256; ++B)
    Replies.push_back(Bytes_Of({B}));
  for (const QByteArray &Reply : Replies) {
    const bool Short = Reply.size() <= 1;
    const auto Id = Parse_Identification(Reply);
    const auto Protection = Parse_Protection_Value(Reply);
    const auto Text = Parse_Text_Data(Reply, 256);
    const auto Binary = Parse_Binary_Data(Reply);
    if (Short) {
      EXPECT_FALSE(Id.has_value());
      EXPECT_FALSE(Protection.has_value());
      EXPECT_FALSE(Text.has_value());
      EXPECT_FALSE(Binary.has_value());
      // Holds for the empty reply too, where both sides are false; of the 256 single bytes only
      // 0x20 is an acknowledgement.
      EXPECT_EQ(Is_Binary_Ack(Reply), Reply == Bytes_Of({0x20}));
    }
    // Whether a longer reply parses depends on its bytes, so only the size of a result is checked:
    // a block is complete or absent.
    if (Text) {
      EXPECT_EQ(Text->size(), 256);
    }
    if (Binary) {
      EXPECT_EQ(Binary->size(), 512);
    }
  }
  // The 8192-byte ones, case by case.
  EXPECT_EQ(Parse_Protection_Value(Filled(8192, 0xFF)), -1);
  // The same -1 for another reason: the 0xFF bytes above are not digits, while "FFFFFFFF" is a
  // proper number with that value.
  EXPECT_EQ(Parse_Protection_Value(QByteArray(8192, 'F')), -1);
  // 8192 characters hold exactly 4096 bytes; one byte more would need 8194.
  EXPECT_EQ(Parse_Text_Data(QByteArray(8192, 'F'), 4096), Filled(4096, 0xFF));
  EXPECT_FALSE(Parse_Text_Data(QByteArray(8192, 'F'), 4097).has_value());
  EXPECT_FALSE(Parse_Text_Data(Filled(8192, 0xFF), 256).has_value());
  EXPECT_FALSE(Parse_Identification(Filled(8192, 0xFF)).has_value());
  const auto Long_Id = Parse_Identification(QByteArray("BOOT_") + Filled(8187, 0xFF));
  ASSERT_TRUE(Long_Id.has_value());
  EXPECT_EQ(Long_Id->Kind, TLoader_Kind::Other);
  QByteArray Long_Binary = Filled(8192, 0x20);
  EXPECT_EQ(Parse_Binary_Data(Long_Binary), Filled(512, 0x20));
}

}  // namespace
