#pragma once
// The configuration image holds the device's own IP address (in its
// parameter block). Written as it is into every device of a --devices run,
// it gives the whole bench one address once the application runs. So such
// a run either gives each device a copy with its own address, or writes the
// image as it is only when the user says so.
//
// What counts as a configuration image: an operation of the project bank
// type whose file is exactly the 2560 bytes of a configuration image,
// wherever the job puts it. A firmware image is never one, whatever its size.

#include "updater/job/Job_Hosts.h"
#include "updater/job/Job_Model.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

enum class TConfiguration_Mode {
  Refuse,          // no option given: a run that writes a configuration image does not start
  Keep_Addresses,  // each device's copy carries that device's own address
  Same,            // the image as it is, into every device
};

// The configuration images the job writes, each file once.
QStringList Configuration_Images(const TJob &Job);

// Image with Address in its parameter block's Net_IP and the block's sum
// made again; everything else as it was.
QByteArray With_Address(const QByteArray &Image, const std::array<std::uint8_t, 4> &Address);

// The copies of one run, in a private folder that goes with this object.
class TConfiguration_Copies {
public:
  // Points every configuration operation of each job (one per device, its
  // device address in IP_Address_Dev) at a copy of its own that carries
  // that address, and records the address in the job. A device named by a
  // host name gets the address the name resolves to (through Names, the
  // run's own table); one whose name resolves nowhere gets no copy, for the
  // run ends it as not found. False, with one sentence in Error, when a
  // copy cannot be made.
  bool Make(std::vector<TJob> &Jobs, THost_Names &Names, QString &Error);

private:
  std::unique_ptr<QTemporaryDir> Folder;
};
