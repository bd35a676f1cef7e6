// Reading the server's answer: Conv_Version, Check_Version and the request
// and link they are made of.

#include "configurator/state/Program_State.h"
#include "configurator/shell/Version_Check.h"

#include "support/Canned_Version_Query.h"

#include <gtest/gtest.h>

namespace {

// Number is the version without its point, 1001 for 1.001, or -1 for a text that gives none.
struct TConv_Case {
  const char *Text;
  int Number;
};

class Conv_Version_Cases : public ::testing::TestWithParam<TConv_Case> {};

TEST_P(Conv_Version_Cases, Give_The_Four_Digits_Or_Minus_One) {
  EXPECT_EQ(Conv_Version(QString::fromUtf8(GetParam().Text)), GetParam().Number) << GetParam().Text;
}

// The cases fit one rule: trim, drop everything up to the first blank, then join the first
// character with the third to fifth. "VER. 1.002" leaves "1.002", so 1 and 002 give 1002. "VER.
// 10.000" leaves 1 and ".00", which is no number. Fewer than five characters, as in "1.00", give
// -1, while "VER. 0.000" gives a real 0, which must stay distinct from -1.
INSTANTIATE_TEST_SUITE_P(
    Version_Texts, Conv_Version_Cases,
    ::testing::Values(TConv_Case{"VER. 1.001", 1001}, TConv_Case{"1.001", 1001}, TConv_Case{"VER. 1.002", 1002},
                      TConv_Case{"  1.005\t", 1005}, TConv_Case{"VER.  \t 2.010 \r\n", 2010},
                      TConv_Case{"VER. 1.2", -1}, TConv_Case{"VER. 10.000", -1}, TConv_Case{"1.00", -1},
                      TConv_Case{"", -1}, TConv_Case{"VER. ", -1},
                      // Only what follows the first blank counts.
                      TConv_Case{"1.001 2.002", 2002}, TConv_Case{"VER. 1.00x", -1},
                      // The second character is skipped whatever it is; the rest must be read as a number.
                      TConv_Case{"1,002", 1002}, TConv_Case{"1.0025", 1002}, TConv_Case{"a.001", -1},
                      TConv_Case{"1.0 1", -1}, TConv_Case{"VER. 0.000", 0}));

struct TAnswer_Case {
  const char *Answer;
  bool Newer;
};

class Answers : public ::testing::TestWithParam<TAnswer_Case> {};

// 1.001 itself is not newer and 1.002 is, which places the built-in version at 1001. An answer
// that gives no version, such as an error text, counts as not newer.
TEST_P(Answers, Are_Newer_Only_Above_The_Built_In_Version) {
  EXPECT_EQ(Is_Newer_Version(QString::fromUtf8(GetParam().Answer)), GetParam().Newer) << GetParam().Answer;
}

INSTANTIATE_TEST_SUITE_P(Version_Answers, Answers,
                         ::testing::Values(TAnswer_Case{"VER. 1.002", true}, TAnswer_Case{"VER. 1.001", false},
                                           TAnswer_Case{"VER. 1.000", false}, TAnswer_Case{"VER. 0.000", false},
                                           TAnswer_Case{"ver. 0.000", false}, TAnswer_Case{" Ver. 0.000 \r\n", false},
                                           TAnswer_Case{"", false}, TAnswer_Case{" \r\n", false},
                                           TAnswer_Case{"VER. 1.2", false}, TAnswer_Case{"1.005", true},
                                           TAnswer_Case{"VER. 10.000", false}, TAnswer_Case{"ver. 9.999", true},
                                           TAnswer_Case{"Service unavailable", false}));

TEST(Check_Version, Asks_For_This_Software_On_The_Maker_Server) {
  Canned_Version_Query Query;
  Query.Answer = QStringLiteral("VER. 1.002");
  TMaker_Site Site;
  Site.Server_Host = QStringLiteral("www.brantel.it");
  EXPECT_TRUE(Check_Version(Query, Site));
  // An assertion rather than an expectation, because the lines below index the first request.
  ASSERT_EQ(Query.Requests.size(), 1u);
  EXPECT_EQ(Query.Requests[0].Host, QStringLiteral("www.brantel.it"));
  // The setting names no port, so the request takes 80, the default of HTTP.
  EXPECT_EQ(Query.Requests[0].Port, 80);
  EXPECT_EQ(Query.Requests[0].Target, QStringLiteral("/home/download/GetversionSW.asp?nomesw=QL-5120"));
}

TEST(Check_Version, A_Failed_Query_Is_No_Newer_Version) {
  Canned_Version_Query Query;
  // Answer is left unset here. The request count shows that a query without an answer is not
  // repeated.
  EXPECT_FALSE(Check_Version(Query, TMaker_Site{}));
  EXPECT_EQ(Query.Requests.size(), 1u);
}

// The manual check tells a server without a newer version from one that
// could not be reached; an empty answer is an answer.
TEST(Check_Version, Ask_Version_Tells_No_Answer_From_No_Newer_Version) {
  // QString() makes an optional that holds an empty text, while std::nullopt holds nothing; the
  // two must not be merged, since only the second means No_Answer.
  const struct {
    std::optional<QString> Answer;
    TVersion_Answer Meaning;
  } Cases[] = {
      {QStringLiteral("VER. 1.002"), TVersion_Answer::Newer},
      {QStringLiteral("VER. 1.001"), TVersion_Answer::Not_Newer},
      {QString(), TVersion_Answer::Not_Newer},
      {std::nullopt, TVersion_Answer::No_Answer},
  };
  for (const auto &C : Cases) {
    Canned_Version_Query Query;
    Query.Answer = C.Answer;
    EXPECT_EQ(Ask_Version(Query, TMaker_Site{}), C.Meaning) << C.Answer.value_or(QStringLiteral("(none)")).toStdString();
  }
}

struct THost_Case {
  const char *Server_Host;
  const char *Host;
  quint16 Port;
};

class Server_Hosts : public ::testing::TestWithParam<THost_Case> {};

TEST_P(Server_Hosts, Give_Host_And_Port) {
  TMaker_Site Site;
  Site.Server_Host = QString::fromUtf8(GetParam().Server_Host);
  const TVersion_Request Request = Version_Request(Site);
  EXPECT_EQ(Request.Host, QString::fromUtf8(GetParam().Host));
  // The port matters only with a host. A refused setting is told by its empty host, and the 0
  // listed with it is not compared.
  if (!Request.Host.isEmpty()) {
    EXPECT_EQ(Request.Port, GetParam().Port);
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, Server_Hosts,
                         ::testing::Values(THost_Case{"www.brantel.it", "www.brantel.it", 80},
                                           THost_Case{"127.0.0.1:8080", "127.0.0.1", 8080},
                                           THost_Case{"[::1]:81", "::1", 81},
                                           // Anything beyond host and port is no server setting.
                                           THost_Case{"127.0.0.1/evil?x", "", 0},
                                           THost_Case{"user:secret@127.0.0.1", "", 0},
                                           THost_Case{"127.0.0.1:99999", "", 0}, THost_Case{"", "", 0}));

TEST(Download_Url, Is_The_Device_Page_On_The_Maker_Server) {
  TMaker_Site Site;
  Site.Server_Host = QStringLiteral("www.brantel.it");
  EXPECT_EQ(Download_Url(Site), QStringLiteral("http://www.brantel.it/Home/download/download.asp#QD-5120"));
  // A port written in the setting must stay in the link, or the page would be asked of port 80.
  Site.Server_Host = QStringLiteral("127.0.0.1:8080");
  EXPECT_EQ(Download_Url(Site), QStringLiteral("http://127.0.0.1:8080/Home/download/download.asp#QD-5120"));
}

}  // namespace
