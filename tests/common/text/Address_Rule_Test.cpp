#include "common/text/Address_Rule.h"

#include <gtest/gtest.h>

#include <QString>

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
    {u"0x7F.0.0.1", std::nullopt},
    {u"+1.2.3.4", std::nullopt},
    {u"1.2.3.-4", std::nullopt},
    {u"1 2.3.4.5", std::nullopt},
    {u"localhost", std::nullopt},
    {u"\uFF11.2.3.4", std::nullopt},  // a full-width digit is no digit
};

TEST(Address_Rule_Test, Reads_Four_Decimal_Parts_Or_Nothing) {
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

}  // namespace
