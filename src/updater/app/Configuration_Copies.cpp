/*
 * Finds the operations of a job that write a configuration image and points each at a private copy
 * holding its device's own address. One selection serves both the listing of images and the making
 * of copies, so the two agree on what counts. A copy is made by resolving the device, reading the
 * image, patching address and sum in memory and writing the file; only then is the operation
 * redirected.
 */
#include "updater/app/Configuration_Copies.h"

#include "common/parameter_block/Parameter_Block.h"
#include "common/text/Address_Rule.h"
#include "common/text/File_Replace.h"
#include "updater/job/Image_File.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The pointers lead into Job's own lists, so they hold only while Job lives and no list grows or
// shrinks. A read-back or parameter-change job yields none, whatever files its operations name.
std::vector<TOperation *> Configuration_Operations(TJob &Job) {
  std::vector<TOperation *> Found;
  if (Job.Job_Settings.Read_Back_Job || Job.Job_Settings.Change_Parameters_In_Struct_2k)
    return Found;
  for (TOperation_List *List :
       {&Job.Operation_List, &Job.Operation_List_ESP32, &Job.Operation_List_STM32, &Job.Operation_List_IMXRT})
    for (TOperation &O : *List)
      if (O.Bank_Type == Bank_Kind::Project && Non_Regular_Kind(O.FileName_Bank).isEmpty() &&
          QFileInfo(O.FileName_Bank).size() == static_cast<qint64>(Configuration_Image_Size))
        Found.push_back(&O);
  return Found;
}

}  // namespace

QStringList Configuration_Images(const TJob &Job) {
  // The selection takes a job it could change. Its pointers lead into this copy, which therefore
  // has to outlive the loop.
  TJob Copy = Job;
  QStringList Files;
  for (const TOperation *O : Configuration_Operations(Copy))
    if (!Files.contains(O->FileName_Bank))
      Files << O->FileName_Bank;
  return Files;
}

QByteArray With_Address(const QByteArray &Image, const std::array<std::uint8_t, 4> &Address) {
  QByteArray Copy = Image;
  // Too short to hold a block: returned unchanged, since the view below would reach past its end.
  if (static_cast<std::size_t>(Copy.size()) < Parameter_Block_Size)
    return Copy;
  const TBlock_Bytes Block(reinterpret_cast<std::uint8_t *>(Copy.data()), Parameter_Block_Size);
  Put_Address(Block, Block_Offset::Net_IP, Address);
  // Comes after the address, so that the sum is made over the new bytes.
  Set_Block_Sum(Block);
  return Copy;
}

bool TConfiguration_Copies::Make(std::vector<TJob> &Jobs, THost_Names &Names, QString &Error) {
  Folder = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("uplinda-configuration-XXXXXX")));
  if (!Folder->isValid()) {
    Error = QStringLiteral("no private folder for the devices' configuration images can be made in %1: %2")
                .arg(QDir::toNativeSeparators(QDir::tempPath()), Folder->errorString());
    return false;
  }
  for (TJob &Job : Jobs) {
    const QString Device = Job.Job_Settings.IP_Address_Dev;
    // A name holds the address it resolves to, once for the whole run; one
    // that resolves to no device is left to the run, which ends it as not
    // found and sends it nothing.
    const TResolved_Host &Host = Names.Resolve(Device);
    if (Host.State == TResolved_Host::TState::Unresolved)
      continue;
    const std::optional<TDevice_Address> Address = Host.Address;
    if (Host.State != TResolved_Host::TState::Device || !Address) {
      Error = QStringLiteral("%1 is no IPv4 address that a configuration image can hold").arg(Device);
      return false;
    }
    const std::vector<TOperation *> Operations = Configuration_Operations(Job);
    for (std::size_t I = 0; I < Operations.size(); ++I) {
      TOperation &O = *Operations[I];
      QFile Image;
      QString Why;
      if (!Open_Image_File(Image, O.FileName_Bank, Why)) {
        Error = Why;
        return false;
      }
      const QByteArray Bytes = Image.readAll();
      // A folder per device and operation, so that the copy keeps the
      // image's own name (a kept read-back is named after it).
      const QString Own = Folder->filePath(Address->Text() + u'/' + QString::number(I));
      const QString Copy = QDir(Own).filePath(QFileInfo(O.FileName_Bank).fileName());
      std::optional<QString> Failed;
      if (!QDir().mkpath(Own))
        Failed = QStringLiteral("cannot make the folder ") + QDir::toNativeSeparators(Own);
      else
        Failed = Replace_File(Copy, With_Address(Bytes, Address->Parts)).Failure();
      if (Failed) {
        Error = QStringLiteral("the configuration image of %1 cannot be made: %2").arg(Device, *Failed);
        return false;
      }
      // Keeps the job's own file name before the next line replaces it with the copy's.
      O.Job_Image = O.FileName_Bank;
      O.FileName_Bank = Copy;
    }
    if (!Operations.empty())
      Job.Configuration_Address = Address->Text();
  }
  return true;
}
