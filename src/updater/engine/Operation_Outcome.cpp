#include "updater/engine/Operation_Outcome.h"

#include "updater/engine/Engine_Context.h"
#include "updater/engine/Operation_Loop.h"

namespace {

QString List_Name(const TJob &Job, const TOperation_List *List) {
  if (List == &Job.Operation_List_ESP32)
    return QStringLiteral("ESP32");
  if (List == &Job.Operation_List_STM32)
    return QStringLiteral("STM32");
  if (List == &Job.Operation_List_IMXRT)
    return QStringLiteral("IMXRT");
  return QStringLiteral("main");
}

}  // namespace

// An operation past its write task wrote its image to the end (the STM32
// loader's last sector stored); one past its compare matched the image.
std::vector<TOperation_Outcome> Operation_Outcomes(const TEngine_Context &E) {
  std::vector<TOperation_Outcome> Outcomes;
  const TOperation_List *List = E.Run.Active_List;
  if (List == nullptr)
    return Outcomes;
  const bool Change = E.Settings.Change_Parameters_In_Struct_2k;
  const TStatus_Report &Last = E.Status.Values();
  for (int I = 0; I < static_cast<int>(List->size()); ++I) {
    const TOperation &O = (*List)[static_cast<std::size_t>(I)];
    const auto Past = [&](std::int32_t Task) {
      return I < E.Run.Index_Operation || (I == E.Run.Index_Operation && E.Run.Index_Ope_Task > Task);
    };
    TOperation_Outcome Out{List_Name(E.Job, List), I, O.FileName_Bank, O.StartAddress_Bank};
    const TWritten *Image = nullptr;
    bool Proven = false;
    for (const TWritten &W : E.Written) {
      if (W.Operation != I)
        continue;
      if (!W.File.isEmpty())
        Image = &W;
      Proven = Proven || W.Proven;
    }
    if (Image != nullptr) {
      Out.File = Image->File;
      // A parameter change counts its reads in the task index: its line
      // turns OK once the structure is in the device.
      const std::uint8_t Line = O.Bank_Type == Bank_Kind::Firmware ? Last.Status_Firmware : Last.Status_Project;
      Out.Written = Change ? Line == Bank_Code::OK : Past(Task::Write);
    }
    if (Out.Written && O.ReadBack && !Change && Past(Task::Compare))
      Out.Verified = TVerified::Read_Back;
    else if (Out.Written && Proven)
      Out.Verified = TVerified::Proven;
    Outcomes.push_back(std::move(Out));
  }
  return Outcomes;
}
