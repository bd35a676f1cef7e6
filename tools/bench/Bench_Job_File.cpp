// Writing the update job: the document and the atomic save that the update
// wizard runs each time the user starts an update. Goal: < 1 ms.

#include "common/job_file/Job_Elements.h"
#include "common/job_file/Job_Writer.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

namespace {

// Times the job's document alone in memory and then its save to disk, so the difference shows what
// the file costs. Both benchmarks take their job from this function, with firmware and
// configuration both selected, and create it before the timed loop.
TFenrik_Job Both_Images(const QString &Program_Dir) {
  TFenrik_Job Job;
  Job.IP_Address_Dev = QStringLiteral("192.168.2.205");
  Job.CB_Firmware = true;
  Job.CB_Conf = true;
  Job.CB_Read_Firm = true;
  Job.CB_Read_Conf = true;
  Job.Master_Dir = QDir(Program_Dir).filePath(QStringLiteral("MASTER"));
  // The escape takes exactly four hex digits and ends before the h, giving a folder name with a
  // non-ASCII letter and spaces.
  Job.Active_Conf_Dir = QDir(Program_Dir).filePath(QStringLiteral("PROJECTS/B\u00fchne Halle 3"));
  return Job;
}

void BM_Job_Document(benchmark::State &State) {
  // The folder is only text in the job; this benchmark writes no file.
  const TFenrik_Job Job = Both_Images(QStringLiteral("/opt/ql5120"));
  for (auto _ : State) {
    QByteArray Bytes = Job_Document(Job);
    benchmark::DoNotOptimize(Bytes);
  }
}

void BM_Save_Job_File(benchmark::State &State) {
  QTemporaryDir Dir;
  if (!Dir.isValid()) {
    State.SkipWithError("no temporary folder");
    return;
  }
  const TFenrik_Job Job = Both_Images(Dir.path());
  const QString Path = Dir.filePath(Job_Element::File_Name);
  for (auto _ : State) {
    const TSave_Result Saved = Save_Job_File(Path, Job);
    if (!Saved.Ok) {
      State.SkipWithError(Saved.Error.toStdString().c_str());
      // SkipWithError does not leave a range-based loop by itself, so the return is needed.
      return;
    }
  }
}

}  // namespace

BENCHMARK(BM_Job_Document)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Save_Job_File)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
