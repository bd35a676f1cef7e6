/*
 * Decides whether the writes of an operation fit the address field of the command that carries
 * them, and words those that do not. Out_Of_Reach turns each write into a byte range with Span and
 * passes it to Check, which keeps only what fails Fits. Job_Out_Of_Reach runs this over the lists
 * of a job and is the one function here that looks at files, for the image sizes.
 */
#include "updater/job/Address_Reach.h"

#include "updater/protocol/Expansion_Commands.h"

#include <algorithm>
#include <limits>

namespace {

constexpr int Hex_Base = 16;
constexpr std::int64_t CSS_Record_Bytes = 12;
// Memory types 0 and 1 take text blocks; every other one binary frames.
constexpr std::uint8_t Last_Text_Memory_Type = 1;

QString Hex(std::int64_t Value) {
  // Negated as unsigned, because the smallest 64-bit value has no positive counterpart in the
  // signed type.
  const std::uint64_t Magnitude =
      Value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(Value) : static_cast<std::uint64_t>(Value);
  return (Value < 0 ? QStringLiteral("-0x") : QStringLiteral("0x")) +
         QString::number(static_cast<qulonglong>(Magnitude), Hex_Base).toUpper();
}

// Length bytes from Start; a range that would pass the largest address ends
// there (it lies beyond every field anyway).
TFlash_Range Span(std::int64_t Start, std::int64_t Length) {
  // With Start 5 below the largest value and Length 12, Room is 5 and the sum cannot overflow. A
  // negative Start counts as 0 here, which leaves Room at its maximum.
  const std::int64_t Room = std::numeric_limits<std::int64_t>::max() - std::max<std::int64_t>(Start, 0);
  return {Start, Start + std::min(Length, Room)};
}

QString Range_Text(const TFlash_Range &Range) {
  if (Range.Empty())
    return Hex(Range.Start);
  return Hex(Range.Start) + QStringLiteral("..") + Hex(Range.End - 1);
}

// A write fits when its first address and every byte lie below 2^Bits. A
// record of no bytes still sends its address.
bool Fits(const TFlash_Range &Range, int Bits) {
  // End is exclusive and may equal Limit: 16 bytes at 0xFFFFF0 still fit 24 bits. The test of
  // Start against Limit matters for an empty range at Limit itself, which the End test alone would
  // let through.
  const std::int64_t Limit = std::int64_t{1} << Bits;
  return Range.Start >= 0 && Range.Start < Limit && Range.End <= Limit;
}

void Check(std::vector<TOut_Of_Reach> &Out, const QString &Write, const TFlash_Range &Range, int Bits,
           bool Expansion) {
  if (!Fits(Range, Bits))
    Out.push_back({Write, Range, Bits, Expansion});
}

}  // namespace

QString TOut_Of_Reach::Text() const {
  const std::int64_t Limit = std::int64_t{1} << Bits;
  QString Sentence = QStringLiteral("the %1 at %2 lies beyond the %3-bit addresses (up to %4) that %5 takes")
                         .arg(Write, Range_Text(Range))
                         .arg(Bits)
                         .arg(Hex(Limit - 1), Expansion ? QStringLiteral("an expansion module")
                                                        : QStringLiteral("the loader"));
  // A six-digit field keeps the low 24 bits: all of it lands in one place
  // when it lies beyond the field in one piece.
  const bool Low_Bits_Kept = Bits == Classic_Address_Bits && !Expansion;
  const std::int64_t Last = Range.Empty() ? Range.Start : Range.End - 1;
  // Equal bits above the field mean one piece. 0x1FFFFF0..0x200000F has 1 and 2 there and would
  // land in two places, so no landing address is given.
  if (Low_Bits_Kept && Range.Start >= Limit && (Range.Start >> Bits) == (Last >> Bits)) {
    // The last byte is masked and then 1 added; masking an exclusive end of 0x2000000 would give
    // 0.
    const TFlash_Range Landing{Range.Start & (Limit - 1), Range.Empty() ? Range.Start & (Limit - 1)
                                                                         : (Last & (Limit - 1)) + 1};
    Sentence += QStringLiteral(", which would drop the top byte and write it at %1").arg(Range_Text(Landing));
  }
  return Sentence;
}

std::vector<TOut_Of_Reach> Out_Of_Reach(const TOperation &Op, TAddress_Form Form, std::int64_t Image_Size,
                                        std::int64_t Block_Size) {
  std::vector<TOut_Of_Reach> Out;
  const int Form_Bits = Form == TAddress_Form::Wide ? Wide_Address_Bits : Classic_Address_Bits;
  if (Image_Size > 0 && (Op.Expansion || Op.Memory_Type <= Last_Text_Memory_Type)) {
    const std::int64_t Block = Op.Expansion ? std::int64_t{Expansion_Block_Size} : Block_Size;
    // Rounded up to whole blocks: 1000 bytes in blocks of 256 count as 4 blocks, 1024 bytes. Block
    // must not be zero.
    const std::int64_t Blocks = (Image_Size + Block - 1) / Block;
    Check(Out, QStringLiteral("image"), Span(Op.StartAddress_Bank, Blocks * Block),
          Op.Expansion ? Expansion_Address_Bits : Form_Bits, Op.Expansion);
  }
  if (Op.Write_CSS)
    Check(Out, QStringLiteral("CSS record"), Span(Op.Address_CSS, CSS_Record_Bytes),
          Op.Expansion ? Expansion_Address_Bits : Form_Bits, Op.Expansion);
  // Held against the loader's field even in an expansion operation, unlike the CSS record.
  if (Op.Write_Internal_Data)
    Check(Out, QStringLiteral("internal data record"),
          Span(Op.WID_Address, static_cast<std::int64_t>(Op.WID_Data.size())), Form_Bits, false);
  return Out;
}

QString Out_Of_Reach_Text(const QString &List, int Number, const std::vector<TOut_Of_Reach> &Writes) {
  QStringList Parts;
  for (const TOut_Of_Reach &Write : Writes)
    Parts << Write.Text();
  return QStringLiteral("operation %1 of the %2 writes beyond the addresses its commands can hold: %3")
      .arg(Number)
      .arg(List, Parts.join(QStringLiteral("; ")));
}

QStringList Job_Out_Of_Reach(const TJob &Job) {
  QStringList Lines;
  const TJob_Settings &S = Job.Job_Settings;
  if (S.Read_Back_Job || S.Change_Parameters_In_Struct_2k)
    return Lines;
  for (const TJob_List_View &View : Job_List_Views(Job)) {
    // Compares addresses, so View.List has to refer to the job's own list; a copy would be judged
    // by the classic 24 bits.
    const bool Wide = &View.List == &Job.Operation_List_STM32 || &View.List == &Job.Operation_List_IMXRT;
    int Number = 0;
    for (const TOperation &Op : View.List) {
      ++Number;
      // Without an image size the records of the operation are still checked.
      const std::int64_t Size = Op.FileName_Bank.isEmpty() ? 0 : Image_Size(Op.FileName_Bank).value_or(0);
      const std::vector<TOut_Of_Reach> Writes = Out_Of_Reach(
          Op, Wide ? TAddress_Form::Wide : TAddress_Form::Classic, Size, Largest_Write_Block);
      if (!Writes.empty())
        Lines << Out_Of_Reach_Text(View.Name, Number, Writes);
    }
  }
  return Lines;
}
