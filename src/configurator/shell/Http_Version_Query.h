#pragma once
// The real Version_Query: one HTTP/1.0 GET over a plain TCP connection. It
// runs on the user-interface thread and blocks it, so every stage has a limit:
// the name lookup and the connection share one, sending and reading the
// answer share another, and the answer's size is bounded.

#include "configurator/shell/Version_Check.h"

#include <QByteArray>

// The header values the maker's server has always been sent.
inline const QByteArray Version_Query_Accept = "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
inline const QByteArray Version_Query_User_Agent = "Mozilla/3.0 (compatible; Indy Library)";

struct THttp_Limits {
  int Connect_Ms = 5'000;  // name lookup and connection
  int Read_Ms = 5'000;     // from the connection to the last byte of the answer
  // A version text is ten characters; anything near these sizes is no answer
  // of the maker's server.
  qsizetype Max_Header_Bytes = 8 * 1024;
  qsizetype Max_Body_Bytes = 4 * 1024;
};

// The request exactly as it goes out: GET, Host, Accept, User-Agent; no
// cookies, no credentials.
QByteArray Http_Get_Request(const TVersion_Request &Request);

// The body of a complete HTTP answer (status line, headers, body) as text,
// or no value when the status is not 2xx, the answer is malformed, chunked,
// shorter than its Content-Length or over the limits. A charset named in
// Content-Type as UTF-8 decodes as UTF-8; anything else as ISO-8859-1.
std::optional<QString> Http_Answer_Body(const QByteArray &Answer, const THttp_Limits &Limits);

class THttp_Version_Query : public Version_Query {
public:
  explicit THttp_Version_Query(const THttp_Limits &Limits = {}) : Limits(Limits) {}
  std::optional<QString> Get(const TVersion_Request &Request) override;

private:
  THttp_Limits Limits;
};
