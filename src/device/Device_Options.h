#pragma once
// How a simulated QD-5120 behaves: which loader it has, where it answers,
// what its flash holds at start, how slow it is and which faults it shows.
// Every fault is an option here; the device has no special cases.

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// The converter's factory settings. The updater has its own copy of each:
// they are what the two sides agree on, not a rule one side takes from the
// other.
namespace Device_Port {
constexpr std::uint16_t Application = 10000;
constexpr std::uint16_t Boot_Primary = 2008;
// A loader on this port replies to this port, whatever the request came from.
constexpr std::uint16_t Boot_Secondary = 2007;
}  // namespace Device_Port
inline constexpr char Device_Unlock_Word[] = "UNLOCK_FLASH";

struct TDevice_Options {
  // The loader's name in its identification reply ("MK64", "MK6X",
  // "ESP32", "STM32", "IMXRT" or anything else) and its boot version.
  QByteArray Loader_Name = "MK64";
  int Boot_Version = 5;

  std::uint16_t Application_Port = Device_Port::Application;
  // The ports the boot loader answers on.
  std::vector<std::uint16_t> Boot_Ports = {Device_Port::Boot_Primary};
  bool Starts_In_Boot_Loader = false;
  // After the enter-boot request the loader needs this long before it
  // answers; after the run request the application needs this long.
  std::int64_t Boot_Entry_Ms = 0;
  std::int64_t Application_Start_Ms = 0;
  bool Answers_Read_Status = true;
  QByteArray Status_Reply = "RUN";

  // Flash: erased (0xFF) at start, then these bytes, then each protection
  // value as four bytes, most significant first, so that a read of it
  // begins with its eight hexadecimal digits.
  // The flash spans Flash_Size bytes from Flash_Base (an STM32's begins at
  // 0x08000000).
  std::int64_t Flash_Base = 0;
  std::int64_t Flash_Size = 0x100000;
  std::vector<std::pair<std::int64_t, QByteArray>> Flash_Contents;
  std::vector<std::pair<std::int64_t, std::int32_t>> Protection_Values = {{0x78000, 0x1E0}};

  // Time from a request to its reply; writes take Write_Latency_Ms more.
  std::int64_t Reply_Latency_Ms = 1;
  std::int64_t Write_Latency_Ms = 0;

  // Faults. A count of 0 switches the fault off.
  bool Silent = false;            // nothing ever answers
  int Silent_After = 0;           // answers this many requests, then falls silent (a device that dies mid-way)
  int Lose_Reply_Every = 0;       // every Nth reply never leaves
  int Truncate_Reply_Every = 0;   // every Nth reply leaves cut to half its length
  int Refuse_Write_Every = 0;     // every Nth write is answered negatively and not written
  std::optional<std::int64_t> Corrupt_Read_Address;  // reads return this flash byte altered
  // A link that repeats datagrams: every Nth reply leaves twice, the copy
  // Duplicate_Gap_Ms after it.
  int Duplicate_Reply_Every = 0;
  static constexpr std::int64_t Duplicate_Gap_Ms = 1;
  // Every Nth reply is held this much longer before it leaves, while the
  // device goes on answering the others: it arrives late and out of order.
  // The default is past the updater's reply wait of 3000 ms.
  int Hold_Reply_Every = 0;
  std::int64_t Hold_Reply_Ms = 3500;

  // The IO expansion modules behind the converter, by module address
  // (0 to 15), each with its own flash, erased at start.
  std::vector<std::int32_t> Expansion_Modules;
  std::int64_t Expansion_Flash_Size = 0x10000;

  // When not 0, the device sits behind this IO-Link channel of the
  // converter: the converter answers the channel commands, and only
  // messages wrapped for the open channel reach the device.
  std::int32_t IO_Link_Channel = 0;

  // The family loaders want it before any write.
  QByteArray Unlock_Word = Device_Unlock_Word;

  // Every request with its verdict, for tests that look at what the device
  // made of each. A simulator that runs for hours keeps only the counts and
  // the last request.
  bool Keep_Log = true;
};
