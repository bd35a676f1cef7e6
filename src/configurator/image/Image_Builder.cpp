/*
 * Turns a configuration's two XML files into one byte image and stores it. Build_Image starts from
 * initial values, lays the file's parameters over them, fills the DMX table, sums the block and
 * joins both in Image_Buffer, which Write_Image then saves. The two must run in that order on the
 * same builder, as Build_And_Write_Image does, because the buffer carries the result from one to
 * the other.
 */
#include "configurator/image/Image_Builder.h"

#include "common/text/File_Replace.h"
#include "common/text/Text_Rules.h"
#include "configurator/parameters/DMX_Default_Values.h"
#include "configurator/parameters/Par_Gen_File.h"
#include "configurator/state/Program_State.h"

#include <QDir>
#include <QFileInfo>

namespace {

constexpr std::uint32_t Low_Byte = 0xFF;

// Out-of-range values wrap instead of being clamped: 300 becomes 44 and -1 becomes 255.
std::uint8_t Octet(std::int32_t Value) { return static_cast<std::uint8_t>(Value & Low_Byte); }

void Put_Octets(TParameter_Block &Block, std::size_t Offset, const TOctet_Values &Octets) {
  for (std::size_t I = 0; I < Octets.size(); ++I)
    Block[Offset + I] = Octet(Octets[I]);
}

// The default values into the table; the labels stay in the file.
void Read_DMX_Defaults(TDMX_Default_Table &Table, const TDMX_Rows &Rows) {
  // Text that is not a number gives 0; a number above 255 keeps its low byte.
  for (std::size_t I = 0; I < Table.size(); ++I)
    Table[I] = Octet(Str_To_Int_Def(Rows[I].Default_Value, 0));
}

}  // namespace

void Read_Parameter_File(TParameter_Block &Block, const TPar_Gen_Values &Values) {
  Put_Octets(Block, Block_Offset::Net_IP, Values.IP);
  Put_Octets(Block, Block_Offset::Net_Mask, Values.SM);
  Put_Octets(Block, Block_Offset::Net_Gateway, Values.GAT);
  Put_U16(Block, Block_Offset::Net_Port, EtherNetIP_Port);
  Put_U16(Block, Block_Offset::Net_Word_038, Net_Word_038_With_File);

  // Unsigned arithmetic: hand-edited files may hold any 32-bit numbers, and
  // the fields simply keep their low bits.
  const auto Count = static_cast<std::uint32_t>(Values.Num_Channels);
  const auto Start = static_cast<std::uint32_t>(Values.Start_Channels);
  // The last channel, counted from 1: Count 100 and Start 10 give 109, while the first channel is
  // stored counted from 0, as 9.
  const auto Span = static_cast<std::uint16_t>(Count + Start - 1);
  Put_U32(Block, Block_Offset::DMX_First_Channel, Start - 1);
  const bool Direction_In = Values.DMX_DMX == DMX_Direction_In;
  Put_U16(Block, Block_Offset::DMX_In_Span, Direction_In ? Span : 0);
  Put_U16(Block, Block_Offset::DMX_Out_Span, Direction_In ? 0 : Span);
  // The unused direction gets a span of 0 but a byte count of 1: 24 input channels store 24 and 1.
  Put_U32(Block, Block_Offset::In_Byte_Count, Direction_In ? Count : 1);
  Put_U32(Block, Block_Offset::Out_Byte_Count, Direction_In ? 1 : Count);
}

std::optional<QString> TImage_Builder::Build_Image(const TConf_Files &Files) {
  // Emptied before anything can fail, so an early return leaves a size that Write_Image refuses,
  // not the image of an earlier build.
  Image_Buffer.clear();
  Init_Parameter_Block(Parameter_Block);
  DMX_Default_Table.fill(0);

  const TPar_Gen_Value_Read Par_Gen = Read_Par_Gen_Values(Files.Par_Gen_File);
  if (Par_Gen.Status == TPar_Gen_Read_Status::Error)
    return Par_Gen.Error;
  if (Par_Gen.Status == TPar_Gen_Read_Status::Loaded)
    Read_Parameter_File(Parameter_Block, *Par_Gen.Values);

  TDMX_Rows Rows;
  const TDMX_File_Result DMX = Read_DMX_Default_Values(Files.DMX_Def_Val_File, Rows);
  if (!DMX.Ok)
    return DMX.Error;
  Read_DMX_Defaults(DMX_Default_Table, Rows);

  // Must follow the last write to the block, since a later change would leave the sum stale; the
  // DMX table takes no part in it.
  Set_Block_Sum(Parameter_Block);
  Image_Buffer.reserve(static_cast<qsizetype>(Image_Size));
  Image_Buffer.append(reinterpret_cast<const char *>(Parameter_Block.data()),
                      static_cast<qsizetype>(Parameter_Block.size()));
  Image_Buffer.append(reinterpret_cast<const char *>(DMX_Default_Table.data()),
                      static_cast<qsizetype>(DMX_Default_Table.size()));
  return std::nullopt;
}

TSave_Result TImage_Builder::Write_Image(const QString &Bank_File) const {
  const QString Shown = QDir::toNativeSeparators(Bank_File);
  // Only a complete build reaches 2048 + 512 = 2560 bytes.
  if (Image_Buffer.size() != static_cast<qsizetype>(Image_Size))
    return TSave_Result::Failed(QStringLiteral("%1: no image has been built").arg(Shown));
  const QFileInfo Target(Bank_File);
  if (!Target.dir().exists())
    return TSave_Result::Failed(
        QStringLiteral("%1: the folder %2 does not exist").arg(Shown, QDir::toNativeSeparators(Target.path())));
  return Replace_File(Bank_File, Image_Buffer);
}

TImage_Result Build_And_Write_Image(TImage_Builder &Builder, const TConf_Files &Files) {
  TImage_Result Result;
  if (const auto Error = Builder.Build_Image(Files)) {
    Result.Error = *Error;
    return Result;
  }
  Result.Built = true;
  // Built stays true when only the write fails; the finished image then remains in Builder.
  if (const TSave_Result Saved = Builder.Write_Image(Files.Bank_File); !Saved.Ok) {
    Result.Error = Saved.Error;
    return Result;
  }
  Result.Written = true;
  return Result;
}

TUnsaved_Files Unsaved_Files(const TConf_Files &Files) {
  TUnsaved_Files Unsaved;
  Unsaved.Parameters = !QFileInfo::exists(Files.Par_Gen_File);
  Unsaved.DMX_Values = !QFileInfo::exists(Files.DMX_Def_Val_File);
  return Unsaved;
}
