#pragma once
// The new-version check: one question to the maker's web server, which
// answers with the version of this software that it offers ("VER. 1.002").
// Any failure counts as no newer version.

#include <QString>

#include <optional>

struct TMaker_Site;

inline const QString Version_Query_Path = QStringLiteral("/home/download/GetversionSW.asp");
inline const QString Version_Query_Key = QStringLiteral("nomesw");
// The download page of the device this software belongs to.
inline const QString Download_Path = QStringLiteral("/Home/download/download.asp");
inline const QString Download_Fragment = QStringLiteral("QD-5120");
// What the server answers for a software it has no version of.
inline const QString Unknown_Version_Answer = QStringLiteral("VER. 0.000");

constexpr quint16 Http_Default_Port = 80;

// One GET: where to, and the path with its query.
struct TVersion_Request {
  QString Host;
  quint16 Port = Http_Default_Port;
  QString Target;  // "/home/download/GetversionSW.asp?nomesw=QL-5120"
};

// The HTTP client as a seam: tests serve canned answers or a local server.
class Version_Query {
public:
  virtual ~Version_Query() = default;
  // The whole body of the answer to one GET; no value for any failure (no
  // connection, no answer in time, an error status, a malformed or oversized
  // answer).
  virtual std::optional<QString> Get(const TVersion_Request &Request) = 0;
};

// The query for Software_Code on the maker's server. Server_Host may carry a
// port ("127.0.0.1:8080"); without one the port is 80.
TVersion_Request Version_Request(const TMaker_Site &Site);

// The maker's download page for the device, as both link labels open it.
QString Download_Url(const TMaker_Site &Site);

// The number of a version text ("VER. 1.001" and "1.001" give 1001), or -1.
int Conv_Version(const QString &Ver_Str);

// Whether Answer, the body the server sent, names a version newer than
// Built_In_Version.
bool Is_Newer_Version(const QString &Answer);

// What the server's answer means to this version.
enum class TVersion_Answer {
  Newer,      // it offers a version newer than Built_In_Version
  Not_Newer,  // it answered, with this version, an older one or none it knows
  No_Answer,  // it could not be reached (or gave no answer)
};

// Asks the server once.
TVersion_Answer Ask_Version(Version_Query &Query, const TMaker_Site &Site);

// Asks the server; true when it offers a version newer than Built_In_Version.
// Any failure counts as no newer version.
bool Check_Version(Version_Query &Query, const TMaker_Site &Site);
