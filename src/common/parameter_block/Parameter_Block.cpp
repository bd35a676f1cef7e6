/*
 * Reads and writes the fields of the parameter block byte by byte, independent of the machine's
 * own byte order. Set_Block_Sum must come after the last field change, since the Put functions do
 * not update the stored sum.
 */
#include "common/parameter_block/Parameter_Block.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>

namespace {

// A field must lie inside the block; the offsets are constants, so this
// only ever catches a wrong one.
void Check_Field(std::size_t Offset, std::size_t Size) {
  // Comparing Offset first keeps the subtraction from wrapping. Offset 2044 with size 4 just fits;
  // 2046 leaves only 2 bytes and throws.
  if (Offset > Parameter_Block_Size || Size > Parameter_Block_Size - Offset)
    throw std::out_of_range("parameter block field outside the block");
}

void Put(TBlock_Bytes Block, std::size_t Offset, std::size_t Size, std::uint32_t Value) {
  Check_Field(Offset, Size);
  // Lowest byte first: 10000 is 0x2710 and is stored as 0x10, 0x27. Size may be at most 4, the
  // width of Value.
  for (std::size_t I = 0; I < Size; ++I)
    Block[Offset + I] = static_cast<std::uint8_t>(Value >> (8 * I));
}

std::uint32_t Get(TConst_Block_Bytes Block, std::size_t Offset, std::size_t Size) {
  Check_Field(Offset, Size);
  std::uint32_t Value = 0;
  for (std::size_t I = 0; I < Size; ++I)
    Value |= static_cast<std::uint32_t>(Block[Offset + I]) << (8 * I);
  return Value;
}

}  // namespace

void Put_U16(TBlock_Bytes Block, std::size_t Offset, std::uint16_t Value) { Put(Block, Offset, 2, Value); }
void Put_U32(TBlock_Bytes Block, std::size_t Offset, std::uint32_t Value) { Put(Block, Offset, 4, Value); }
void Put_Address(TBlock_Bytes Block, std::size_t Offset, const std::array<std::uint8_t, 4> &Octets) {
  Check_Field(Offset, Octets.size());
  std::copy(Octets.begin(), Octets.end(), Block.begin() + static_cast<std::ptrdiff_t>(Offset));
}
std::uint16_t Get_U16(TConst_Block_Bytes Block, std::size_t Offset) {
  return static_cast<std::uint16_t>(Get(Block, Offset, 2));
}
std::uint32_t Get_U32(TConst_Block_Bytes Block, std::size_t Offset) { return Get(Block, Offset, 4); }

std::uint32_t Block_Sum(TConst_Block_Bytes Block) {
  // Stops before the sum field, so storing the sum does not change it.
  return std::accumulate(Block.begin(), Block.begin() + Block_Offset::Block_Sum, std::uint32_t{0});
}

void Set_Block_Sum(TBlock_Bytes Block) { Put_U32(Block, Block_Offset::Block_Sum, Block_Sum(Block)); }
