// Update Device's first half: Build_Image + Write_Image from a ParGen.xml and a
// DMX_Default_Values.xml of 512 rows. Goal: < 2 ms. The parts on their own
// show where the time goes.

#include "configurator/image/Image_Builder.h"
#include "configurator/parameters/DMX_Default_Values.h"
#include "configurator/state/Program_State.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Times the making of the image from the two XML files, first as a whole and then in its parts:
// building, reading the rows, writing. Each benchmark creates its own TImage_Setup, which writes
// both input files into a temporary folder before the timed loop, so preparing them does not
// count. The builder is also created outside the loop and reused, so its construction is not
// measured either.
void Write(const QString &Path, const QByteArray &Bytes) {
  QFile F(Path);
  F.open(QIODevice::WriteOnly);
  F.write(Bytes);
}

// A configuration as Fenrik writes it: every parameter set, 512 labelled rows.
struct TImage_Setup {
  TImage_Setup() {
    // Bank_File lies in this subfolder, which a fresh temporary folder does not have.
    QDir(Dir.path()).mkpath(QStringLiteral("bin"));
    Files.Par_Gen_File = Dir.filePath(QStringLiteral("ParGen.xml"));
    Files.DMX_Def_Val_File = Dir.filePath(QStringLiteral("DMX_Default_Values.xml"));
    Files.Bank_File = Dir.filePath(QStringLiteral("bin/bank.bin"));
    Write(Files.Par_Gen_File,
          "<Par_Gen><EtherNetIP_IP1>10</EtherNetIP_IP1><EtherNetIP_IP2>0</EtherNetIP_IP2>"
          "<EtherNetIP_IP3>0</EtherNetIP_IP3><EtherNetIP_IP4>7</EtherNetIP_IP4>"
          "<EtherNetIP_EN_GAT>1</EtherNetIP_EN_GAT><DMX_DMX>0</DMX_DMX>"
          "<DMX_Num_Channels>128</DMX_Num_Channels><DMX_Start_Channels>5</DMX_Start_Channels>"
          "</Par_Gen><!--SW_VERSION = 1.001-->");
    QByteArray Rows = "<DMX_Default_Values>\n";
    // The modulo keeps each value within 0 to 255: row 300 gets 300 % 256 = 44 and the label
    // Dimmer 301.
    for (int I = 0; I < 512; ++I)
      Rows += " <Row Default_Value=\"" + QByteArray::number(I % 256) + "\" Mnemonic=\"Dimmer " +
              QByteArray::number(I + 1) + "\"/>\n";
    Write(Files.DMX_Def_Val_File, Rows + "</DMX_Default_Values>\n<!--SW_VERSION = 1.001-->\n");
  }
  // Deletes the folder when the setup is destroyed, so the paths in Files are good only while the
  // setup lives.
  QTemporaryDir Dir;
  TConf_Files Files;
};

void BM_Build_And_Write_Image(benchmark::State &S) {
  const TImage_Setup Setup;
  TImage_Builder Builder;
  for (auto _ : S) {
    const TImage_Result Result = Build_And_Write_Image(Builder, Setup.Files);
    if (!Result.Written)
      S.SkipWithError("image not written");
  }
}
BENCHMARK(BM_Build_And_Write_Image)->Unit(benchmark::kMicrosecond);

void BM_Build_Image(benchmark::State &S) {
  const TImage_Setup Setup;
  TImage_Builder Builder;
  for (auto _ : S) {
    // A result that tests true counts as failure here, the reverse of the Ok and Written checks.
    if (Builder.Build_Image(Setup.Files))
      S.SkipWithError("image not built");
  }
}
BENCHMARK(BM_Build_Image)->Unit(benchmark::kMicrosecond);

void BM_Read_DMX_Default_Values(benchmark::State &S) {
  const TImage_Setup Setup;
  TDMX_Rows Rows;
  for (auto _ : S) {
    if (!Read_DMX_Default_Values(Setup.Files.DMX_Def_Val_File, Rows).Ok)
      S.SkipWithError("file not read");
    benchmark::DoNotOptimize(Rows);
  }
}
BENCHMARK(BM_Read_DMX_Default_Values)->Unit(benchmark::kMicrosecond);

void BM_Write_Image(benchmark::State &S) {
  const TImage_Setup Setup;
  TImage_Builder Builder;
  // Write_Image is given only a path, so the image must already be in Builder; building it here
  // keeps that out of the time.
  Builder.Build_Image(Setup.Files);
  for (auto _ : S) {
    if (!Builder.Write_Image(Setup.Files.Bank_File).Ok)
      S.SkipWithError("image not written");
  }
}
BENCHMARK(BM_Write_Image)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
