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

inline bool Free(const QString &Address, std::initializer_list<quint16> Ports) {
  for (quint16 Port : Ports) {
    QUdpSocket Probe;
    if (!Probe.bind(QHostAddress(Address), Port, QAbstractSocket::DontShareAddress))
      return false;
  }
  return true;
}

}  // namespace Loopback_Address_Detail

// An empty string when none of the candidates is free.
inline QString Pick_Loopback_Address(std::initializer_list<quint16> Ports = {10000, 2008}, std::uint32_t Salt = 0) {
  constexpr std::uint32_t Tries = 64;
  constexpr std::uint32_t Step = 7919;  // a prime: the next try lands far from this one
  const auto Start = static_cast<std::uint32_t>(QCoreApplication::applicationPid()) * 31u + Salt * 104'729u;
  for (std::uint32_t I = 0; I < Tries; ++I) {
    const QString Address = Loopback_Address_Detail::Candidate(Start + I * Step);
    if (Loopback_Address_Detail::Free(Address, Ports))
      return Address;
  }
  return QString();
}
