/*
 * Zeroes the block, then sets the fields that start from other values. Read_Parameter_File later
 * overwrites the addresses, Net_Port and Net_Word_038, while both baud fields and Net_Word_034
 * keep what is set here.
 */
#include "configurator/image/Image_Layout.h"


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
