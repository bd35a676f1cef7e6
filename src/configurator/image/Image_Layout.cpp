#include "configurator/image/Image_Layout.h"

#include <numeric>

void Put_U16(TParameter_Block &Block, std::size_t Offset, std::uint16_t Value) {
  Block.at(Offset) = static_cast<std::uint8_t>(Value);
  Block.at(Offset + 1) = static_cast<std::uint8_t>(Value >> 8);
}

void Put_U32(TParameter_Block &Block, std::size_t Offset, std::uint32_t Value) {
  for (std::size_t I = 0; I < 4; ++I)
    Block.at(Offset + I) = static_cast<std::uint8_t>(Value >> (8 * I));
}

std::uint16_t Get_U16(const TParameter_Block &Block, std::size_t Offset) {
  return static_cast<std::uint16_t>(Block.at(Offset) | (Block.at(Offset + 1) << 8));
}

std::uint32_t Get_U32(const TParameter_Block &Block, std::size_t Offset) {
  std::uint32_t Value = 0;
  for (std::size_t I = 0; I < 4; ++I)
    Value |= static_cast<std::uint32_t>(Block.at(Offset + I)) << (8 * I);
  return Value;
}

void Init_Parameter_Block(TParameter_Block &Block) {
  Block.fill(0);
  Put_U32(Block, Block_Offset::Serial_Baud, Block_Initial::Serial_Baud);
  for (std::size_t I = 0; I < 4; ++I) {
    Block[Block_Offset::Net_IP + I] = Block_Initial::Net_IP[I];
    Block[Block_Offset::Net_Mask + I] = Block_Initial::Net_Mask[I];
    Block[Block_Offset::Net_Gateway + I] = Block_Initial::Net_Gateway[I];
  }
  Put_U16(Block, Block_Offset::Net_Word_034, Block_Initial::Net_Word_034);
  Put_U16(Block, Block_Offset::Net_Port, Block_Initial::Net_Port);
  Put_U16(Block, Block_Offset::Net_Word_038, Block_Initial::Net_Word_038);
  Put_U32(Block, Block_Offset::Serial_Baud_2, Block_Initial::Serial_Baud);
}

std::uint32_t Block_Sum(const TParameter_Block &Block) {
  return std::accumulate(Block.begin(), Block.begin() + Block_Offset::Block_Sum, std::uint32_t{0});
}
