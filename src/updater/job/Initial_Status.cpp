/*
 * Builds the first status report from the job alone, before any device is contacted. An operation
 * counts by its Bank_Type even if its protection values later keep it from running; with an empty
 * main list of a job that reads nothing back, both banks show as not used.
 */
#include "updater/job/Initial_Status.h"

#include <algorithm>

namespace {
bool Has_Bank(const TOperation_List &List, std::uint8_t Bank_Type) {
  return std::any_of(List.begin(), List.end(), [&](const TOperation &Op) { return Op.Bank_Type == Bank_Type; });
}

std::uint8_t Used_Or_Not(bool Used) { return Used ? Bank_Code::Waiting : Bank_Code::Not_Used; }
}  // namespace

TStatus_Report Check_Operation_List(const TJob &Job) {
  TStatus_Report Status;
  Status.Status_Init = Init_Code::Waiting;
  if (Job.Job_Settings.Read_Back_PLC_Bank) {
    Status.Status_Firmware = Bank_Code::Not_Used;
    Status.Status_Project = Bank_Code::Waiting;
  } else {
    Status.Status_Firmware = Used_Or_Not(Has_Bank(Job.Operation_List, Bank_Kind::Firmware));
    Status.Status_Project = Used_Or_Not(Has_Bank(Job.Operation_List, Bank_Kind::Project));
  }
  Status.Progress_Value = 0;
  return Status;
}
