#include "common/text/Address_Rule.h"

#include "support/Table_Resolver.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdlib>

#include <array>
#include <cstdint>
#include <optional>

namespace {

struct TAddress_Case {
  const char16_t *Text;
  std::optional<std::array<std::uint8_t, Address_Part_Count>> Parts;
};

const TAddress_Case Address_Cases[] = {
    {u"192.168.2.205", {{192, 168, 2, 205}}},
    {u"0.0.0.0", {{0, 0, 0, 0}}},
    {u"255.255.255.255", {{255, 255, 255, 255}}},
    // Leading zeros are decimal: a socket layer would read 037 as 31 and 08 as nothing.
    {u"127.0.0.037", {{127, 0, 0, 37}}},
    {u"127.0.010.08", {{127, 0, 10, 8}}},
    {u"000127.0.0.0000000255", {{127, 0, 0, 255}}},
    {u"  10 . 1 .2.\t3\n", {{10, 1, 2, 3}}},
    // Hexadecimal after "0x" or "0X", leading zeros and all.
    {u"0x7F.0.0.1", {{127, 0, 0, 1}}},
    {u"0XfF.0x0.0x00000a.0x1", {{255, 0, 10, 1}}},
    {u"0x100.0.0.1", std::nullopt},
    {u"0x.0.0.1", std::nullopt},
    {u"x7F.0.0.1", std::nullopt},  // only "0x" introduces hexadecimal here
    {u"$7F.0.0.1", std::nullopt},
    {u"7F.0.0.1", std::nullopt},  // no prefix: decimal digits only
    {u"0x7G.0.0.1", std::nullopt},
    {u"300.1.1.1", std::nullopt},
    {u"256.0.0.1", std::nullopt},
    {u"1.1.1.99999999999999999999", std::nullopt},  // no overflow into a small value
    {u"", std::nullopt},
    {u"   ", std::nullopt},
    {u"08.1", std::nullopt},
    {u"127.1", std::nullopt},  // the short forms of inet_aton are no address here
    {u"127.0.1", std::nullopt},
    {u"1.2.3.4.5", std::nullopt},
    {u"1.2.3.", std::nullopt},
    {u"1..2.3", std::nullopt},
    {u"+1.2.3.4", std::nullopt},
    {u"1.2.3.-4", std::nullopt},
    {u"1 2.3.4.5", std::nullopt},
    {u"localhost", std::nullopt},
    {u"\uFF11.2.3.4", std::nullopt},  // a full-width digit is no digit
};

TEST(Address_Rule_Test, Reads_Four_Decimal_Or_Hexadecimal_Parts_Or_Nothing) {
  for (const TAddress_Case &Case : Address_Cases) {
    const QString Text = QString::fromUtf16(Case.Text);
    SCOPED_TRACE(Text.toStdString());
    const std::optional<TDevice_Address> Address = Parse_Device_Address(Text);
    ASSERT_EQ(Address.has_value(), Case.Parts.has_value());
    if (Address) {
      EXPECT_EQ(Address->Parts, *Case.Parts);
    }
  }
}

TEST(Address_Rule_Test, Gives_The_Plain_Form_And_The_Number) {
  const std::optional<TDevice_Address> Address = Parse_Device_Address(QStringLiteral(" 127.000.010.037 "));
  ASSERT_TRUE(Address);
  EXPECT_EQ(Address->Text(), QStringLiteral("127.0.10.37"));
  EXPECT_EQ(Address->Value(), 0x7F000A25u);
}

// An address by the rule may still reach no single device: a job, write-job
// and --devices refuse these, and only these.
TEST(Address_Rule_Test, Tells_The_Addresses_That_Are_No_Device) {
  struct TCase {
    const char *Text;
    const char *Reason;  // the start of it; empty: a device
  };
  const TCase Cases[] = {
      {"0.0.0.0", "0.0.0.0 is the unspecified address"},
      {"255.255.255.255", "255.255.255.255 is the broadcast address"},
      {"224.0.0.1", "224.0.0.1 is a multicast address (224.0.0.0 to 239.255.255.255)"},
      {"239.255.255.255", "239.255.255.255 is a multicast address"},
      {"224.000.000.001", "224.0.0.1 is a multicast address"},  // named in its plain form
      {"223.255.255.255", ""},
      {"240.0.0.1", ""},
      {"0.0.0.1", ""},
      {"255.255.255.254", ""},
      {"192.168.2.255", ""},  // a subnet's broadcast address depends on a mask the job does not hold
      {"127.0.0.037", ""},
  };
  for (const TCase &C : Cases) {
    SCOPED_TRACE(C.Text);
    const std::optional<TDevice_Address> Address = Parse_Device_Address(QString::fromLatin1(C.Text));
    ASSERT_TRUE(Address);
    const QString Reason = No_Device_Reason(*Address);
    EXPECT_TRUE(*C.Reason ? Reason.startsWith(QString::fromLatin1(C.Reason)) : Reason.isEmpty())
        << Reason.toStdString();
  }
}

// What goes to a resolver: a name, and never a dotted number that breaks
// the rule (the resolver would read "127.1" or "010" its own way).
TEST(Address_Rule_Test, Tells_Addresses_Names_And_Neither_Apart) {
  using TKind = TDevice_Host::TKind;
  struct TCase {
    const char16_t *Text;
    TKind Kind;
    const char16_t *Name;  // the trimmed name, for a name
  };
  const TCase Cases[] = {
      {u"127.0.0.037", TKind::Address, u""},
      {u"0x7F.0.0.1", TKind::Address, u""},
      {u"localhost", TKind::Name, u"localhost"},
      {u"  QD-Bench_2.plant.example. ", TKind::Name, u"QD-Bench_2.plant.example."},
      {u"192.168.2.x", TKind::Name, u"192.168.2.x"},  // letters in a box: a name
      {u"a.b.c.d", TKind::Name, u"a.b.c.d"},
      {u"300.1.1.1", TKind::Neither, u""},
      {u"127.1", TKind::Neither, u""},
      {u"1.2.3.4.5", TKind::Neither, u""},
      {u"1.2.3.0x100", TKind::Neither, u""},  // a hexadecimal last part is a number too
      {u"10.0.0.1-", TKind::Neither, u""},
      {u"-qd.bench", TKind::Neither, u""},
      {u"qd bench", TKind::Neither, u""},
      {u"qd..bench", TKind::Neither, u""},
      {u"qd\u00e9.bench", TKind::Neither, u""},
      {u"", TKind::Neither, u""},
      {u".", TKind::Neither, u""},
  };
  for (const TCase &C : Cases) {
    const QString Text = QString::fromUtf16(C.Text);
    SCOPED_TRACE(Text.toStdString());
    const TDevice_Host Host = Read_Device_Host(Text);
    EXPECT_EQ(Host.Kind, C.Kind);
    EXPECT_EQ(Host.Name, QString::fromUtf16(C.Name));
  }
  EXPECT_EQ(Read_Device_Host(QString(63, u'a') + QStringLiteral(".b")).Kind, TKind::Name);
  EXPECT_EQ(Read_Device_Host(QString(64, u'a') + QStringLiteral(".b")).Kind, TKind::Neither);
  EXPECT_EQ(Read_Device_Host(QStringLiteral("127.0.0.1") + QChar(u'\0') + QStringLiteral("x")).Kind, TKind::Neither);
}

TEST(Address_Rule_Test, A_Name_Is_Its_First_Address_And_Names_No_Device_Where_That_Is_None) {
  using TState = TResolved_Host::TState;
  Table_Resolver Resolver{{"qd-bench", {"127.0.0.9"}},
                          {"qd-pair", {"127.0.0.21", "127.0.0.22"}},
                          {"qd-group", {"224.0.0.1"}}};
  struct TCase {
    const char *Text;
    TState State;
    const char *Label;
    const char *Error;  // the start of it
  };
  const TCase Cases[] = {
      {"qd-bench", TState::Device, "qd-bench (127.0.0.9)", ""},
      {"qd-pair", TState::Device, "qd-pair (127.0.0.21)", ""},
      {"qd-group", TState::No_Device, "qd-group (224.0.0.1)",
       "the name qd-group resolves to 224.0.0.1, which names no device: 224.0.0.1 is a multicast address"},
      {"qd-gone", TState::Unresolved, "qd-gone",
       "the name qd-gone does not resolve to an IPv4 address (unknown in the test's table)"},
      {" 127.000.0.0x09 ", TState::Device, "127.0.0.9", ""},
      {"0xFF.255.255.255", TState::No_Device, "255.255.255.255", "\"0xFF.255.255.255\" names no device: 255.255."},
      {"127.1", TState::Not_A_Host, "", "\"127.1\" is no device address: a device is named by an IPv4 address"},
  };
  for (const TCase &C : Cases) {
    SCOPED_TRACE(C.Text);
    const TResolved_Host Host = Resolve_Device_Host(QString::fromLatin1(C.Text), Resolver);
    EXPECT_EQ(Host.State, C.State);
    EXPECT_EQ(Host.Label(), QString::fromLatin1(C.Label));
    EXPECT_TRUE(*C.Error ? Host.Error.startsWith(QString::fromLatin1(C.Error)) : Host.Error.isEmpty())
        << Host.Error.toStdString();
  }
  // Of several addresses the first is used, and the note says so.
  EXPECT_EQ(Resolve_Device_Host(QStringLiteral("qd-pair"), Resolver).Note,
            QStringLiteral("the name qd-pair has the IPv4 addresses 127.0.0.21, 127.0.0.22; the first, 127.0.0.21, "
                           "is used"));
  // Only names are asked, each as often as it was given.
  EXPECT_EQ(Resolver.Asked, QStringList({"qd-bench", "qd-pair", "qd-group", "qd-gone", "qd-pair"}));
}

// The system's resolver knows localhost from its hosts file: no name server
// is asked, and nothing is sent.
TEST(Host_Resolver_Test, The_System_Resolver_Knows_Localhost) {
  const TResolved_Host Host = Resolve_Device_Host(QStringLiteral("localhost"), System_Resolver());
  ASSERT_EQ(Host.State, TResolved_Host::TState::Device) << Host.Error.toStdString();
  EXPECT_EQ(Host.Address->Parts[0], 127);
  EXPECT_EQ(Host.Label(), QStringLiteral("localhost (%1)").arg(Host.Address->Text()));
}

#if defined(__GLIBC__)
// Whether every name server of resolv.conf is on loopback (none at all
// means 127.0.0.1 to glibc).
bool Nameservers_On_Loopback() {
  QFile Conf(QStringLiteral("/etc/resolv.conf"));
  if (!Conf.open(QIODevice::ReadOnly))
    return true;
  for (const QByteArray &Line : Conf.readAll().split('\n')) {
    const QList<QByteArray> Words = Line.simplified().split(' ');
    if (Words.size() >= 2 && Words[0] == "nameserver" && !Words[1].startsWith("127.") && Words[1] != "::1")
      return false;
  }
  return true;
}
#endif

// A name from a hosts file of the test's own: glibc reads one named by
// HOSTALIASES, an alias to another name a line. It does so only in its DNS
// part, which then asks the name server for that other name.
TEST(Host_Resolver_Test, A_Name_From_A_Hosts_File_Of_The_Test) {
#if !defined(__GLIBC__)
  GTEST_SKIP() << "only glibc reads a hosts file named by the environment (HOSTALIASES)";
#else
  if (!Nameservers_On_Loopback())
    GTEST_SKIP() << "glibc looks the alias of a HOSTALIASES file up through the name server, and the name server "
                    "of /etc/resolv.conf is not on loopback; a test asks no other host anything";
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString Aliases = Dir.filePath(QStringLiteral("hosts"));
  QFile File(Aliases);
  ASSERT_TRUE(File.open(QIODevice::WriteOnly));
  File.write("qdbenchalias localhost\n");
  File.close();
  const QByteArray Before = qgetenv("HOSTALIASES");
  qputenv("HOSTALIASES", Aliases.toLocal8Bit());
  const TResolved_Host Host = Resolve_Device_Host(QStringLiteral("qdbenchalias"), System_Resolver());
  if (Before.isNull())
    qunsetenv("HOSTALIASES");
  else
    qputenv("HOSTALIASES", Before);
  ASSERT_EQ(Host.State, TResolved_Host::TState::Device) << Host.Error.toStdString();
  EXPECT_EQ(Host.Address->Parts[0], 127);
  EXPECT_TRUE(Host.Label().startsWith(QStringLiteral("qdbenchalias (127."))) << Host.Label().toStdString();
#endif
}

}  // namespace
