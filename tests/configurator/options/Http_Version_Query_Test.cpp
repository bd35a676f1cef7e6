// The real version query against a web server on 127.0.0.1 that each test
// starts itself: the bytes that go out, the answers that count, and the
// limits that keep a bad server from holding the window.

#include "configurator/shell/Http_Version_Query.h"
#include "configurator/state/Program_State.h"
#include "configurator/shell/Version_Check.h"

#include "Local_Http_Server.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

namespace {

using TMode = Local_Http_Server::TMode;

// Short limits, so that a test of a limit takes a fraction of a second.
THttp_Limits Test_Limits() {
  // The two times are shortened; the other limits, such as Max_Body_Bytes, keep their defaults, so
  // the tests of size run against the real values.
  THttp_Limits Limits;
  Limits.Connect_Ms = 2'000;
  Limits.Read_Ms = 300;
  return Limits;
}

// Far longer than any limit of Test_Limits: a query that returns within it
// was bounded by its own limit, not by the server.
constexpr qint64 Bounded_Ms = 5'000;

TMaker_Site Site_Of(const Local_Http_Server &Server, const QString &Host = QStringLiteral("127.0.0.1")) {
  TMaker_Site Site;
  Site.Server_Host = Host + u':' + QString::number(Server.Port());
  return Site;
}

// Each header passed in must bring its own line end, because the one added after Headers is the
// blank line that closes the header block. The default names no length, so the end of such a body
// is the close of the connection.
QByteArray Http_Reply(const QByteArray &Body, const QByteArray &Headers = "Content-Type: text/html\r\n") {
  return "HTTP/1.0 200 OK\r\n" + Headers + "\r\n" + Body;
}

// Asks the query directly and not through Check_Version, which would turn both a failure and an
// old version into false. Here a failure stays std::nullopt.
std::optional<QString> Query(const Local_Http_Server &Server, const THttp_Limits &Limits = Test_Limits()) {
  THttp_Version_Query Http(Limits);
  return Http.Get(Version_Request(Site_Of(Server)));
}

// The request is sent by the first expectation, so the server's record is read after it.
TEST(Http_Version_Query, Sends_Exactly_One_Plain_Http_1_0_Get) {
  Local_Http_Server Server(TMode::Reply, Http_Reply("VER. 1.002"));
  EXPECT_EQ(Query(Server), QStringLiteral("VER. 1.002"));
  const QByteArray Expected = "GET /home/download/GetversionSW.asp?nomesw=QL-5120 HTTP/1.0\r\n"
                              "Host: 127.0.0.1:" +
                              QByteArray::number(Server.Port()) +
                              "\r\n"
                              "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r\n"
                              "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
                              "\r\n";
  // Exact bytes: no cookie, no credentials, no other header.
  EXPECT_EQ(Server.Request(), Expected);
  // One connection means that the query neither retries nor opens a second one for the same
  // answer.
  EXPECT_EQ(Server.Connections(), 1);
}

TEST(Http_Version_Query, Host_Header_Leaves_Out_Port_80) {
  TVersion_Request Request;
  Request.Host = QStringLiteral("www.brantel.it");
  Request.Target = QStringLiteral("/x?y=z");
  EXPECT_TRUE(Http_Get_Request(Request).startsWith("GET /x?y=z HTTP/1.0\r\nHost: www.brantel.it\r\nAccept: "));
  // An IPv6 address has colons of its own, so it needs brackets to keep the port apart: "::1" with
  // port 8080 becomes "[::1]:8080".
  Request.Host = QStringLiteral("::1");
  Request.Port = 8080;
  EXPECT_TRUE(Http_Get_Request(Request).contains("\r\nHost: [::1]:8080\r\n"));
}

// The answers of the server, end to end through Check_Version.
struct TServed_Case {
  const char *Body;
  // The result expected from Check_Version. False covers an equal or older version as well as an
  // answer that cannot be read.
  bool Newer;
};

class Served_Answers : public ::testing::TestWithParam<TServed_Case> {};

TEST_P(Served_Answers, Are_Read_As_Check_Version_Reads_Them) {
  Local_Http_Server Server(TMode::Reply, Http_Reply(GetParam().Body));
  THttp_Version_Query Http(Test_Limits());
  EXPECT_EQ(Check_Version(Http, Site_Of(Server)), GetParam().Newer) << GetParam().Body;
  EXPECT_EQ(Server.Connections(), 1);
}

// The turning point lies between 1.001, which is not newer, and 1.002, which is. The prefix may be
// missing and white space around the text does no harm, but the form of the number counts: "VER.
// 1.2" and "VER. 10.000" are not taken as newer.
INSTANTIATE_TEST_SUITE_P(Version_Answers, Served_Answers,
                         ::testing::Values(TServed_Case{"VER. 1.002", true}, TServed_Case{"VER. 1.001", false},
                                           TServed_Case{"VER. 1.000", false}, TServed_Case{"VER. 0.000", false},
                                           TServed_Case{"ver. 0.000", false}, TServed_Case{"", false},
                                           TServed_Case{"VER. 1.2", false}, TServed_Case{"1.005", true},
                                           TServed_Case{"VER. 10.000", false},
                                           TServed_Case{"\r\n  VER. 2.000\r\n", true},
                                           TServed_Case{"<html>Not found</html>", false}));

// Answers that are no answer: each is a failure, whatever its body says.
struct TBad_Reply {
  // Becomes part of the test's name through the function at the end of the suite, so it must be
  // unique there and hold just letters, digits and underscores.
  const char *Name;
  // The complete reply from the status line on. It does not pass through Http_Reply, since the
  // status line and headers are what is broken here.
  QByteArray Reply;
};

class Bad_Replies : public ::testing::TestWithParam<TBad_Reply> {};

// Checks both levels, the query's std::nullopt and the false that Check_Version makes of it. Each
// level gets a server of its own, so the first exchange cannot affect the second.
TEST_P(Bad_Replies, Fail_And_Count_As_No_Newer_Version) {
  Local_Http_Server Server(TMode::Reply, GetParam().Reply);
  EXPECT_EQ(Query(Server), std::nullopt);
  Local_Http_Server Again(TMode::Reply, GetParam().Reply);
  THttp_Version_Query Http(Test_Limits());
  EXPECT_FALSE(Check_Version(Http, Site_Of(Again)));
}

// The body "VER. 9.999" would be readable text, so a reply taken by mistake shows up as a value.
// Some cases differ from a good reply by little: "2OO" is written with letters, one of the
// Two_Lengths does match the 10 bytes of the body, and the chunked reply is well formed, with "a"
// as the hexadecimal size 10.
INSTANTIATE_TEST_SUITE_P(
    Http, Bad_Replies,
    ::testing::Values(
        TBad_Reply{"Not_Found", "HTTP/1.0 404 Not Found\r\n\r\nVER. 9.999"},
        TBad_Reply{"Server_Error", "HTTP/1.1 500 Internal Server Error\r\n\r\nVER. 9.999"},
        TBad_Reply{"Redirect", "HTTP/1.0 302 Found\r\nLocation: http://127.0.0.1/\r\n\r\nVER. 9.999"},
        TBad_Reply{"No_Status_Line", "VER. 9.999"},
        TBad_Reply{"Bad_Status_Line", "HTTP/1.0 2OO OK\r\n\r\nVER. 9.999"},
        TBad_Reply{"Header_Without_Colon", "HTTP/1.0 200 OK\r\nbroken header\r\n\r\nVER. 9.999"},
        TBad_Reply{"Headers_Never_End", "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n"},
        TBad_Reply{"Shorter_Than_Its_Length", "HTTP/1.0 200 OK\r\nContent-Length: 50\r\n\r\nVER. 9.999"},
        TBad_Reply{"Two_Lengths", "HTTP/1.0 200 OK\r\nContent-Length: 10\r\nContent-Length: 11\r\n\r\nVER. 9.999"},
        TBad_Reply{"Chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\na\r\nVER. 9.999\r\n0\r\n\r\n"},
        TBad_Reply{"Nothing", ""}),
    [](const auto &Info) { return std::string(Info.param.Name); });

TEST(Http_Version_Query, Content_Length_Ends_The_Answer_Without_Waiting_For_The_Close) {
  // The server keeps the connection open: only the length can end the answer
  // before the read limit.
  Local_Http_Server Server(TMode::Reply_Keep_Open, Http_Reply("VER. 1.002trailing", "Content-Length: 10\r\n"));
  THttp_Limits Limits = Test_Limits();
  // Raised from 300 to 5,000 ms, so that an answer within Bounded_Ms cannot be the work of the
  // time limit. The length of 10 takes "VER. 1.002" out of the 18 bytes sent and drops "trailing".
  Limits.Read_Ms = Bounded_Ms;
  QElapsedTimer Took;
  Took.start();
  EXPECT_EQ(Query(Server, Limits), QStringLiteral("VER. 1.002"));
  EXPECT_LT(Took.elapsed(), Bounded_Ms);
}

// The server does take the connection, as the count of 1 shows, so the wait that ends here is the
// one for the answer and not the one for connecting.
TEST(Http_Version_Query, A_Server_That_Never_Answers_Is_Left_At_The_Read_Limit) {
  Local_Http_Server Server(TMode::Silent);
  QElapsedTimer Took;
  Took.start();
  EXPECT_EQ(Query(Server), std::nullopt);
  EXPECT_LT(Took.elapsed(), Bounded_Ms);
  EXPECT_EQ(Server.Connections(), 1);
}

TEST(Http_Version_Query, A_Byte_At_A_Time_Does_Not_Stretch_The_Read_Limit) {
  // Every byte comes well within the limit, the whole answer does not: the
  // limit is for the whole answer.
  const QByteArray Reply = Http_Reply("VER. 1.002");
  // Guards the test's own premise. The reply is 54 bytes long, so at one byte per Trickle_Ms the
  // pause must be at least 12 ms to take more than 600 ms, twice the read limit. With a faster
  // trickle the answer could arrive in time and the test would prove nothing.
  ASSERT_GT(Reply.size() * Local_Http_Server::Trickle_Ms, 2 * Test_Limits().Read_Ms);
  Local_Http_Server Server(TMode::Trickle, Reply);
  QElapsedTimer Took;
  Took.start();
  EXPECT_EQ(Query(Server), std::nullopt);
  EXPECT_LT(Took.elapsed(), Bounded_Ms);
}

// A body that grows past the limit makes the whole query fail; the part already read is not handed
// out, although it starts with a valid version.
TEST(Http_Version_Query, A_Body_Without_End_Is_Cut_At_The_Size_Limit) {
  Local_Http_Server Server(TMode::Flood, Http_Reply("VER. 1.002"));
  THttp_Limits Limits = Test_Limits();
  Limits.Read_Ms = Bounded_Ms;  // the size limit must end it, not the time
  EXPECT_EQ(Query(Server, Limits), std::nullopt);
  // The server stopped short of the most it would send, so it was the client that ended the
  // exchange.
  EXPECT_LT(Server.Sent(), Local_Http_Server::Flood_Most);
}

TEST(Http_Version_Query, A_Declared_Length_Over_The_Limit_Is_Refused) {
  // Ten bytes arrive, a hundred million are announced, and the connection stays open. The query
  // must refuse on the header alone: waiting for the rest would last until the read limit and miss
  // the time bound below.
  Local_Http_Server Server(TMode::Reply_Keep_Open, Http_Reply("VER. 1.002", "Content-Length: 100000000\r\n"));
  THttp_Limits Limits = Test_Limits();
  Limits.Read_Ms = Bounded_Ms;
  QElapsedTimer Took;
  Took.start();
  EXPECT_EQ(Query(Server, Limits), std::nullopt);
  EXPECT_LT(Took.elapsed(), Bounded_Ms);
}

TEST(Http_Version_Query, A_Body_Up_To_The_Limit_Is_Taken_Whole) {
  THttp_Limits Limits = Test_Limits();
  // The version takes 10 bytes and blanks fill the rest, so the body is exactly Max_Body_Bytes
  // long. The second server sends one blank more, which must fail: the limit itself is still
  // allowed.
  const QByteArray Body = "VER. 1.002" + QByteArray(Limits.Max_Body_Bytes - 10, ' ');
  Local_Http_Server Server(TMode::Reply, Http_Reply(Body));
  EXPECT_EQ(Query(Server, Limits), QString::fromLatin1(Body));
  Local_Http_Server Over(TMode::Reply, Http_Reply(Body + ' '));
  EXPECT_EQ(Query(Over, Limits), std::nullopt);
}

TEST(Http_Version_Query, An_Unreachable_Server_Fails_At_Once) {
  quint16 Closed_Port;
  {
    // Listening on port 0 lets the system pick a free port. The inner block then destroys the
    // probe, which closes the port, so that nothing should be listening when the query connects.
    QTcpServer Probe;
    ASSERT_TRUE(Probe.listen(QHostAddress::LocalHost, 0));
    Closed_Port = Probe.serverPort();
  }
  TMaker_Site Site;
  Site.Server_Host = QStringLiteral("127.0.0.1:%1").arg(Closed_Port);
  THttp_Version_Query Http(Test_Limits());
  // One clock covers both queries. Even if each used up its connect limit of 2,000 ms, the sum of
  // 4,000 would stay below Bounded_Ms.
  QElapsedTimer Took;
  Took.start();
  EXPECT_EQ(Http.Get(Version_Request(Site)), std::nullopt);
  EXPECT_FALSE(Check_Version(Http, Site));
  EXPECT_LT(Took.elapsed(), Bounded_Ms);
}

// The Host header must carry the name as it was given, not the address it was resolved to.
TEST(Http_Version_Query, A_Host_Name_Is_Looked_Up) {
  Local_Http_Server Server(TMode::Reply, Http_Reply("VER. 1.002"));
  THttp_Version_Query Http(Test_Limits());
  EXPECT_EQ(Http.Get(Version_Request(Site_Of(Server, QStringLiteral("localhost")))), QStringLiteral("VER. 1.002"));
  EXPECT_TRUE(Server.Request().contains("\r\nHost: localhost:"));
}

TEST(Http_Version_Query, A_Request_That_Could_Carry_Other_Headers_Is_Not_Sent) {
  Local_Http_Server Server(TMode::Reply, Http_Reply("VER. 1.002"));
  TVersion_Request Request = Version_Request(Site_Of(Server));
  // A line break in the target would end the request line early and turn the rest into a header of
  // its own.
  Request.Target += QStringLiteral("\r\nCookie: x=1");
  THttp_Version_Query Http(Test_Limits());
  EXPECT_EQ(Http.Get(Request), std::nullopt);
  // A request as constructed, with no host set, has nowhere to go and must fail as well.
  TVersion_Request No_Host;
  EXPECT_EQ(Http.Get(No_Host), std::nullopt);
  // Zero connections show that the bad target was refused before connecting, not after part of the
  // request had gone out.
  EXPECT_EQ(Server.Connections(), 0);
}

// ---- Reading a whole answer -------------------------------------------------

struct TBody_Case {
  const char *Name;
  QByteArray Answer;
  // std::nullopt stands for a refused answer. An empty string is a success without content, as in
  // the 204 case, and the two must not be mixed up.
  std::optional<QString> Body;
};

class Answer_Bodies : public ::testing::TestWithParam<TBody_Case> {};

// Needs no server: the bytes go straight to Http_Answer_Body, with the default limits.
TEST_P(Answer_Bodies, Are_Decoded_As_Their_Headers_Say) {
  EXPECT_EQ(Http_Answer_Body(GetParam().Answer, THttp_Limits{}), GetParam().Body);
}

// The same letter arrives as the one byte FC in Latin-1 and as the two bytes C3 BC in UTF-8, so a
// wrong choice of decoder changes the result. Binary_Stays_Text gives its length of 22, 19 bytes
// of header and 3 of body, because a plain literal would end at its zero byte. With bare line
// feeds the length still applies: 3 takes "abc" from "abcdef".
INSTANTIATE_TEST_SUITE_P(
    Http, Answer_Bodies,
    ::testing::Values(
        TBody_Case{"Latin1_Without_Charset", "HTTP/1.0 200 OK\r\n\r\nVER. 1.002 \xFC", QStringLiteral("VER. 1.002 \u00FC")},
        TBody_Case{"Utf8_When_Named", "HTTP/1.0 200 OK\r\nContent-Type: text/plain; charset=\"UTF-8\"\r\n\r\n\xC3\xBC",
                   QStringLiteral("\u00FC")},
        TBody_Case{"Other_Charset_As_Latin1", "HTTP/1.0 200 OK\r\ncontent-type: text/html;charset=windows-1252\r\n\r\n\xFC",
                   QStringLiteral("\u00FC")},
        TBody_Case{"Bare_Line_Feeds", "HTTP/1.1 200 OK\nContent-Length: 3\n\nabcdef", QStringLiteral("abc")},
        TBody_Case{"No_Content", "HTTP/1.0 204 No Content\r\n\r\n", QString()},
        TBody_Case{"Binary_Stays_Text", QByteArray("HTTP/1.0 200 OK\r\n\r\n\x00\x01V", 22),
                   QString::fromLatin1(QByteArray("\x00\x01V", 3))},
        TBody_Case{"Status_Without_Reason", "HTTP/1.0 200\r\n\r\nok", QStringLiteral("ok")},
        TBody_Case{"Status_Glued_To_Reason", "HTTP/1.0 2000K\r\n\r\nok", std::nullopt},
        TBody_Case{"Length_Not_A_Number", "HTTP/1.0 200 OK\r\nContent-Length: 1O\r\n\r\nok", std::nullopt},
        TBody_Case{"Header_Over_The_Limit", "HTTP/1.0 200 OK\r\nX: " + QByteArray(9000, 'a') + "\r\n\r\nok",
                   std::nullopt}),
    [](const auto &Info) { return std::string(Info.param.Name); });

}  // namespace
