#pragma once
// What qd5120-sim is asked to play, read from its command line: one device
// or a bench of them on consecutive loopback addresses, each with its own
// options, faults and flash file.

#include "device/Device_Options.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

struct TSim_Device {
  std::uint32_t Address = 0;  // IPv4, host order
  TDevice_Options Options;
  QString Flash_File;        // empty: the flash lives in memory only
  bool Protection_Given = false;  // the command line named its protection values
};

// The ports a device listens on: its application port, then each boot port
// once.
std::vector<std::uint16_t> Listen_Ports(const TDevice_Options &O);

struct TSim_Setup {
  std::vector<TSim_Device> Devices;
  bool Verbose = false;
  // How long the loop goes on polling after a request before it sleeps.
  std::int64_t Poll_Ns = 0;
  std::optional<std::int64_t> Run_For_Ms;
};

inline constexpr int Sim_Max_Devices = 1024;

// The setup from the program's arguments (Arguments[0] is the program).
// Fills Error and gives nullopt on a usage error; Help is set instead when
// --help was asked for, with the text to print.
std::optional<TSim_Setup> Read_Sim_Setup(const QStringList &Arguments, QString &Error, QString &Help);

// "127.0.0.10": the dotted form of Address.
QString Address_Text(std::uint32_t Address);
// The flash file of the device at Address in Flash_Dir.
QString Flash_File_In(const QString &Flash_Dir, std::uint32_t Address);
