// Which writes of an operation the address field of its loader cannot hold:
// the classic form's 24 bits (the loader drops the top byte), the wide
// form's 32, an expansion module's 24, and binary frames that reach
// everywhere.

#include "updater/job/Address_Reach.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

// GoogleTest finds this by argument-dependent lookup, so it stands outside the unnamed namespace.
// A failed comparison of vectors then prints each entry as its sentence instead of raw bytes.
void PrintTo(const TOut_Of_Reach &W, std::ostream *Out) { *Out << W.Text().toStdString(); }

namespace {

// Image_Size is in bytes, before the last block is filled. Expected lists the image's entry ahead
// of its record's, and the comparison depends on that order.
struct TReach_Case {
  const char *What;
  TOperation Op;
  TAddress_Form Form;
  std::int64_t Image_Size;
  std::vector<TOut_Of_Reach> Expected;
};

// The start is 64 bits wide so that a case can lie below zero or above 32 bits.
TOperation Image_At(std::int64_t Start, std::uint8_t Memory_Type = 0) {
  TOperation O;
  O.StartAddress_Bank = Start;
  O.Memory_Type = Memory_Type;
  return O;
}

// Takes the operation by value and returns the changed copy, so the builders nest. The address is
// a signed 32-bit value, so a record can't be placed above 0x7FFFFFFF here, unlike an image.
TOperation With_CSS(TOperation O, std::int32_t Address) {
  O.Write_CSS = true;
  O.Address_CSS = Address;
  return O;
}

TOperation With_WID(TOperation O, std::int32_t Address, std::vector<std::uint8_t> Data) {
  O.Write_Internal_Data = true;
  O.WID_Address = Address;
  O.WID_Data = std::move(Data);
  return O;
}

TOperation Expansion(TOperation O) {
  O.Expansion = true;
  return O;
}

// These must match the names Out_Of_Reach gives its entries, as they are compared and also appear
// in the sentences.
const QString Image = QStringLiteral("image");
const QString CSS = QStringLiteral("CSS record");
const QString WID = QStringLiteral("internal data record");

TEST(Address_Reach, Finds_The_Writes_Beyond_The_Field_Of_Their_Commands) {
  constexpr auto Classic = TAddress_Form::Classic;
  constexpr auto Wide = TAddress_Form::Wide;
  // Ranges exclude their end, so 0xFFF000 plus 4096 ends at 0x1000000 and still fits 24 bits.
  // Images count in whole blocks: 257 bytes from 0xFFFF00 take two blocks of 256 and end at
  // 0x1000100. A CSS record counts 12 bytes: 0xFFFFF8 ends at 0x1000004. For an expansion module,
  // 100 bytes fill up to 128, hence the end 0x1000080 although the loop passes 256.
  const std::vector<TReach_Case> Cases{
      {"Fenrik's firmware", With_CSS(Image_At(0x8000), 0x78100), Classic, 393'216, {}},
      {"an image whose last block ends at the top", Image_At(0xFFF000), Classic, 4096, {}},
      {"the filling of the last block passes the top", Image_At(0xFFFF00), Classic, 257,
       {{Image, {0xFFFF00, 0x1000100}, 24}}},
      {"an image above 24 bits, with its record", With_CSS(Image_At(0x1070000), 0x1078100), Classic, 1000,
       {{Image, {0x1070000, 0x1070400}, 24}, {CSS, {0x1078100, 0x107810C}, 24}}},
      {"a record alone", With_CSS(Image_At(0x8000), 0xFFFFF8), Classic, 100, {{CSS, {0xFFFFF8, 0x1000004}, 24}}},
      {"an internal data record of no bytes still sends its address", With_WID(Image_At(0x8000), 0x1000000, {}),
       Classic, 100, {{WID, {0x1000000, 0x1000000}, 24}}},
      {"records not written are not looked at", Image_At(0x8000), Classic, 100, {}},
      {"an empty image sends nothing", Image_At(0x5000000), Classic, 0, {}},
      {"a negative start", Image_At(-512), Wide, 100, {{Image, {-512, -256}, 32}}},
      {"an STM32 image in the wide form", With_CSS(Image_At(0x08020000), 0x08010100), Wide, 0x30000, {}},
      {"the wide form ends at 32 bits", Image_At(0xFFFFFE00), Wide, 1000, {{Image, {0xFFFFFE00, 0x100000200}, 32}}},
      {"binary frames carry 64-bit addresses", Image_At(0x100000000, 2), Classic, 1000, {}},
      {"but their records are boot commands", With_CSS(Image_At(0x100000000, 2), 0x1000000), Classic, 1000,
       {{CSS, {0x1000000, 0x100000C}, 24}}},
      {"an expansion module takes 24 bits, whatever the loader",
       Expansion(With_CSS(Image_At(0x1000000), 0x9100)), Wide, 100, {{Image, {0x1000000, 0x1000080}, 24, true}}},
      {"an expansion's internal data goes to the loader",
       Expansion(With_WID(Image_At(0x9000), 0x1000000, {1})), Wide, 100, {}},
  };
  for (const TReach_Case &C : Cases) {
    SCOPED_TRACE(C.What);
    // EXPECT rather than ASSERT, so one failing case doesn't hide those after it.
    EXPECT_EQ(Out_Of_Reach(C.Op, C.Form, C.Image_Size, 256), C.Expected);
  }
}

TEST(Address_Reach, Names_Where_A_Classic_Loader_Would_Write_Instead) {
  // 1000 bytes fill four blocks, 0x400 bytes, so the text's inclusive end is 0x10703FF. Without
  // the top byte 0x1070000 becomes 0x70000, and 0x9000000 becomes 0x0.
  const std::vector<TOut_Of_Reach> Writes =
      Out_Of_Reach(With_CSS(Image_At(0x1070000), 0x9000000), TAddress_Form::Classic, 1000, 256);
  EXPECT_EQ(Out_Of_Reach_Text(QStringLiteral("main list"), 2, Writes).toStdString(),
            "operation 2 of the main list writes beyond the addresses its commands can hold: the image at "
            "0x1070000..0x10703FF lies beyond the 24-bit addresses (up to 0xFFFFFF) that the loader takes, which "
            "would drop the top byte and write it at 0x70000..0x703FF; the CSS record at 0x9000000..0x900000B "
            "lies beyond the 24-bit addresses (up to 0xFFFFFF) that the loader takes, which would drop the top "
            "byte and write it at 0x0..0xB");
  // Across the top the write would land in two places: none is named.
  const TOut_Of_Reach Across{Image, {0xFFFF00, 0x1000100}, 24};
  // 0xFFFF00..0xFFFFFF would stay in place while 0x1000000..0x10000FF would wrap to 0x0..0xFF.
  EXPECT_FALSE(Across.Text().contains("would drop")) << Across.Text().toStdString();
  const TOut_Of_Reach Module{Image, {0x1000000, 0x1000080}, 24, true};
  EXPECT_TRUE(Module.Text().contains("that an expansion module takes")) << Module.Text().toStdString();
}

}  // namespace
