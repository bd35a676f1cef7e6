#include "configurator/update_wizard/Device_Address.h"

#include <gtest/gtest.h>

#include <array>

namespace {

struct TValid_IP_Case {
  const char16_t *IP;
  bool Valid;
  std::array<const char16_t *, Address_Parts> Parts;
};

// Parts are handed back as trimmed texts, also when the address is refused.
const TValid_IP_Case Valid_IP_Cases[] = {
    {u"192.168.2.205", true, {u"192", u"168", u"2", u"205"}},
    {u"0.0.0.0", true, {u"0", u"0", u"0", u"0"}},
    {u"255.255.255.255", true, {u"255", u"255", u"255", u"255"}},
    {u"  10 . 1 .2.\t3\n", true, {u"10", u"1", u"2", u"3"}},
    {u"010.001.2.3", true, {u"010", u"001", u"2", u"3"}},  // decimal, leading zeros and all
    // Decimal digits, or hexadecimal after "0x": the updater reads the job's
    // address by the same rule, so the wizard never accepts an address that
    // the updater refuses, nor refuses one that it reads.
    {u"0x0A.0XfF.0x00.0x1", true, {u"0x0A", u"0XfF", u"0x00", u"0x1"}},
    {u"0xC0.0xA8.0x02.0xCD", true, {u"0xC0", u"0xA8", u"0x02", u"0xCD"}},
    {u"$C0.xA8.+2.205", false, {u"$C0", u"xA8", u"+2", u"205"}},
    {u"0x.1.1.1", false, {u"0x", u"1", u"1", u"1"}},
    // A host name is no address to split into the boxes; the check pings it.
    {u"qd.bench.plant.lan", false, {u"qd", u"bench", u"plant", u"lan"}},
    {u"0000000037.0.0.1", true, {u"0000000037", u"0", u"0", u"1"}},
    {u"0x100.1.1.1", false, {u"0x100", u"1", u"1", u"1"}},
    {u"256.1.1.1", false, {u"256", u"1", u"1", u"1"}},
    {u"1.1.1.-1", false, {u"1", u"1", u"1", u"-1"}},
    {u"99999999999.1.1.1", false, {u"99999999999", u"1", u"1", u"1"}},  // past 32 bits: unreadable
    {u"a.b.c.d", false, {u"a", u"b", u"c", u"d"}},
    {u"192.168.2.2O5", false, {u"192", u"168", u"2", u"2O5"}},
    {u"1 2.3.4.5", false, {u"1 2", u"3", u"4", u"5"}},
    {u"\u0661\u0669\u0662.168.2.205", false, {u"\u0661\u0669\u0662", u"168", u"2", u"205"}},  // Arabic-Indic
    {u"\uFF11.\uFF12.\uFF13.\uFF14", false, {u"\uFF11", u"\uFF12", u"\uFF13", u"\uFF14"}},  // full-width
    {u"1.2.3.4.5", false, {u"1", u"2", u"3", u"4.5"}},  // the fourth part keeps the rest
    {u"1.2.3.", false, {u"1", u"2", u"3", u""}},
    {u"1..2.3", false, {u"1", u"", u"2", u"3"}},
    {u" . . . ", false, {u"", u"", u"", u""}},
    {u"1.2.3", false, {u"1", u"2", u"", u""}},  // two dots: the split stops
    {u"1.2", false, {u"1", u"", u"", u""}},
    {u"192", false, {u"", u"", u"", u""}},
    {u"", false, {u"", u"", u"", u""}},
};

TEST(Valid_IP_Test, Splits_Trims_And_Checks_Every_Part) {
  for (const TValid_IP_Case &Case : Valid_IP_Cases) {
    const QString IP = QString::fromUtf16(Case.IP);
    SCOPED_TRACE(IP.toStdString());
    const TIP_Parts Result = Valid_IP(IP);
    EXPECT_EQ(Result.Valid, Case.Valid);
    for (int I = 0; I < Address_Parts; ++I)
      EXPECT_EQ(Result.Parts[I], QString::fromUtf16(Case.Parts[I])) << "part " << I + 1;
  }
}

}  // namespace
