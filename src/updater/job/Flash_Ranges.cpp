#include "updater/job/Flash_Ranges.h"

#include "common/job_file/Job_Rows.h"

#include <QFileInfo>

#include <algorithm>

namespace {

constexpr int Hex_Base = 16;

QString Hex(std::int64_t Value) { return QStringLiteral("0x") + QString::number(Value, Hex_Base).toUpper(); }

// The protection values, accepted by the job, for which the operation runs.
std::vector<std::int32_t> Enabled_For(const TOperation &Op, const std::vector<std::int32_t> &Accepted) {
  std::vector<std::int32_t> Values;
  for (const std::int32_t Value : Accepted) {
    const bool Enabled = Op.Protections_Enabled.empty() ||
                         std::find(Op.Protections_Enabled.begin(), Op.Protections_Enabled.end(), Value) !=
                             Op.Protections_Enabled.end();
    // A negative entry never matches a device's value.
    if (Value >= 0 && Enabled && std::find(Values.begin(), Values.end(), Value) == Values.end())
      Values.push_back(Value);
  }
  return Values;
}

bool Run_Together(const std::vector<std::int32_t> &A, const std::vector<std::int32_t> &B) {
  return std::any_of(A.begin(), A.end(),
                     [&B](std::int32_t Value) { return std::find(B.begin(), B.end(), Value) != B.end(); });
}

// Whose flash each operation of a list writes: the host it goes to, and
// behind it the IO expansion module it addresses. An expansion operation
// that takes its module into boot moves the device address for the rest of
// the run. Operations that never run (Enabled empty) move nothing.
std::vector<QString> Flash_Owners(const QString &Device_Address, const TOperation_List &List,
                                  const std::vector<std::vector<std::int32_t>> &Enabled) {
  QString Device = Device_Address;
  std::vector<QString> Owners;
  for (std::size_t I = 0; I < List.size(); ++I) {
    const TOperation &Op = List[I];
    if (!Enabled[I].empty() && Op.Expansion && Op.Expansion_GoToBoot && !Op.IP_Address.isEmpty())
      Device = Op.IP_Address;
    const QString Host = Op.IP_Address.isEmpty() ? Device : Op.IP_Address;
    Owners.push_back(Op.Expansion ? Host + QStringLiteral(" module ") + QString::number(Op.Add_Expansion) : Host);
  }
  return Owners;
}

}  // namespace

TFlash_Range TFlash_Range::Common(const TFlash_Range &Other) const {
  return {std::max(Start, Other.Start), std::min(End, Other.End)};
}

QString TFlash_Range::Text() const { return Hex(Start) + QStringLiteral("..") + Hex(End - 1); }

std::optional<std::int64_t> Image_Size(const QString &File_Name) {
  const QFileInfo Info(File_Name);
  if (!Info.isFile())
    return std::nullopt;
  return Info.size();
}

std::optional<TImage_Place> Image_Place(const TOperation &Op) {
  if (Op.FileName_Bank.isEmpty())
    return std::nullopt;
  const std::optional<std::int64_t> Size = Image_Size(Op.FileName_Bank);
  if (!Size || *Size <= 0)
    return std::nullopt;
  const std::int64_t Blocks = (*Size + Largest_Write_Block - 1) / Largest_Write_Block;
  return TImage_Place{{Op.StartAddress_Bank, Op.StartAddress_Bank + *Size},
                      {Op.StartAddress_Bank, Op.StartAddress_Bank + Blocks * Largest_Write_Block}};
}

QString TFlash_Conflict::Text() const {
  switch (Kind) {
  case TFlash_Conflict_Kind::Record_Inside_Image: {
    const QString Head = QStringLiteral("%1: the %2 of operation %3 at %4 lands inside the image of operation %5")
                             .arg(List, Record)
                             .arg(Second)
                             .arg(Hex(Record_Address))
                             .arg(First);
    // A record follows its own image's write; the image of a later
    // operation comes after the record of an earlier one.
    return Head + (Second >= First ? QStringLiteral("; the record is written after the image, so the device keeps the "
                                                    "record there, not the image's bytes")
                                   : QStringLiteral("; the image is written after the record, so the device keeps the "
                                                    "image's bytes there, not the record"));
  }
  case TFlash_Conflict_Kind::Protection_Covered:
    return QStringLiteral("%1: the image of operation %2 covers the protection address %3 and is written there: the "
                          "device's protection value is then what the image writes at that address")
        .arg(List)
        .arg(First)
        .arg(Hex(Protection_Address));
  case TFlash_Conflict_Kind::Images_Overlap:
    break;
  }
  QString Sentence = QStringLiteral("%1: the images of operations %2 and %3 overlap in flash at %4")
                         .arg(List)
                         .arg(First)
                         .arg(Second)
                         .arg(Range.Text());
  if (Filling_Only)
    Sentence += QStringLiteral(" (where operation %1 fills its last block with zeros)").arg(Second);
  return Sentence;
}

std::vector<TFlash_Conflict> Flash_Conflicts(const TJob &Job) {
  std::vector<TFlash_Conflict> Conflicts;
  if (Job.Job_Settings.Read_Back_Job)
    return Conflicts;
  const std::vector<std::int32_t> &Accepted = Job.Job_Settings.Protections;
  for (const TJob_List_View &View : Job_List_Views(Job)) {
    std::vector<std::optional<TImage_Place>> Places;
    std::vector<std::vector<std::int32_t>> Enabled;
    for (const TOperation &Op : View.List) {
      Enabled.push_back(Enabled_For(Op, Accepted));
      Places.push_back(Enabled.back().empty() ? std::nullopt : Image_Place(Op));
    }
    const QString &Device = Job.Job_Settings.IP_Address_Dev;
    const std::vector<QString> Owners = Flash_Owners(Device, View.List, Enabled);
    // Writes into different flashes (another device, an expansion module)
    // never meet.
    const auto Same_Flash = [&](std::size_t A, std::size_t B) {
      return Owners[A] == Owners[B] && Run_Together(Enabled[A], Enabled[B]);
    };
    for (std::size_t I = 0; I < Places.size(); ++I) {
      if (!Places[I])
        continue;
      // The earlier image's bytes are what a later write must not reach; the
      // zeros after it are written over by whatever comes later, harmlessly.
      for (std::size_t K = I + 1; K < Places.size(); ++K) {
        if (!Places[K] || !Same_Flash(I, K))
          continue;
        const TFlash_Range Common = Places[K]->Written.Common(Places[I]->Image);
        if (!Common.Empty())
          Conflicts.push_back({.Kind = TFlash_Conflict_Kind::Images_Overlap,
                               .List = View.Name,
                               .First = static_cast<int>(I + 1),
                               .Second = static_cast<int>(K + 1),
                               .Range = Common,
                               .Filling_Only = Places[K]->Image.Common(Places[I]->Image).Empty()});
      }
      // The protection value is the job's device's, read before anything
      // is written.
      for (const std::int64_t Address : View.Protection_Addresses) {
        if (Owners[I] == Device && Places[I]->Written.Holds(Address))
          Conflicts.push_back({.Kind = TFlash_Conflict_Kind::Protection_Covered,
                               .List = View.Name,
                               .First = static_cast<int>(I + 1),
                               .Protection_Address = Address,
                               .Range = Places[I]->Written});
      }
      // A record that lands inside an image (its own or another's) leaves
      // the device with other bytes there than the image file: the later of
      // the two writes wins, and a read-back of the image done before saw
      // it whole.
      for (std::size_t R = 0; R < Places.size(); ++R) {
        if (!Same_Flash(I, R))
          continue;
        const TOperation &Op = View.List[R];
        const auto Check = [&](bool Written, std::int64_t Address, const QString &Record) {
          if (Written && Places[I]->Image.Holds(Address))
            Conflicts.push_back({.Kind = TFlash_Conflict_Kind::Record_Inside_Image,
                                 .List = View.Name,
                                 .First = static_cast<int>(I + 1),
                                 .Second = static_cast<int>(R + 1),
                                 .Range = Places[I]->Image,
                                 .Record = Record,
                                 .Record_Address = Address});
        };
        Check(Op.Write_CSS, Op.Address_CSS, QStringLiteral("CSS record"));
        Check(Op.Write_Internal_Data, Op.WID_Address, QStringLiteral("internal data record"));
      }
    }
  }
  return Conflicts;
}

std::optional<QStringList> Start_Refusal(const TJob &Job) {
  QStringList Lines;
  for (const TFlash_Conflict &Conflict : Flash_Conflicts(Job))
    if (Conflict.Refuses_Start())
      Lines << Conflict.Text();
  if (Lines.empty())
    return std::nullopt;
  Lines.prepend(QStringLiteral("The job is not started: its images would overwrite each other, and the device would "
                               "end with a corrupted image. Correct the start addresses or the images of the job."));
  return Lines;
}

QStringList Start_Warnings(const TJob &Job) {
  QStringList Lines;
  for (const TFlash_Conflict &Conflict : Flash_Conflicts(Job))
    if (!Conflict.Refuses_Start())
      Lines << Conflict.Text();
  return Lines;
}

std::vector<TJob_List_View> Job_List_Views(const TJob &Job) {
  const TJob_Settings &S = Job.Job_Settings;
  std::vector<std::int64_t> Main_Protection{S.Address_Protection};
  if (S.Address_Protection_Sec != Job_Row::None)
    Main_Protection.push_back(S.Address_Protection_Sec);
  return {
      {QStringLiteral("main list"), Job.Operation_List, Main_Protection},
      {QStringLiteral("ESP32 section"), Job.Operation_List_ESP32, {S.Address_Protection_ESP32}},
      {QStringLiteral("STM32 section"), Job.Operation_List_STM32, {S.Address_Protection_STM32}},
      {QStringLiteral("IMXRT section"), Job.Operation_List_IMXRT, {S.Address_Protection_IMXRT}},
  };
}
