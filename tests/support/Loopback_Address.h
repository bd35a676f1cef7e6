#pragma once
// A loopback address of this test's own, so that test runs, the demo and
// other checkouts on one machine never share a device or an updater's port:
// for a simulated device (its application and boot port probed), or for the
// updater's own side (uplinda-cli --local-address, its port 2007 probed).
//
// The first candidate comes from the process id (each test runs in a process
// of its own) and the salt (one address for each role within a test); a
// candidate is taken when a plain bind (no address reuse) of one of the
// ports on it fails, which is what a program already listening there causes.

#include <QCoreApplication>
#include <QHostAddress>
#include <QString>
#include <QUdpSocket>

#include <cstdint>
#include <initializer_list>

namespace Loopback_Address_Detail {

// 127.A.B.C with A, B and C in 1..254: never 127.0.0.1 or 127.0.0.2, nor a
// network or broadcast looking part.
inline QString Candidate(std::uint32_t N) {
  const auto Part = [](std::uint32_t V) { return QString::number(1 + V % 254); };
  return QStringLiteral("127.%1.%2.%3").arg(Part(N / (254 * 254)), Part(N / 254), Part(N));
}

// The Ith candidate for Salt: the first from the process id (each test runs
// in a process of its own), the next ones a prime apart, so that they land
// far from each other.
inline constexpr std::uint32_t Tries = 64;
inline std::uint32_t Try(std::uint32_t Salt, std::uint32_t I) {
  constexpr std::uint32_t Step = 7919;
  return static_cast<std::uint32_t>(QCoreApplication::applicationPid()) * 31u + Salt * 104'729u + I * Step;
}

inline bool Free(const QString &Address, std::initializer_list<quint16> Ports) {
  for (quint16 Port : Ports) {
    QUdpSocket Probe;
    if (!Probe.bind(QHostAddress(Address), Port, QAbstractSocket::DontShareAddress))
      return false;
  }
  return true;
}

}  // namespace Loopback_Address_Detail

// An empty string when none of the candidates is free: the caller fails
// with its reason, never falls back to an address that others may share.
inline QString Pick_Loopback_Address(std::initializer_list<quint16> Ports = {10000, 2008}, std::uint32_t Salt = 0) {
  for (std::uint32_t I = 0; I < Loopback_Address_Detail::Tries; ++I) {
    const QString Address = Loopback_Address_Detail::Candidate(Loopback_Address_Detail::Try(Salt, I));
    if (Loopback_Address_Detail::Free(Address, Ports))
      return Address;
  }
  return QString();
}

// How a block's probe binds: alone, as a program that owns the port does,
// or shared, beside older updaters that share port 2007 on every address.
enum class Loopback_Bind { Alone, Shared };

// One address of a block (its last part) and a port on it that must be free.
struct TLoopback_Probe {
  int Host = 1;
  quint16 Port = 0;
  Loopback_Bind Bind = Loopback_Bind::Alone;
};

// A block 127.A.B.0/24 of this test's own, as "127.A.B.", for many
// simulated devices at once: A and B come from the same candidates as
// Pick_Loopback_Address's, and a block is taken when every probe binds.
// Empty when none is free, as above.
inline QString Pick_Loopback_Block(std::initializer_list<TLoopback_Probe> Probes, std::uint32_t Salt = 0) {
  for (std::uint32_t I = 0; I < Loopback_Address_Detail::Tries; ++I) {
    const QString Address = Loopback_Address_Detail::Candidate(Loopback_Address_Detail::Try(Salt, I));
    const QString Block = Address.left(Address.lastIndexOf(u'.') + 1);
    bool Free = true;
    for (const TLoopback_Probe &Probe : Probes) {
      QUdpSocket Socket;
      const auto Mode = Probe.Bind == Loopback_Bind::Alone
                            ? QAbstractSocket::BindMode(QAbstractSocket::DontShareAddress)
                            : QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint;
      Free = Free && Socket.bind(QHostAddress(Block + QString::number(Probe.Host)), Probe.Port, Mode);
    }
    if (Free)
      return Block;
  }
  return QString();
}
