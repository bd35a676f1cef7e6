#include "configurator/shell/Http_Version_Query.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QHostInfo>
#include <QTcpSocket>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

constexpr char Crlf[] = "\r\n";

// ---- The answer ------------------------------------------------------------

struct THead {
  int Status = 0;
  std::optional<qsizetype> Content_Length;
  bool Chunked = false;
  bool Utf8 = false;
};

enum class TProgress { Need_More, Complete, Invalid };

// Where the header section ends (just after its blank line), or -1.
qsizetype Head_End(const QByteArray &Data) {
  const qsizetype Crlf_End = Data.indexOf("\r\n\r\n");
  const qsizetype Lf_End = Data.indexOf("\n\n");
  if (Crlf_End >= 0 && (Lf_End < 0 || Crlf_End < Lf_End))
    return Crlf_End + 4;
  return Lf_End >= 0 ? Lf_End + 2 : -1;
}

bool All_Digits(QByteArrayView Text) {
  if (Text.isEmpty())
    return false;
  for (char C : Text)
    if (C < '0' || C > '9')
      return false;
  return true;
}

// "HTTP/1.0 200 OK": the version, a blank, three digits, then a blank or the end.
std::optional<int> Status_Of(QByteArrayView Line) {
  if (!Line.startsWith("HTTP/") || Line.size() < 12)
    return std::nullopt;
  const QByteArrayView Version = Line.sliced(5, 3);
  if (Version[0] < '0' || Version[0] > '9' || Version[1] != '.' || Version[2] < '0' || Version[2] > '9')
    return std::nullopt;
  if (Line[8] != ' ' || !All_Digits(Line.sliced(9, 3)) || (Line.size() > 12 && Line[12] != ' '))
    return std::nullopt;
  return Line.sliced(9, 3).toInt();
}

std::optional<THead> Parse_Head(QByteArrayView Head) {
  THead Result;
  bool First = true;
  for (QByteArrayView Rest = Head; !Rest.isEmpty();) {
    qsizetype End = Rest.indexOf('\n');
    if (End < 0)
      End = Rest.size();
    QByteArrayView Line = Rest.first(End);
    Rest = Rest.sliced(std::min(End + 1, Rest.size()));
    if (Line.endsWith('\r'))
      Line.chop(1);
    if (First) {
      const std::optional<int> Status = Status_Of(Line);
      if (!Status)
        return std::nullopt;
      Result.Status = *Status;
      First = false;
      continue;
    }
    if (Line.isEmpty())
      break;
    const qsizetype Colon = Line.indexOf(':');
    if (Colon <= 0)
      return std::nullopt;
    const QByteArray Name = Line.first(Colon).trimmed().toByteArray().toLower();
    const QByteArray Value = Line.sliced(Colon + 1).trimmed().toByteArray();
    if (Name == "content-length") {
      if (!All_Digits(Value) || Value.size() > 12)
        return std::nullopt;
      const qsizetype Length = Value.toLongLong();
      if (Result.Content_Length && *Result.Content_Length != Length)
        return std::nullopt;
      Result.Content_Length = Length;
    } else if (Name == "transfer-encoding") {
      Result.Chunked = true;
    } else if (Name == "content-type") {
      const QByteArray Lower = Value.toLower();
      const qsizetype Charset = Lower.indexOf("charset=");
      if (Charset >= 0) {
        QByteArray Name_Of_Set = Lower.mid(Charset + 8);
        if (const qsizetype Next = Name_Of_Set.indexOf(';'); Next >= 0)
          Name_Of_Set.truncate(Next);
        Name_Of_Set = Name_Of_Set.trimmed();
        if (Name_Of_Set.startsWith('"') && Name_Of_Set.endsWith('"') && Name_Of_Set.size() >= 2)
          Name_Of_Set = Name_Of_Set.mid(1, Name_Of_Set.size() - 2);
        Result.Utf8 = Name_Of_Set == "utf-8" || Name_Of_Set == "utf8";
      }
    }
  }
  if (First)
    return std::nullopt;
  return Result;
}

// How far an answer has come with Data received so far; Closed once the server
// has closed the connection. Invalid as soon as the bytes show that no
// acceptable answer can follow.
TProgress Progress_Of(const QByteArray &Data, bool Closed, const THttp_Limits &Limits, THead *Head_Out = nullptr,
                      qsizetype *Body_At = nullptr) {
  const qsizetype End = Head_End(Data);
  if (End < 0) {
    if (Data.size() > Limits.Max_Header_Bytes || Closed)
      return TProgress::Invalid;
    return TProgress::Need_More;
  }
  if (End > Limits.Max_Header_Bytes)
    return TProgress::Invalid;
  const std::optional<THead> Head = Parse_Head(QByteArrayView(Data).first(End));
  // A server must not send chunks to an HTTP/1.0 client; redirects are not
  // followed.
  if (!Head || Head->Chunked || Head->Status < 200 || Head->Status > 299)
    return TProgress::Invalid;
  const qsizetype Body = Data.size() - End;
  if (Head_Out)
    *Head_Out = *Head;
  if (Body_At)
    *Body_At = End;
  if (Head->Content_Length) {
    if (*Head->Content_Length > Limits.Max_Body_Bytes)
      return TProgress::Invalid;
    if (Body >= *Head->Content_Length)
      return TProgress::Complete;
    return Closed ? TProgress::Invalid : TProgress::Need_More;
  }
  if (Body > Limits.Max_Body_Bytes)
    return TProgress::Invalid;
  return Closed ? TProgress::Complete : TProgress::Need_More;
}

// ---- The connection --------------------------------------------------------

// The addresses of Host, found before Deadline. A literal address needs no
// lookup; a name is looked up on a thread of its own, so that a resolver that
// does not answer cannot hold the window past the limit. A lookup still
// running then finishes on its own and its result is dropped.
QList<QHostAddress> Addresses_Of(const QString &Host, const QDeadlineTimer &Deadline) {
  QHostAddress Literal;
  if (Literal.setAddress(Host))
    return {Literal};
  struct TLookup {
    std::mutex Lock;
    std::condition_variable Done_Signal;
    bool Done = false;
    QList<QHostAddress> Addresses;
  };
  auto Lookup = std::make_shared<TLookup>();
  try {
    std::thread([Lookup, Host] {
      const QList<QHostAddress> Found = QHostInfo::fromName(Host).addresses();
      std::lock_guard Guard(Lookup->Lock);
      Lookup->Addresses = Found;
      Lookup->Done = true;
      Lookup->Done_Signal.notify_all();
    }).detach();
  } catch (const std::system_error &) {
    return {};
  }
  std::unique_lock Guard(Lookup->Lock);
  Lookup->Done_Signal.wait_for(Guard, std::chrono::milliseconds(Deadline.remainingTime()),
                               [&] { return Lookup->Done; });
  return Lookup->Done ? Lookup->Addresses : QList<QHostAddress>{};
}

int Left_Ms(const QDeadlineTimer &Deadline) { return static_cast<int>(std::max<qint64>(Deadline.remainingTime(), 0)); }

bool Connect(QTcpSocket &Socket, const TVersion_Request &Request, const THttp_Limits &Limits) {
  const QDeadlineTimer Deadline(Limits.Connect_Ms);
  for (const QHostAddress &Address : Addresses_Of(Request.Host, Deadline)) {
    if (Deadline.hasExpired())
      return false;
    Socket.connectToHost(Address, Request.Port);
    if (Socket.waitForConnected(Left_Ms(Deadline)))
      return true;
    Socket.abort();
  }
  return false;
}

}  // namespace

QByteArray Http_Get_Request(const TVersion_Request &Request) {
  QByteArray Host = Request.Host.toUtf8();
  if (Host.contains(':'))
    Host = '[' + Host + ']';  // an IPv6 address
  if (Request.Port != Http_Default_Port)
    Host += ':' + QByteArray::number(Request.Port);
  QByteArray Bytes;
  Bytes += "GET " + Request.Target.toUtf8() + " HTTP/1.0" + Crlf;
  Bytes += "Host: " + Host + Crlf;
  Bytes += "Accept: " + Version_Query_Accept + Crlf;
  Bytes += "User-Agent: " + Version_Query_User_Agent + Crlf;
  Bytes += Crlf;
  return Bytes;
}

std::optional<QString> Http_Answer_Body(const QByteArray &Answer, const THttp_Limits &Limits) {
  THead Head;
  qsizetype Body_At = 0;
  if (Progress_Of(Answer, true, Limits, &Head, &Body_At) != TProgress::Complete)
    return std::nullopt;
  QByteArrayView Body = QByteArrayView(Answer).sliced(Body_At);
  if (Head.Content_Length)
    Body = Body.first(*Head.Content_Length);
  return Head.Utf8 ? QString::fromUtf8(Body) : QString::fromLatin1(Body);
}

std::optional<QString> THttp_Version_Query::Get(const TVersion_Request &Request) {
  // Only the request's own characters may go out: a target or host with a
  // line end would add headers of its own.
  const auto Has_Line_End = [](const QString &Text) {
    return Text.contains(u'\r') || Text.contains(u'\n');
  };
  if (Request.Host.isEmpty() || Has_Line_End(Request.Host) || Has_Line_End(Request.Target))
    return std::nullopt;

  QTcpSocket Socket;
  // However fast the server sends, no more than an answer's worth is kept.
  Socket.setReadBufferSize(Limits.Max_Header_Bytes + Limits.Max_Body_Bytes + 1);
  if (!Connect(Socket, Request, Limits))
    return std::nullopt;

  const QDeadlineTimer Deadline(Limits.Read_Ms);
  Socket.write(Http_Get_Request(Request));
  while (Socket.bytesToWrite() > 0) {
    if (Deadline.hasExpired() || !Socket.waitForBytesWritten(Left_Ms(Deadline)))
      return std::nullopt;
  }

  QByteArray Answer;
  const qsizetype Most = Limits.Max_Header_Bytes + Limits.Max_Body_Bytes + 1;
  for (;;) {
    Answer += Socket.read(Most - Answer.size());
    const bool Closed = Socket.state() != QAbstractSocket::ConnectedState && Socket.bytesAvailable() == 0;
    // Only an orderly close ends an answer; a reset may have cut it anywhere.
    if (Closed && Socket.error() != QAbstractSocket::RemoteHostClosedError)
      return std::nullopt;
    const TProgress Progress = Progress_Of(Answer, Closed, Limits);
    if (Progress == TProgress::Complete)
      return Http_Answer_Body(Answer, Limits);
    if (Progress == TProgress::Invalid || Answer.size() >= Most || Closed)
      return std::nullopt;
    if (Deadline.hasExpired())
      return std::nullopt;
    if (!Socket.waitForReadyRead(Left_Ms(Deadline)) && Socket.bytesAvailable() == 0 &&
        Socket.error() == QAbstractSocket::SocketTimeoutError)
      return std::nullopt;
  }
}
