#pragma once
// Builds the configuration image of one configuration from its ParGen.xml and
// DMX_Default_Values.xml, and writes it as bin/bank.bin. The builder never
// validates: it takes what the files hold, with a fallback per value.

#include "configurator/image/Image_Layout.h"

#include "common/text/File_Replace.h"

#include <QByteArray>
#include <QString>

#include <optional>

struct TConf_Files;
struct TPar_Gen_Values;

// The communication parameters into the block: addresses, the fixed port and
// the DMX direction, span and byte counts. Octets keep their low 8 bits and
// the spans their low 16 bits.
void Read_Parameter_File(TParameter_Block &Block, const TPar_Gen_Values &Values);

class TImage_Builder {
public:
  // Rebuilds block, table and Image_Buffer from scratch. A missing file is
  // skipped; a file that cannot be parsed ends the build with the parser's
  // text (file, line, column), and Image_Buffer is left empty.
  std::optional<QString> Build_Image(const TConf_Files &Files);

  // Replaces Bank_File atomically with the 2560 bytes of Image_Buffer. The
  // bin folder is not made here.
  TSave_Result Write_Image(const QString &Bank_File) const;

  TParameter_Block Parameter_Block{};
  TDMX_Default_Table DMX_Default_Table{};
  QByteArray Image_Buffer;
};

// Update Device's first half, shared by the main window and fenrik-cli:
// build the active configuration's image and write it to bin/bank.bin.
struct TImage_Result {
  bool Built = false;
  bool Written = false;
  QString Error;  // why it was not built, or why it was not written
};
TImage_Result Build_And_Write_Image(TImage_Builder &Builder, const TConf_Files &Files);

// The files of a configuration that were never saved, whose part of the image
// the builder takes from its built-in values instead.
struct TUnsaved_Files {
  bool Parameters = false;  // ParGen.xml (Set Communication)
  bool DMX_Values = false;  // DMX_Default_Values.xml (DMX Default Value)
  bool Any() const { return Parameters || DMX_Values; }
};
TUnsaved_Files Unsaved_Files(const TConf_Files &Files);
