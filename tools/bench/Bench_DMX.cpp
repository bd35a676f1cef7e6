// The DMX default values: the file of 512 rows read and written, and the
// window opened on it, from FormShow to the table painted, on the offscreen
// platform. Goals: opening < 50 ms, saving < 20 ms.

#include "configurator/language/String_Table.h"
#include "configurator/parameters/DMX_Default_Values.h"
#include "configurator/parameters/DMX_Table_Model.h"
#include "configurator/parameters/UDMXDefVal.h"
#include "configurator/state/Program_State.h"
#include "configurator/state/Prompt.h"
#include "configurator/widgets/ULb_Button.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QTableView>
#include <QTemporaryDir>

#include <memory>

namespace {

class Quiet_Prompt : public Prompt {
public:
  void Error(const QString &Text) override { Errors << Text; }
  void Information(const QString &) override {}
  bool Ask_Yes_No(const QString &) override { return false; }
  QStringList Errors;
};

// Counts the paints of the table's cells, so that a run that never painted
// them cannot pass for a fast one.
class Paint_Counter : public QObject {
public:
  int Paints = 0;

protected:
  bool eventFilter(QObject *Watched, QEvent *Event) override {
    if (Event->type() == QEvent::Paint)
      ++Paints;
    return QObject::eventFilter(Watched, Event);
  }
};

// Every channel set, with labels of the length a lighting plan uses.
TDMX_Rows Full_Rows() {
  TDMX_Rows Rows;
  for (int I = 0; I < DMX_Channel_Count; ++I)
    Rows[I] = {QString::number((I * 37) % 256),
               QStringLiteral("Fixture %1 - %2").arg(I / 16 + 1).arg(I % 2 ? QStringLiteral("Pan fine")
                                                                         : QStringLiteral("Dimmer"))};
  return Rows;
}

struct Bench_Setup {
  QTemporaryDir Dir;
  TProgram_State State;
  Quiet_Prompt Ask;

  Bench_Setup() {
    Load_Default_Strings(State.String_Table);
    State.Files.DMX_Def_Val_File = Dir.filePath(QStringLiteral("DMX_Default_Values.xml"));
  }
  bool Write_Full_File() { return Save_DMX_Default_Values(State.Files.DMX_Def_Val_File, Full_Rows()).Ok; }
};

void BM_Read_File(benchmark::State &S) {
  Bench_Setup Setup;
  if (!Setup.Write_Full_File())
    return S.SkipWithError("cannot write the file");
  TDMX_Rows Rows;
  for (auto _ : S) {
    const TDMX_File_Result R = Read_DMX_Default_Values(Setup.State.Files.DMX_Def_Val_File, Rows);
    benchmark::DoNotOptimize(R.Ok);
  }
  if (Rows != Full_Rows())
    S.SkipWithError("the rows read are not the rows written");
}
BENCHMARK(BM_Read_File)->Unit(benchmark::kMicrosecond);

void BM_Save_File(benchmark::State &S) {
  Bench_Setup Setup;
  const TDMX_Rows Rows = Full_Rows();
  for (auto _ : S) {
    const TSave_Result R = Save_DMX_Default_Values(Setup.State.Files.DMX_Def_Val_File, Rows);
    if (!R.Ok)
      return S.SkipWithError(qPrintable(R.Error));
  }
}
BENCHMARK(BM_Save_File)->Unit(benchmark::kMicrosecond);

void BM_Check(benchmark::State &S) {
  Bench_Setup Setup;
  const TDMX_Rows Rows = Full_Rows();
  for (auto _ : S)
    benchmark::DoNotOptimize(Controllo_dati(Rows, Setup.State).Bad_Row);
}
BENCHMARK(BM_Check)->Unit(benchmark::kMicrosecond);

// The window made once, as the program does, then opened again and again.
void BM_Window_Open(benchmark::State &S) {
  Bench_Setup Setup;
  if (!Setup.Write_Full_File())
    return S.SkipWithError("cannot write the file");
  TFDMXDefVal Window(Setup.State, Setup.Ask, nullptr);
  Paint_Counter Counter;
  Window.ACG_DMX_Def_Val->viewport()->installEventFilter(&Counter);
  for (auto _ : S) {
    Window.FormShow();
    Window.show();
    QApplication::processEvents();
    Window.repaint();
    S.PauseTiming();
    Window.hide();
    QApplication::processEvents();
    S.ResumeTiming();
  }
  if (Counter.Paints < S.iterations() || !Setup.Ask.Errors.isEmpty())
    S.SkipWithError("the table was not painted on every opening");
}
BENCHMARK(BM_Window_Open)->Unit(benchmark::kMillisecond);

// The first opening of a window just made: creation included.
void BM_Window_Create_And_Open(benchmark::State &S) {
  Bench_Setup Setup;
  if (!Setup.Write_Full_File())
    return S.SkipWithError("cannot write the file");
  for (auto _ : S) {
    auto Window = std::make_unique<TFDMXDefVal>(Setup.State, Setup.Ask, nullptr);
    Window->FormShow();
    Window->show();
    QApplication::processEvents();
    Window->repaint();
    S.PauseTiming();
    Window.reset();
    QApplication::processEvents();
    S.ResumeTiming();
  }
}
BENCHMARK(BM_Window_Create_And_Open)->Unit(benchmark::kMillisecond);

// OK on a full table: the check, the document and the atomic write.
void BM_Window_OK(benchmark::State &S) {
  Bench_Setup Setup;
  if (!Setup.Write_Full_File())
    return S.SkipWithError("cannot write the file");
  TFDMXDefVal Window(Setup.State, Setup.Ask, nullptr);
  for (auto _ : S) {
    S.PauseTiming();
    Window.FormShow();
    Window.show();
    QApplication::processEvents();
    S.ResumeTiming();
    Window.Btn_OK->click();
  }
  if (Window.isVisible() || Window.result() != QDialog::Accepted || !Setup.Ask.Errors.isEmpty())
    S.SkipWithError("OK did not save and close");
}
BENCHMARK(BM_Window_OK)->Unit(benchmark::kMillisecond);

// A whole table pasted from a spreadsheet: 512 lines of value and label.
void BM_Paste_Whole_Table(benchmark::State &S) {
  QString Text;
  for (const TDMX_Row &Row : Full_Rows())
    Text += Row.Default_Value + u'\t' + Row.Mnemonic + QStringLiteral("\r\n");
  TDMX_Table_Model Model;
  for (auto _ : S) {
    Model.Set_Rows(Default_DMX_Rows());
    benchmark::DoNotOptimize(Model.Paste_Text(0, DMX_Column::Default_Value, Text));
  }
  if (Model.Rows() != Full_Rows())
    S.SkipWithError("the paste did not set every row");
}
BENCHMARK(BM_Paste_Whole_Table)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
