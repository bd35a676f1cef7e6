#pragma once
// The job Fenrik's update wizard writes: the device's address, the firmware
// image and/or the configuration image, each optionally read back. Uplinda
// reads it with the grammar of Job_Grammar.h.

#include <QByteArray>
#include "common/text/File_Replace.h"

#include <QString>

// What the wizard knows when the user starts an update.
struct TFenrik_Job {
  QString IP_Address_Dev;  // the four address boxes joined by ".", as typed
  bool CB_Firmware = false;
  bool CB_Conf = false;
  bool CB_Read_Firm = false;
  bool CB_Read_Conf = false;
  QString Master_Dir;  // the firmware image lies here
  QString Active_Conf_Dir;  // its bin folder holds the configuration image
};

// The texts of the four address boxes, joined as they stand: not trimmed,
// not checked (Uplinda reports an address it cannot reach).
QString Join_Address_Boxes(const QString &IP1, const QString &IP2, const QString &IP3, const QString &IP4);

// The image paths the job names, in Qt's form (the job holds them in the
// system's own).
QString Firmware_Image_Path(const QString &Master_Dir);
QString Configuration_Image_Path(const QString &Active_Conf_Dir);

// The whole document: the root Uplinda first with nothing before it, the
// elements in their fixed order, UTF-8 without a declaration. It does not
// check the texts; Save_Job_File does.
QByteArray Job_Document(const TFenrik_Job &Job);

// Replaces the file at Path with the job, atomically: on any failure the old
// file stays whole. A read-only file is refused, and so is a job whose texts
// hold a character an XML file cannot carry (Uplinda could not read it).
TSave_Result Save_Job_File(const QString &Path, const TFenrik_Job &Job);
