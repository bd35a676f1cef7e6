#include "configurator/shell/Version_Check.h"

#include "common/text/Text_Rules.h"
#include "configurator/state/Program_State.h"

#include <QUrl>

namespace {

// Characters 1, 3, 4 and 5 of a version text: the digits around the point.
constexpr int Version_Text_Length = 5;

// The server's host and port as one authority, so that a port can be set.
QUrl Server_Url(const TMaker_Site &Site) {
  return QUrl(QStringLiteral("http://") + Site.Server_Host, QUrl::StrictMode);
}

// Capitals for a to z only, as the answer has always been compared.
QString Ascii_Upper(const QString &Text) {
  QString Upper = Text;
  for (QChar &C : Upper)
    if (C >= u'a' && C <= u'z')
      C = QChar(C.unicode() - u'a' + u'A');
  return Upper;
}

}  // namespace

TVersion_Request Version_Request(const TMaker_Site &Site) {
  TVersion_Request Request;
  const QUrl Url = Server_Url(Site);
  // An address that is no host leaves Host empty, and the query then fails.
  if (Url.isValid() && Url.path().isEmpty() && !Url.hasQuery() && !Url.hasFragment() &&
      Url.userInfo().isEmpty()) {
    Request.Host = Url.host();
    Request.Port = static_cast<quint16>(Url.port(Http_Default_Port));
  }
  Request.Target = Version_Query_Path + u'?' + Version_Query_Key + u'=' +
                   QString::fromLatin1(QUrl::toPercentEncoding(Software_Code));
  return Request;
}

QString Download_Url(const TMaker_Site &Site) {
  QUrl Url = Server_Url(Site);
  Url.setPath(Download_Path);
  Url.setFragment(Download_Fragment);
  return Url.toString();
}

int Conv_Version(const QString &Ver_Str) {
  QString Text = Ver_Str;
  const qsizetype Blank = Text.indexOf(u' ');
  if (Blank >= 0)
    Text = Text.mid(Blank + 1);
  Text = Trim_Blanks(Text);
  if (Text.size() < Version_Text_Length)
    return -1;
  // The second character, normally the point, is skipped.
  const QString Digits = Text.left(1) + Text.mid(2, 3);
  return Str_To_Int_Def(Digits, -1);
}

bool Is_Newer_Version(const QString &Answer) {
  const QString Trimmed = Trim_Blanks(Answer);
  const QString Upper = Ascii_Upper(Trimmed);
  if (Upper.isEmpty() || Upper == Unknown_Version_Answer)
    return false;
  const int Own = Conv_Version(Built_In_Version);
  const int Server = Conv_Version(Trimmed);
  return Own != -1 && Server != -1 && Server > Own;
}

TVersion_Answer Ask_Version(Version_Query &Query, const TMaker_Site &Site) {
  const std::optional<QString> Answer = Query.Get(Version_Request(Site));
  if (!Answer)
    return TVersion_Answer::No_Answer;
  return Is_Newer_Version(*Answer) ? TVersion_Answer::Newer : TVersion_Answer::Not_Newer;
}

bool Check_Version(Version_Query &Query, const TMaker_Site &Site) {
  return Ask_Version(Query, Site) == TVersion_Answer::Newer;
}
