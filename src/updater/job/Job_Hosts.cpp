/*
 * Turns the hosts of a job into addresses before the run. Engine_Job works on a copy and walks the
 * device address, the address after the start, then the four lists; each lookup goes through
 * THost_Names, whose cache gives a repeated name the same answer.
 */
#include "updater/job/Job_Hosts.h"

#include "common/job_file/Job_Elements.h"

#include <utility>

const TResolved_Host &THost_Names::Resolve(const QString &Host) {
  // "QD-Bench " and "qd-bench" share one key, so the second is not resolved again. A failed lookup
  // is kept too. The returned reference points into the hash: use it before the next Resolve,
  // whose insert may move the entries.
  const QString K = Key(Host);
  auto Found = Known.find(K);
  if (Found == Known.end())
    Found = Known.insert(K, Resolve_Device_Host(Host, Resolver));
  return *Found;
}

QString THost_Names::Label(const QString &Host) const {
  const auto Found = Known.find(Key(Host));
  return Found == Known.end() ? Host : Found->Label();
}

TRun_Job Engine_Job(const TJob &Job, THost_Names &Names) {
  TRun_Job Run{Job, {}, {}};
  // Replaces Host by its address; after the first host that names no
  // device, nothing more is asked.
  const auto Replace = [&](QString &Host, TRun_Address &Address, const QString &Where) {
    // An empty host stays empty, with no address set.
    if (Host.isEmpty() || !Run.Error.isEmpty())
      return;
    const TResolved_Host &Found = Names.Resolve(Host);
    if (!Found.Is_Device()) {
      Run.Error = QStringLiteral("element %1: %2").arg(Where, Found.Error);
      return;
    }
    // Operations that share a name would otherwise repeat its note.
    if (!Found.Note.isEmpty() && !Run.Notes.contains(Found.Note))
      Run.Notes << Found.Note;
    Address = Found.Address;
    Host = Found.Address->Text();
  };
  TJob_Settings &S = Run.Job.Job_Settings;
  Replace(S.IP_Address_Dev, S.Device_Host, QString(Job_Element::IP_Address_Dev));
  Replace(S.IP_Address_Dev_After_Start, S.After_Start_Host, QString(Job_Element::IP_Address_Dev_After_Start));
  // Where an operation is, as the job reader names it: "STM32, operation 1".
  const std::pair<QString, TOperation_List *> Lists[] = {
      {QString(), &Run.Job.Operation_List},
      {QString(Job_Element::ESP32) + QStringLiteral(", "), &Run.Job.Operation_List_ESP32},
      {QString(Job_Element::STM32) + QStringLiteral(", "), &Run.Job.Operation_List_STM32},
      {QString(Job_Element::IMXRT) + QStringLiteral(", "), &Run.Job.Operation_List_IMXRT},
  };
  for (const auto &[Section, List] : Lists)
    for (std::size_t I = 0; I < List->size(); ++I)
      Replace((*List)[I].IP_Address, (*List)[I].Host,
              QStringLiteral("%1 of %2operation %3").arg(QString(Job_Element::Ope_IP_Address), Section).arg(I + 1));
  return Run;
}
