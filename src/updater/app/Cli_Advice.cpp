/*
 * Turns the last status of a device into an exit code, and an exit code into a sentence that tells
 * the user what to do. The advice prefers causes the run itself recorded in TDevice_End. Where
 * none was recorded for a file problem, it tests the job's files again, so it describes the disk
 * as it is when the advice is asked for. That test can open the output files and write a
 * short-lived probe beside them.
 */
#include "updater/app/Uplinda_Cli_Run.h"
#include "common/job_file/Converter_Ports.h"

#include "common/text/File_Replace.h"
#include "updater/engine/Engine_Steps.h"
#include "updater/engine/Text_Transfer.h"
#include "updater/job/Image_File.h"
#include "updater/job/Status_Lines.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <vector>

namespace {

// A probe of a folder writes this much, so that a full disk shows.
constexpr qint64 Probe_Bytes = 64 * 1024;

// Empty when File can be written in place (a new one in its folder, with
// room for a block); else the system's reason. A device or FIFO is never
// probed: the engine says itself why it could not write one.
QString Write_Problem(const QString &File) {
  // The kind of target decides how far the test goes: a refused one has its reason already, and a
  // stream is left alone. A regular file must open for writing and then passes through the folder
  // probe as well, because opening it says nothing about a full disk.
  const TWrite_Target Target = Write_Target_Of(File);
  switch (Target.Kind) {
  case TWrite_Kind::Refused:
    return Target.Reason;
  case TWrite_Kind::Stream:
    return QString();
  case TWrite_Kind::Regular:
    // ReadWrite keeps what the file holds; WriteOnly alone would make QFile truncate it, and a
    // mere test would destroy an earlier read-back.
    if (QFile F(Target.Path); !F.open(QIODevice::ReadWrite))
      return F.errorString();
    break;
  case TWrite_Kind::New:
    break;
  }
  // The process id keeps two running programs from using the same probe name, and NewOnly makes
  // the open fail rather than overwrite a file that already has it.
  QFile Probe(QFileInfo(Target.Path).dir().filePath(
      QStringLiteral(".uplinda-probe-%1").arg(QCoreApplication::applicationPid())));
  if (!Probe.open(QIODevice::WriteOnly | QIODevice::NewOnly))
    return Probe.errorString();
  // QFile buffers what it is given, so a full disk may show only at the flush; the write alone
  // could still report success.
  const bool Written = Probe.write(QByteArray(Probe_Bytes, '\0')) == Probe_Bytes && Probe.flush();
  // Taken before close and remove, since both reset the error text of the file.
  const QString Reason = Probe.errorString();
  Probe.close();
  Probe.remove();
  return Written ? QString() : Reason;
}

// The pointers lead into Job's own lists, so they hold only while Job lives and those lists stay
// unchanged. The general list comes first, then ESP32, STM32 and IMXRT; the callers report the
// first file that fails in this order.
std::vector<const TOperation *> All_Operations(const TJob &Job) {
  std::vector<const TOperation *> All;
  for (const TOperation_List *List :
       {&Job.Operation_List, &Job.Operation_List_ESP32, &Job.Operation_List_STM32, &Job.Operation_List_IMXRT})
    for (const TOperation &O : *List)
      All.push_back(&O);
  return All;
}

// "the image file X cannot be read: reason", or empty.
QString Unreadable_Image(const TJob &Job) {
  // In a read-back job FileName_Bank names the file to be written, which Unwritable_File tests, so
  // there is no image to open here.
  if (Job.Job_Settings.Read_Back_Job || Job.Job_Settings.Change_Parameters_In_Struct_2k)
    return QString();
  for (const TOperation *O : All_Operations(Job)) {
    QFile F;
    QString Why;
    if (!Open_Image_File(F, O->FileName_Bank, Why))
      return Why;
  }
  return QString();
}

// "the read-back file X cannot be written: reason", or empty.
QString Unwritable_File(const TJob &Job) {
  // Which files a job writes depends on its kind: a read-back job writes each bank file and, if
  // named, the control file. Other jobs write a file only for operations with ReadBack set, under
  // a path made from the image name and the job's tag. A job that changes parameters in the struct
  // adds none, so the result is empty.
  QStringList Files;
  const TJob_Settings &S = Job.Job_Settings;
  if (S.Read_Back_Job) {
    for (const TOperation *O : All_Operations(Job))
      Files << O->FileName_Bank;
    if (!S.Control_FileName_Read_Back_PLC_Bank.isEmpty())
      Files << S.Control_FileName_Read_Back_PLC_Bank;
  } else if (!S.Change_Parameters_In_Struct_2k) {
    for (const TOperation *O : All_Operations(Job))
      if (O->ReadBack)
        Files << Read_Back_Path_For(Image_Named_In_Job(*O), Job.Read_Back_Tag);
  }
  for (const QString &File : Files) {
    const QString Problem = Write_Problem(File);
    if (!Problem.isEmpty()) {
      const bool Control = File == S.Control_FileName_Read_Back_PLC_Bank;
      return QStringLiteral("the %1 file %2 cannot be written: %3")
          .arg(Control ? QStringLiteral("control") : QStringLiteral("read-back"), File, Problem);
    }
  }
  return QString();
}

// "UDP ports 10000 and 2008", each port the job uses once.
QString Ports_Used(const TJob_Settings &S) {
  // A port of 0 counts as not used and is left out.
  QStringList Ports;
  for (const std::uint16_t Port : {S.Application_Port, S.Boot_Port, S.Boot_Port_Sec})
    if (Port != 0 && !Ports.contains(QString::number(Port)))
      Ports << QString::number(Port);
  if (Ports.size() == 1)
    return QStringLiteral("UDP port ") + Ports.first();
  // The last port is taken off first, so that commas go only between the others: 10000, 2008 and
  // 2007 give "UDP ports 10000, 2008 and 2007".
  const QString Last = Ports.takeLast();
  return QStringLiteral("UDP ports ") + Ports.join(QStringLiteral(", ")) + QStringLiteral(" and ") + Last;
}

// Windows' firewall asks about a program the first time it listens. A No
// there lets the ping and the replies to the updater's own port through,
// but drops what the loader sends to port 2007: the device is then found
// by the wizard's check and not by the run.
#ifdef Q_OS_WIN
constexpr bool Firewall_Asks_At_First_Start = true;
#else
constexpr bool Firewall_Asks_At_First_Start = false;
#endif

// The text starts with a blank because it is appended to a finished sentence. It is empty when
// neither boot port is the secondary one, so the caller can append it without asking.
QString Firewall_Hint(const TJob_Settings &S) {
  if (S.Boot_Port != Converter_Port::Boot_Secondary && S.Boot_Port_Sec != Converter_Port::Boot_Secondary)
    return QString();
  return QStringLiteral(" If Windows asked whether to allow this program through its firewall and was answered "
                        "No (or the question was closed), the replies on UDP port %1 are blocked although the "
                        "device answers ping: allow uplinda.exe and uplinda-cli.exe in Windows Defender Firewall "
                        "for the network the device is on.")
      .arg(Converter_Port::Boot_Secondary);
}

}  // namespace

// The init line is judged before the banks: anything but OK there returns at once, and codes
// without a case of their own count as not finished. With init OK, firmware Not_Used and project
// Error the result is Transfer_Error.
int Exit_Code_Of(const TStatus_Report &Last) {
  switch (Last.Status_Init) {
  case Init_Code::OK:
    break;
  case Init_Code::Device_Not_Found:
    return Run_Exit::Device_Not_Found;
  case Init_Code::Protection:
    return Run_Exit::Protection_Refused;
  case Init_Code::IO_Link_Channel_TimeOut:
  case Init_Code::IO_Link_Channel_Error:
    return Run_Exit::IO_Link_Error;
  default:
    return Run_Exit::Not_Finished;
  }
  // The firmware line is looked at first: the first line in error decides.
  for (const std::uint8_t Line : {Last.Status_Firmware, Last.Status_Project}) {
    // Both lines pass through the same switch, so a code of either line is matched against the
    // protection values of both.
    switch (Line) {
    case Bank_Code::Not_Used:
    case Bank_Code::OK:
      // Goes on with the next line of the loop, not just out of the switch. OK is returned only
      // when both lines come through here, which includes a run where neither bank was used.
      continue;
    case Bank_Code::File_Not_Found:
      return Run_Exit::File_Not_Found;
    case Bank_Code::Error:
      return Run_Exit::Transfer_Error;
    case Bank_Code::Error_After_Read:
      return Run_Exit::Error_After_Read;
    case Firmware_Code::Protection:  // also Project_Code::Erase_Memory, which no run ends on
    case Project_Code::Protection:
      return Run_Exit::Protection_Refused;
    // A line still busy when the device ended lands here, as does a code without a case above.
    default:
      return Run_Exit::Not_Finished;
    }
  }
  return Run_Exit::OK;
}

// Within an exit code the causes are tested from the most specific to the most general, and the
// first match returns, so the order of the tests is part of the result. A code without a case,
// such as OK, gives an empty string.
QString Failure_Advice(int Exit_Code, const TJob &Job, const TDevice_End &End) {
  const TJob_Settings &S = Job.Job_Settings;
  // A name with the address it resolved to.
  const QString Device = End.Device.isEmpty() ? S.IP_Address_Dev : End.Device;
  switch (Exit_Code) {
  // An unresolved name comes first because nothing was sent then, and the advice about subnet and
  // firewall would mislead. The two cases where a loader did answer must also come before the
  // sentence that says the device did not.
  case Run_Exit::Device_Not_Found:
    if (!End.Unresolved.isEmpty())
      return QStringLiteral("Nothing was sent, as the job names no device: %1. Check the name (the hosts file, "
                            "the name server) or write the device's address into the job.")
          .arg(End.Unresolved);
    if (End.Loader_Answered)
      return QStringLiteral("The boot loader of the device at %1 answered, but gave no protection value within "
                            "%2 ms: the device or the network answers too slowly (a busy or wireless link); "
                            "check the connection, then run the job again.")
          .arg(Device)
          .arg(Engine_Time::Protection_Reply_Ms);
    // Ignored as the job asks, but it did answer: the job is for another model.
    if (!End.Foreign_Loader.isEmpty())
      return QStringLiteral("A boot loader answered at %1, but it identified itself as %2, and the job has no %2 "
                            "section: the job is meant for devices of another model. Use the job made for this "
                            "device, or check the address.")
          .arg(Device, End.Foreign_Loader);
    return QStringLiteral("The device at %1 did not answer: check the address, that this PC is in the device's "
                          "subnet, that %2 are not blocked by a firewall, and that the device is powered.")
               .arg(Device, Ports_Used(S)) +
           (Firewall_Asks_At_First_Start ? Firewall_Hint(S) : QString());
  case Run_Exit::Protection_Refused:
    return QStringLiteral(
        "The device's protection value is not one this job may write: the images are for another "
        "device model or variant; use the images meant for this device.");
  case Run_Exit::File_Not_Found: {
    // The reason from the run wins. Without one the images are opened again, and if they can all
    // be read by now, the general sentence below is used.
    const QString Cause = End.Refusal.isEmpty() ? Unreadable_Image(Job) : End.Refusal;
    if (!Cause.isEmpty())
      return QStringLiteral("Nothing was written from this image: %1; check the paths in the job "
                            "(uplinda-cli --check shows them).")
          .arg(Cause);
    return QStringLiteral("An image file named in the job does not exist or cannot be read: check "
                          "the paths in the job (uplinda-cli --check shows them).");
  }
  // Both codes can come from addresses refused before sending or from a file this PC could not
  // write, so these causes are looked at before the two codes get different sentences.
  case Run_Exit::Transfer_Error:
  case Run_Exit::Not_Finished: {
    if (!End.Refusal.isEmpty()) {
      QString Cause = End.Refusal;
      // The reason is worded to stand inside a sentence but opens one here. The test above
      // guarantees a first character.
      Cause[0] = Cause[0].toUpper();
      return QStringLiteral("%1, so nothing of it was written; correct the addresses in the job "
                            "(uplinda-cli --check shows them).")
          .arg(Cause);
    }
    const QString Cause = End.File_Error.isEmpty() ? Unwritable_File(Job) : End.File_Error;
    if (!Cause.isEmpty())
      return QStringLiteral("The run stopped on this PC, not at the device: %1; free the file or its folder "
                            "(space, permissions) and run the job again.")
          .arg(Cause);
    if (Exit_Code == Run_Exit::Not_Finished)
      return QStringLiteral("The run ended before every operation was done; run the job again, with "
                            "--trace FILE to record what the device answered.");
    return QStringLiteral("The transfer stopped after its tries ran out: the connection to the "
                          "device was lost or the device refused the data; check the network and "
                          "the device's power, then run the job again.");
  }
  case Run_Exit::Error_After_Read:
    return QStringLiteral("The image read back from the device differs from the file: the flash "
                          "may be worn or the transfer disturbed; run the job again, and replace "
                          "the device if it fails again.");
  case Run_Exit::IO_Link_Error:
    return QStringLiteral("The IO-Link channel to the device could not be opened: check the "
                          "channel number in the job and the IO-Link wiring.");
  case Run_Exit::Interrupted:
    // A read-back job only copies the bank off the device.
    if (Job.Job_Settings.Read_Back_Job)
      return QStringLiteral("Interrupted: the bank was not read completely, and nothing was written to the "
                            "device; run the job again to read it.");
    return QStringLiteral("Interrupted: the device may hold a partly written image; run the job "
                          "again to complete it.");
  default:
    return QString();
  }
}

