// libFuzzer target: the job reader over any bytes. It must end every input
// with a whole job or a reason, never with both or neither, and never crash,
// hang or read out of bounds (run with the sanitizers).
//
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DQL_FUZZ=ON
//   cmake --build build-fuzz --target fuzz_job_reader
//   build-fuzz/dist/fuzz_job_reader -dict=tools/fuzz/Job_Reader.dict \
//       -max_len=4096 -max_total_time=300 corpus tests/data/jobs

#include "updater/job/Initial_Status.h"
#include "updater/job/Job_Reader.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace {
void Require(bool Holds) {
  if (!Holds)
    __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size) {
  const QByteArray Bytes(reinterpret_cast<const char *>(Data), static_cast<qsizetype>(Size));
  const TJob_Read_Result R = Read_Job_Bytes(Bytes, QStringLiteral("fuzz.xml"));
  switch (R.Outcome) {
  case TJob_Outcome::Read: {
    Require(R.Job.has_value() && !R.Error.has_value());
    const TStatus_Report Status = Check_Operation_List(*R.Job);
    Require(Status.Status_Init == Init_Code::Waiting && Status.Progress_Value == 0);
    const TJob_Settings &S = R.Job->Job_Settings;
    // A parameter-change job always holds exactly its two fixed operations.
    if (S.Change_Parameters_In_Struct_2k)
      Require(R.Job->Operation_List.size() == 1 && R.Job->Operation_List_ESP32.size() == 1);
    else if (S.Read_Back_Job)
      Require(R.Job->Operation_List.size() == 1 && R.Job->Operation_List[0].ReadBack);
    break;
  }
  case TJob_Outcome::Unreadable:
    Require(!R.Job.has_value() && R.Error.has_value());
    Require(R.Error->Text().contains(QStringLiteral("fuzz.xml")));
    break;
  case TJob_Outcome::No_Job_File:
    Require(false);  // bytes in memory are always a file
    break;
  }
  return 0;
}
