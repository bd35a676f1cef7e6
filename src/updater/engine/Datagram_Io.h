#pragma once
// The engine's contact with the network. The runner implements it with UDP
// sockets on its own thread and hands every received datagram to the
// engine's On_UDP_Read; the tests link it in process to the simulated
// device. The engine only binds, sends and releases; it never waits for a
// datagram.

#include "updater/job/Job_Model.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <utility>

// What became of one datagram handed to Send: it left, or it did not and
// Reason says why in the system's words ("Network unreachable").
struct TSend_Result {
  bool Sent = true;
  QString Reason;

  static TSend_Result Done() { return {}; }
  static TSend_Result Failed(QString Why) { return {false, std::move(Why)}; }
};

class Datagram_Io {
public:
  virtual ~Datagram_Io() = default;
  // Binds the engine's endpoint: one socket on an ephemeral local port and,
  // when Listen_Boot_Port is set, a second on local port 2007 (loaders on
  // that port reply to 2007 whatever the request came from). False when
  // the engine cannot send or receive at all.
  virtual bool Open(bool Listen_Boot_Port) = 0;
  // One datagram to Host:Port from the ephemeral socket; no Host is a host
  // the job left empty, which no datagram reaches. A datagram that did not leave (no open
  // socket, an address the system refuses, a full send buffer) is reported
  // with the reason, never passed over.
  virtual TSend_Result Send(const TRun_Address &Host, std::uint16_t Port, const QByteArray &Datagram) = 0;
  // Releases the sockets; nothing arrives afterwards.
  virtual void Close() = 0;
};
