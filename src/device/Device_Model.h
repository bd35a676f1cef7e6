#pragma once
// A simulated QD-5120 converter: its running application, which hands over
// to the boot loader and answers the status poll, and its boot loader,
// which identifies itself, keeps a flash image and reads and writes it with
// the loader's commands. It has no clock and no socket: whoever carries
// the datagrams (the engine's test harness, qd5120-sim) passes the time of
// each request and delivers the replies after their delay.
//
// It checks what it receives as strictly as a real loader: header form and
// digits, command codes, length field against data, check bytes, the write
// code the loader wants at each address, the flash bounds. Every request is
// counted by what the device made of it, and logged in full unless the
// options say otherwise.

#include "device/Device_Codec.h"
#include "device/Device_Options.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

struct TDevice_Reply {
  QByteArray Bytes;
  std::uint16_t To_Port = 0;  // the requester's port; 2007 for whatever came in on 2007
  std::int64_t Delay_Ms = 0;
};

enum class TDevice_Verdict {
  Accepted,  // a well-formed request, carried out
  Refused,   // well-formed, but a fault option refused it
  Rejected,  // malformed or not allowed here: a real loader would refuse it too
  Ignored,   // nothing listens (wrong port, wrong mode, starting up, silent)
};
inline constexpr std::size_t Device_Verdict_Count = 4;

struct TDevice_Log_Entry {
  std::int64_t Time_Ms = 0;
  std::uint16_t Port = 0;
  QByteArray Bytes;
  TDevice_Verdict Verdict = TDevice_Verdict::Ignored;
  QString Note;
};

// The negative reply of the loader.
inline constexpr char Device_Negative_Reply[] = "ERROR";

class TDevice_Model {
public:
  explicit TDevice_Model(TDevice_Options Options = {});

  // A datagram that arrived on the device's Port from the requester's
  // From_Port at Now_Ms; gives the replies to send back.
  std::vector<TDevice_Reply> Receive(QByteArrayView Request, std::uint16_t Port, std::uint16_t From_Port,
                                     std::int64_t Now_Ms);

  const TDevice_Options &Options() const { return Options_; }
  bool In_Boot_Loader() const { return Boot_Mode; }
  const QByteArray &Flash() const { return Flash_; }
  // The flash of the expansion module at Module; empty when there is none.
  QByteArray Expansion_Flash(std::int32_t Module) const;
  bool Expansion_In_Boot() const { return Expansion_Boot; }
  QByteArray Read_Flash(std::int64_t Address, std::int64_t Length) const;
  // Every request received, when the options keep the log; else empty.
  const std::vector<TDevice_Log_Entry> &Log() const { return Log_; }
  // The log entries with one verdict (empty without the log).
  std::vector<TDevice_Log_Entry> Log_Of(TDevice_Verdict Verdict) const;
  // Requests received with this verdict, log or not.
  std::int64_t Count_Of(TDevice_Verdict Verdict) const { return Counts[static_cast<std::size_t>(Verdict)]; }
  std::int64_t Requests() const;
  // The latest request, log or not; empty bytes before the first.
  const TDevice_Log_Entry &Last_Request() const { return Last_; }
  // The flash area changed since the last call, as [From, To) indexes into
  // Flash(); From == To when nothing changed. Lets a keeper of the flash
  // file write only what changed.
  std::pair<qsizetype, qsizetype> Take_Changed_Range();
  // The identification reply this loader sends.
  QByteArray Identification_Reply() const;

private:
  struct TOutcome {
    TDevice_Verdict Verdict = TDevice_Verdict::Accepted;
    QString Note;
    std::optional<QByteArray> Reply;
    std::int64_t Extra_Delay_Ms = 0;
  };
  TOutcome Application_Request(QByteArrayView Request, std::int64_t Now_Ms);
  TOutcome Loader_Request(QByteArrayView Request, std::int64_t Now_Ms);
  TOutcome Read(std::int64_t Address, std::uint16_t Length) const;
  TOutcome Write(std::uint8_t Command, std::int64_t Address, std::uint16_t Length, const QByteArray &Data);
  TOutcome Sector_Request(const TBoot_Request &C);
  TOutcome Binary_Request(QByteArrayView Request);
  TOutcome Expansion_Request(QByteArrayView Request);
  // The converter in front of an IO-Link device: answers a channel command,
  // or unwraps a message into Inner; nullopt when the message went through.
  std::optional<TOutcome> Converter_Request(QByteArrayView Request, QByteArray &Inner);
  bool In_Flash(std::int64_t Address, std::int64_t Length) const;
  qsizetype Flash_Index(std::int64_t Address) const { return static_cast<qsizetype>(Address - Options_.Flash_Base); }
  bool Boot_Port(std::uint16_t Port) const;

  void Flash_Changed(qsizetype From, qsizetype Count);

  TDevice_Options Options_;
  TDevice_Loader Loader;
  QByteArray Flash_;
  std::vector<TDevice_Log_Entry> Log_;
  TDevice_Log_Entry Last_;
  std::array<std::int64_t, Device_Verdict_Count> Counts{};
  qsizetype Changed_From = 0;
  qsizetype Changed_To = 0;
  bool Boot_Mode = false;
  bool Unlocked = false;
  // The STM32 loader's sector buffer and the sector it was copied from.
  QByteArray Sector_Buffer;
  std::optional<std::int64_t> Buffered_Sector;
  // Expansion modules: their flash by module address, whether they wait
  // in their boot loaders, whether the converter has stopped its IO.
  std::map<std::int32_t, QByteArray> Expansion_Flash_;
  bool Expansion_Boot = false;
  bool IO_Disabled = false;
  bool Channel_Open = false;
  std::int64_t Ready_At_Ms = 0;  // the loader or the application answers from then on
  int Replies = 0;
  int Writes = 0;
};
