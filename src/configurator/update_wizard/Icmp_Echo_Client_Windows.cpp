#include "configurator/update_wizard/Icmp_Echo_Client.h"

#include "configurator/update_wizard/Echo_Target.h"
#include "configurator/update_wizard/Ping_Check.h"

// winsock2.h before windows.h, and both before the IP helper's headers.
#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>
#include <icmpapi.h>
#include <winternl.h>

#include <cstring>
#include <iterator>
#include <vector>

namespace {

// What the echo service needs beyond the reply itself: room for an ICMP
// error message and for the status block of the asynchronous call.
constexpr DWORD Reply_Buffer_Size = sizeof(ICMP_ECHO_REPLY) + Echo_Payload.size() + 8 + sizeof(IO_STATUS_BLOCK) + 256;
// How long a request given up on may still be in the system's hands.
constexpr DWORD Reply_Limit = static_cast<DWORD>(Ping_Limits::Reply_Limit_Ms);
constexpr DWORD Last_Wait_Ms = Reply_Limit + 200;

QString System_Text(DWORD Error) {
  // The echo service's own codes (IP_REQ_TIMED_OUT, ...) have texts of their own.
  if (Error >= IP_STATUS_BASE && Error <= MAX_IP_STATUS) {
    WCHAR Text[256];
    DWORD Size = static_cast<DWORD>(std::size(Text));
    if (GetIpErrorString(Error, Text, &Size) == NO_ERROR)
      return QString::fromWCharArray(Text).trimmed();
  }
  WCHAR *Text = nullptr;
  const DWORD Length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                          FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, Error, 0, reinterpret_cast<LPWSTR>(&Text), 0, nullptr);
  QString Result = Length > 0 ? QString::fromWCharArray(Text, static_cast<int>(Length)).trimmed()
                              : QStringLiteral("system error %1").arg(Error);
  if (Text)
    LocalFree(Text);
  return Result;
}

}  // namespace

// One echo request: the event the service sets when the reply or the time-out
// has come, and the buffer it writes the reply into.
struct TIcmp_Echo_Client::TRequest {
  HANDLE Event = nullptr;
  IPAddr Target = 0;
  alignas(8) unsigned char Reply[Reply_Buffer_Size] = {};

  TRequest() : Event(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~TRequest() {
    if (Event)
      CloseHandle(Event);
  }
  TRequest(const TRequest &) = delete;
  TRequest &operator=(const TRequest &) = delete;

  bool Finished(DWORD Wait_Ms = 0) const { return WaitForSingleObject(Event, Wait_Ms) == WAIT_OBJECT_0; }
};

TIcmp_Echo_Client::TIcmp_Echo_Client() {
  // The resolver needs Winsock.
  WSADATA Data;
  Winsock_Started = WSAStartup(MAKEWORD(2, 2), &Data) == 0;
}

TIcmp_Echo_Client::~TIcmp_Echo_Client() {
  if (Current)
    Given_Up.push_back(std::move(Current));
  if (Icmp)
    IcmpCloseHandle(Icmp);
  // The service may still write into the buffer of a request in flight: wait
  // for its time-out, which is short, before the buffer goes.
  for (std::unique_ptr<TRequest> &Request : Given_Up) {
    if (!Request->Finished(Last_Wait_Ms))
      (void)Request.release();  // better a small leak than a write into freed memory
  }
  if (Winsock_Started)
    WSACleanup();
}

void TIcmp_Echo_Client::Drop_Finished() {
  std::erase_if(Given_Up, [](const std::unique_ptr<TRequest> &Request) { return Request->Finished(); });
}

std::optional<TEcho_Error> TIcmp_Echo_Client::Send_Request(const QString &Target) {
  // A reply still on its way belongs to the earlier request and its buffer.
  if (Current && !Current->Finished())
    Given_Up.push_back(std::move(Current));
  Current.reset();
  Drop_Finished();

  const TEcho_Target Resolved = Resolve_Echo_Target(Target);
  if (Resolved.Error)
    return Resolved.Error;
  if (!Icmp) {
    const HANDLE Opened = IcmpCreateFile();
    if (Opened == INVALID_HANDLE_VALUE) {
      const DWORD Error = GetLastError();
      return TEcho_Error{Error == ERROR_ACCESS_DENIED ? TEcho_Error::TKind::No_Permission : TEcho_Error::TKind::Network,
                         System_Text(Error)};
    }
    Icmp = Opened;
  }

  auto Request = std::make_unique<TRequest>();
  if (!Request->Event)
    return TEcho_Error{TEcho_Error::TKind::Network, System_Text(GetLastError())};
  Request->Target = Resolved.Address;
  char Payload[Echo_Payload.size()];
  std::memcpy(Payload, Echo_Payload.data(), Echo_Payload.size());
  const DWORD Answered = IcmpSendEcho2(Icmp, Request->Event, nullptr, nullptr, Resolved.Address, Payload,
                                       static_cast<WORD>(sizeof(Payload)), nullptr, Request->Reply,
                                       Reply_Buffer_Size, Reply_Limit);
  if (Answered == 0) {
    const DWORD Error = GetLastError();
    if (Error != ERROR_IO_PENDING) {
      // The service's own outcomes (time-out, unreachable) are no reply, as on
      // the wire; a target it will not send to (a broadcast address) and
      // anything else is the system refusing to send.
      if (Error >= IP_STATUS_BASE && Error <= MAX_IP_STATUS && Error != IP_BAD_DESTINATION) {
        SetEvent(Request->Event);
      } else {
        return TEcho_Error{Error == ERROR_ACCESS_DENIED ? TEcho_Error::TKind::No_Permission
                                                        : TEcho_Error::TKind::Network,
                           System_Text(Error)};
      }
    }
  } else {
    // Answered at once: the reply is in the buffer already.
    SetEvent(Request->Event);
  }
  Current = std::move(Request);
  return std::nullopt;
}

std::optional<QByteArray> TIcmp_Echo_Client::Poll_Reply() {
  Drop_Finished();
  if (!Current || !Current->Finished())
    return std::nullopt;
  const std::unique_ptr<TRequest> Request = std::move(Current);
  if (IcmpParseReplies(Request->Reply, Reply_Buffer_Size) == 0)
    return std::nullopt;  // timed out or unreachable: no reply; the check's time limit ends the wait
  const auto *Reply = reinterpret_cast<const ICMP_ECHO_REPLY *>(Request->Reply);
  // Only an echo reply from the device answers: an error from a router on
  // the way (unreachable, time exceeded) is no sign of the device.
  if (Reply->Status != IP_SUCCESS || Reply->Address != Request->Target)
    return std::nullopt;
  const auto *Data = static_cast<const char *>(Reply->Data);
  const auto *Begin = reinterpret_cast<const char *>(Request->Reply);
  // The data lie inside the buffer; anything else is not trusted.
  if (Reply->DataSize > 0 && (!Data || Data < Begin || Data + Reply->DataSize > Begin + Reply_Buffer_Size))
    return std::nullopt;
  return QByteArray(Data, Reply->DataSize);
}
