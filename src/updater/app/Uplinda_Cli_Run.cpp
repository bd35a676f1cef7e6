#include "updater/app/Uplinda_Cli_Run.h"

#include "common/system/Interrupt_Watch.h"
#include "common/text/File_Paths.h"
#include "updater/job/Status_Lines.h"
#include "updater/job/Initial_Status.h"
#include "updater/job/Request_Array.h"
#include "updater/runner/UThreadUpdateUDP.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <memory>

namespace {

constexpr int Progress_Bar_Width = 30;

QString Status_Line(const TStatus_Report &R) {
  return QStringLiteral("INIT: %1 | FIRMWARE: %2 | PROJECT: %3 | %4%")
      .arg(Init_Look(R.Status_Init).Text, Firmware_Look(R.Status_Firmware).Text,
           Project_Look(R.Status_Project).Text)
      .arg(R.Progress_Value);
}

bool Same_Lines(const TStatus_Report &A, const TStatus_Report &B) {
  return A.Status_Init == B.Status_Init && A.Status_Firmware == B.Status_Firmware &&
         A.Status_Project == B.Status_Project;
}

// Hex and printable text of a datagram, for the trace.
QString Dump(const QByteArray &Bytes) {
  QString Printable;
  for (char C : Bytes)
    Printable += (C >= 0x20 && C < 0x7F) ? QChar(C) : QChar(u'.');
  return QStringLiteral("%1 bytes  %2  |%3|")
      .arg(Bytes.size())
      .arg(QString::fromLatin1(Bytes.toHex(' ').toUpper()), Printable);
}

// The size of the image the running operation transfers, for the rate.
qint64 Image_Size_In_Progress(const TJob &Job, const TStatus_Report &R) {
  const auto Busy = [](std::uint8_t Code) {
    return Code == Bank_Code::Write_In_Progress || Code == Bank_Code::Read_In_Progress;
  };
  const bool Firmware_Busy = Busy(R.Status_Firmware);
  if (!Firmware_Busy && !Busy(R.Status_Project))
    return 0;
  for (const TOperation &Op : Job.Operation_List) {
    if ((Op.Bank_Type == Bank_Kind::Firmware) == Firmware_Busy)
      return QFileInfo(Op.FileName_Bank).size();
  }
  return 0;
}

}  // namespace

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
  int Code = Run_Exit::OK;
  // The worst line decides; the firmware line is looked at first.
  for (const std::uint8_t Line : {Last.Status_Firmware, Last.Status_Project}) {
    int This = Run_Exit::OK;
    switch (Line) {
    case Bank_Code::Not_Used:
    case Bank_Code::OK:
      break;
    case Bank_Code::File_Not_Found:
      This = Run_Exit::File_Not_Found;
      break;
    case Bank_Code::Error:
      This = Run_Exit::Transfer_Error;
      break;
    case Bank_Code::Error_After_Read:
      This = Run_Exit::Error_After_Read;
      break;
    case Firmware_Code::Protection:  // also Project_Code::Erase_Memory, which no run ends on
    case Project_Code::Protection:
      This = Run_Exit::Protection_Refused;
      break;
    default:
      This = Run_Exit::Not_Finished;
      break;
    }
    if (Code == Run_Exit::OK)
      Code = This;
  }
  return Code;
}

QString Failure_Advice(int Exit_Code, const TJob &Job) {
  const QString Device = Job.Job_Settings.IP_Address_Dev;
  switch (Exit_Code) {
  case Run_Exit::Device_Not_Found:
    return QStringLiteral(
               "The device at %1 did not answer: check the address, that this PC is in the device's "
               "subnet, that UDP ports %2, %3 and %4 are not blocked by a firewall, and that the "
               "device is powered.")
        .arg(Device)
        .arg(Job.Job_Settings.Application_Port)
        .arg(Job.Job_Settings.Boot_Port)
        .arg(Job.Job_Settings.Boot_Port_Sec);
  case Run_Exit::Protection_Refused:
    return QStringLiteral(
        "The device's protection value is not one this job may write: the images are for another "
        "device model or variant; use the images meant for this device.");
  case Run_Exit::File_Not_Found:
    return QStringLiteral("An image file named in the job does not exist or cannot be read: check "
                          "the paths in the job (uplinda-cli --check shows them).");
  case Run_Exit::Transfer_Error:
    return QStringLiteral("The transfer stopped after its tries ran out: the connection to the "
                          "device was lost or the device refused the data; check the network and "
                          "the device's power, then run the job again.");
  case Run_Exit::Error_After_Read:
    return QStringLiteral("The image read back from the device differs from the file: the flash "
                          "may be worn or the transfer disturbed; run the job again, and replace "
                          "the device if it fails again.");
  case Run_Exit::IO_Link_Error:
    return QStringLiteral("The IO-Link channel to the device could not be opened: check the "
                          "channel number in the job and the IO-Link wiring.");
  case Run_Exit::Not_Finished:
    return QStringLiteral("The run ended before every operation was done; run the job again, with "
                          "--trace FILE to record what the device answered.");
  case Run_Exit::Interrupted:
    return QStringLiteral("Interrupted: the device may hold a partly written image; run the job "
                          "again to complete it.");
  default:
    return QString();
  }
}

int Run_Job(TJob &Job, const QString &Program_Path, const TCli_Run_Options &Options, QTextStream &Out,
            QTextStream &Err) {
  const TFixed_Requests Requests = Set_Request_Array(Program_Path);
  const TStatus_Report Initial = Check_Operation_List(Job);

  QFile Trace_File;
  if (!Options.Trace_File.isEmpty()) {
    Trace_File.setFileName(Options.Trace_File);
    if (!Trace_File.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
      Err << "uplinda-cli: cannot write the trace " << Native_Path(Options.Trace_File) << ": "
          << Trace_File.errorString() << "\n";
      Err.flush();
      return Run_Exit::Not_Finished;
    }
  }

  // Reports arrive on the engine thread; the streams are used from there
  // and, after the thread has ended, from here.
  QMutex Print_Guard;
  TStatus_Report Last = Initial;
  bool Bar_Shown = false;
  QElapsedTimer Since_Start;
  Since_Start.start();
  QElapsedTimer Since_Progress;
  std::int32_t Progress_From = 0;
  Out << Status_Line(Initial) << "\n";
  Out.flush();

  const auto On_Report = [&](const TStatus_Report &R) {
    QMutexLocker Lock(&Print_Guard);
    const bool Lines_Changed = !Same_Lines(R, Last);
    if (R.Progress_Value < Last.Progress_Value || Lines_Changed) {
      Since_Progress.start();
      Progress_From = R.Progress_Value;
    }
    Last = R;
    if (!Options.Live_Progress || Lines_Changed) {
      if (Bar_Shown)
        Out << "\n";
      Bar_Shown = false;
      Out << Status_Line(R) << "\n";
      Out.flush();
      return;
    }
    const int Shown = Progress_Bar_Value(R.Progress_Value);
    const int Filled = Shown * Progress_Bar_Width / Progress_Full;
    QString Line = QStringLiteral("\r[%1%2] %3%")
                       .arg(QString(Filled, u'#'), QString(Progress_Bar_Width - Filled, u' '))
                       .arg(Shown, 3);
    const qint64 Size = Image_Size_In_Progress(Job, R);
    const qint64 Elapsed_Ms = Since_Progress.isValid() ? Since_Progress.elapsed() : 0;
    if (Size > 0 && Elapsed_Ms > 0 && Shown > Progress_From) {
      const double Bytes = static_cast<double>(Size) * (Shown - Progress_From) / Progress_Full;
      const double Rate = Bytes * 1000.0 / static_cast<double>(Elapsed_Ms);
      const double Left_S = Rate > 0 ? static_cast<double>(Size) * (Progress_Full - Shown) / Progress_Full / Rate : 0;
      Line += QStringLiteral("  %1 KiB/s  %2 s left").arg(Rate / 1024.0, 0, 'f', 1).arg(Left_S, 0, 'f', 1);
    }
    Out << Line << "    ";
    Out.flush();
    Bar_Shown = true;
  };

  TThreadUpdateUDP Runner(Job, Requests, Initial, On_Report, [&](const QString &Warning) {
    QMutexLocker Lock(&Print_Guard);
    Err << "uplinda-cli: warning: " << Warning << "\n";
    Err.flush();
  });
  if (Trace_File.isOpen()) {
    Runner.Trace = [&](TTrace_Kind Kind, const QString &Host, quint16 Port, const QByteArray &Bytes,
                       const QString &Not_Sent_Reason) {
      QTextStream T(&Trace_File);
      T << QString::number(static_cast<double>(Since_Start.nsecsElapsed()) / 1e6, 'f', 3).rightJustified(12)
        << " ms  "
        << (Kind == TTrace_Kind::Sent ? "sent to  " : Kind == TTrace_Kind::Received ? "got from " : "NOT sent to ")
        << Host << ":" << Port << "  " << Dump(Bytes);
      if (Kind == TTrace_Kind::Not_Sent)
        T << "  (" << Not_Sent_Reason << ")";
      T << "\n";
    };
  }

  bool Interrupted = false;
  QEventLoop Loop;
  QObject::connect(&Runner, &QThread::finished, &Loop, &QEventLoop::quit);
  auto Watch = std::make_unique<TInterrupt_Watch>();
  QObject::connect(Watch.get(), &TInterrupt_Watch::Interrupted, &Loop, [&] {
    Interrupted = true;
    Runner.Stop();
  });
  Runner.start();
  Loop.exec();
  Runner.wait();
  Watch.reset();

  if (Bar_Shown) {
    Out << "\n" << Status_Line(Last) << "\n";
    Out.flush();
  }
  const int Code = Interrupted ? Run_Exit::Interrupted : Exit_Code_Of(Last);
  if (Code != Run_Exit::OK) {
    Err << "uplinda-cli: " << Failure_Advice(Code, Job) << "\n";
    Err.flush();
  } else {
    Out << "uplinda-cli: the update ended without error in " << Since_Start.elapsed() << " ms\n";
    Out.flush();
  }
  return Code;
}
