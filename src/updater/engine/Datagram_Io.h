#pragma once
// The engine's contact with the network. The runner implements it with UDP
// sockets on its own thread and hands every received datagram to the
// engine's On_UDP_Read; the tests link it in process to the simulated
// device. The engine only binds, sends and releases; it never waits for a
// datagram.

#include <QByteArray>
#include <QString>

#include <cstdint>

class Datagram_Io {
public:
  virtual ~Datagram_Io() = default;
  // Binds the engine's endpoint: one socket on an ephemeral local port and,
  // when Listen_Boot_Port is set, a second on local port 2007 (loaders on
  // that port reply to 2007 whatever the request came from). False when
  // the engine cannot send or receive at all.
  virtual bool Open(bool Listen_Boot_Port) = 0;
  // One datagram to Host:Port from the ephemeral socket. Host is the dotted
  // address as the job gives it.
  virtual void Send(const QString &Host, std::uint16_t Port, const QByteArray &Datagram) = 0;
  // Releases the sockets; nothing arrives afterwards.
  virtual void Close() = 0;
};
