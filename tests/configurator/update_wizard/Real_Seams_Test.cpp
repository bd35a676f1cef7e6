// The real echo client and the real launcher, on this computer: one ping of
// loopback and one start of a small helper program.

#include "common/Clock.h"
#include "configurator/update_wizard/Icmp_Echo_Client.h"
#include "configurator/update_wizard/Ping_Check.h"
#include "configurator/update_wizard/Process_Launcher.h"
#include "configurator/update_wizard/Start_Program.h"
#include "support/Under_Wine.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <iostream>

namespace {

const QString Loopback = QStringLiteral("127.0.0.1");

TEST(Icmp_Echo_Client_Test, Finds_Loopback_With_Two_Answers_Carrying_The_Payload) {
  TIcmp_Echo_Client Echo;
  TSteady_Clock Time;
  const TPing_Check_Result R = Run_Ping_Check(Echo, Time, Loopback, [] { return true; });
  if (R.Error && R.Error->Kind == TEcho_Error::TKind::No_Permission)
    GTEST_SKIP() << "this sandbox allows neither an ICMP datagram socket nor a raw one: "
                 << R.Error->Text.toStdString();
  // Windows' echo service needs no rights; Wine carries it out with the Linux
  // ICMP sockets, which this user may not be allowed to open.
  if (Under_Wine() && (R.Error || R.Outcome != TPing_Outcome::Device_Found))
    GTEST_SKIP() << "Wine could not ping loopback for this user (it uses Linux ICMP sockets)"
                 << (R.Error ? ": " + R.Error->Text.toStdString() : std::string());
  ASSERT_FALSE(R.Error) << R.Error->Text.toStdString();
  EXPECT_EQ(R.Outcome, TPing_Outcome::Device_Found);
  EXPECT_EQ(R.Tries, 2);
#ifndef _WIN32
  EXPECT_NE(Echo.Socket_Kind(), TIcmp_Echo_Client::TSocket_Kind::None);
#endif

  // The reply carries back exactly what the request carried.
  ASSERT_FALSE(Echo.Send_Request(Loopback));
  std::optional<QByteArray> Reply;
  const std::int64_t Start = Time.Now_Ms();
  while (!(Reply = Echo.Poll_Reply()) && Time.Now_Ms() - Start < Ping_Limits::Reply_Limit_Ms)
    Time.Pause(Ping_Limits::Wait_Step_Ms);
  ASSERT_TRUE(Reply);
  EXPECT_EQ(*Reply, QByteArray(Echo_Payload.data(), Echo_Payload.size()));
}

#ifndef _WIN32
// Windows' echo service needs no permission of its own.
TEST(Icmp_Echo_Client_Test, Says_How_To_Allow_Ping_When_No_Socket_May_Be_Opened) {
  // Only the unprivileged kind: refused where ping_group_range leaves this
  // user out. No list at all stands for a system that allows neither.
  for (const bool Datagram_Only : {true, false}) {
    SCOPED_TRACE(Datagram_Only ? "datagram only" : "no kind");
    using TSocket_Kind = TIcmp_Echo_Client::TSocket_Kind;
    TIcmp_Echo_Client Echo(Datagram_Only ? std::vector<TSocket_Kind>{TSocket_Kind::Datagram}
                                         : std::vector<TSocket_Kind>{});
    const std::optional<TEcho_Error> Error = Echo.Send_Request(Loopback);
    if (Datagram_Only && !Error) {
      std::cout << "[ note ] ping sockets are allowed here; the refusal is not seen\n";
      continue;
    }
    ASSERT_TRUE(Error);
    EXPECT_EQ(Error->Kind, TEcho_Error::TKind::No_Permission);
    EXPECT_TRUE(Error->Text.contains(QStringLiteral("net.ipv4.ping_group_range"))) << Error->Text.toStdString();
    EXPECT_TRUE(Error->Text.contains(QStringLiteral("cap_net_raw"))) << Error->Text.toStdString();
    EXPECT_EQ(Echo.Socket_Kind(), TSocket_Kind::None);
  }
}
#endif

TEST(Icmp_Echo_Client_Test, Refuses_Targets_That_Are_No_Name_Without_Asking_The_Resolver) {
  TIcmp_Echo_Client Echo;
  // A NUL would cut the name short: "127.0.0.1" must not be pinged for it.
  for (const QString &Target : {QString(), QStringLiteral("127.0.0.1") + QChar(u'\0') + QStringLiteral("x")}) {
    const std::optional<TEcho_Error> Error = Echo.Send_Request(Target);
    ASSERT_TRUE(Error);
    EXPECT_EQ(Error->Kind, TEcho_Error::TKind::Unknown_Host);
    EXPECT_FALSE(Echo.Poll_Reply());
  }
}

class Start_Program_Real_Test : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(Dir.isValid()); }
  QString Record_File() const { return Dir.filePath(QStringLiteral("started.txt")); }
  QTemporaryDir Dir;
  TProcess_Launcher Launcher;
  TSteady_Clock Time;
};

TEST_F(Start_Program_Real_Test, Starts_The_Program_From_Its_Folder_Without_Arguments_And_Awaits_It) {
  const QString Program = Updater_Program(Dir.path());
  ASSERT_TRUE(QFile::copy(QStringLiteral(QL_START_PROGRAM_HELPER), Program));
  ASSERT_TRUE(QFile::setPermissions(Program, QFile::permissions(Program) | QFileDevice::ExeOwner));

  EXPECT_EQ(Start_Program(Launcher, Time, Program, QStringList(), Dir.path()), TProgram_Wait::Ended);

  QFile Record(Record_File());
  ASSERT_TRUE(Record.open(QIODevice::ReadOnly | QIODevice::Text));
  const QStringList Lines = QString::fromUtf8(Record.readAll()).split(u'\n', Qt::SkipEmptyParts);
  ASSERT_EQ(Lines.size(), 3) << Lines.join(u'|').toStdString();
  EXPECT_EQ(Lines[0], QStringLiteral("arguments: 0"));
  const QString Folder = Lines[1].mid(QStringLiteral("folder: ").size());
  EXPECT_EQ(QFileInfo(Folder).canonicalFilePath(), QFileInfo(Dir.path()).canonicalFilePath());
  // Written last, after the helper's pause: Start_Program waited for the end.
  EXPECT_EQ(Lines[2], QStringLiteral("ended"));
}

TEST_F(Start_Program_Real_Test, A_Missing_Program_Is_Not_Awaited) {
  EXPECT_EQ(Start_Program(Launcher, Time, Updater_Program(Dir.path()), QStringList(), Dir.path()),
            TProgram_Wait::Not_Started);
  EXPECT_TRUE(Launcher.Has_Ended());
}

}  // namespace
