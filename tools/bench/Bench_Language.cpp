// Load_Language with a language file that sets all 2500 entries: the cost of
// a language change in the options window and of every start. Goal: < 5 ms.

#include "configurator/language/Language_File.h"
#include "configurator/language/String_Table.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace {

// Times the loading of a full language file in four encodings, and of the built-in strings for
// comparison. Language_Text makes one text, Encode turns it into the bytes of the chosen encoding,
// and BM_Load_Language writes them to a temporary file before its timed loop. The text is the same
// for each encoding, so differences in time come from the bytes and their decoding.
enum class Bench_Encoding { Utf8, Utf8_Bom, Utf16_LE, Windows_1252 };

// Italian-looking lines of the usual shape: zero-padded index, accented
// letters, a pilcrow now and then and a comment on some.
QString Language_Text() {
  QString Text = QStringLiteral("; Lingua italiana\r\n[Fenrik]\r\n");
  // Entry 7 becomes STR0007 = Testo della voce 7 and so on; entry 15, divisible by 3 and 5, gets
  // the pilcrow first and then the comment.
  for (int I = 0; I < String_Table_Size; ++I) {
    Text += QStringLiteral("STR%1 = Testo della voce %2, perch\u00E9 \u00E8 cos\u00EC")
                .arg(I, 4, 10, QLatin1Char('0'))
                .arg(I);
    if (I % 3 == 0)
      Text += QStringLiteral(" \u00B6");
    if (I % 5 == 0)
      Text += QStringLiteral(" /#/ nota per il traduttore");
    Text += QStringLiteral("\r\n");
  }
  return Text;
}

QByteArray Encode(const QString &Text, Bench_Encoding Encoding) {
  switch (Encoding) {
  case Bench_Encoding::Utf8:
    return Text.toUtf8();
  case Bench_Encoding::Utf8_Bom:
    return QByteArray("\xEF\xBB\xBF") + Text.toUtf8();
  case Bench_Encoding::Utf16_LE: {
    QByteArray Out("\xFF\xFE");
    for (QChar C : Text) {
      // Low byte first, as the mark FF FE announces: U+00E9 becomes E9 00.
      Out.append(static_cast<char>(C.unicode() & 0xFF));
      Out.append(static_cast<char>(C.unicode() >> 8));
    }
    return Out;
  }
  case Bench_Encoding::Windows_1252:
    return Text.toLatin1();  // only Latin-1 letters above: the same bytes
  }
  return {};
}

void BM_Load_Language(benchmark::State &State, Bench_Encoding Encoding) {
  QTemporaryDir Dir;
  if (!Dir.isValid()) {
    State.SkipWithError("no temporary folder");
    return;
  }
  const QByteArray Bytes = Encode(Language_Text(), Encoding);
  QFile File(Dir.filePath(QStringLiteral("Italiano.lng")));
  if (!File.open(QIODevice::WriteOnly) || File.write(Bytes) != Bytes.size()) {
    State.SkipWithError("cannot write the language file");
    return;
  }
  // Closing flushes the buffered bytes, so that the loads below find the whole file.
  File.close();

  QStringList Table;
  for (auto _ : State) {
    // Set anew on each pass, so that every load starts from the same name.
    QString Language_Name = QStringLiteral("Italiano");
    Load_Language(Table, Dir.path(), Language_Name);
    benchmark::DoNotOptimize(Table);
  }
  // Index 2499 is the last entry, and its T is that of Testo. The size and empty tests come first
  // because at() needs a valid index.
  if (Table.size() != String_Table_Size || Table.at(2499).isEmpty() || Table.at(2499).at(0) != u'T')
    State.SkipWithError("the file did not set the entries");
  // Counts bytes of the file, so UTF-16, with two bytes for each letter, can show a higher rate
  // for the same time.
  State.SetBytesProcessed(State.iterations() * Bytes.size());
}

void BM_Load_Default_Strings(benchmark::State &State) {
  QStringList Table;
  for (auto _ : State) {
    Load_Default_Strings(Table);
    benchmark::DoNotOptimize(Table);
  }
}

}  // namespace

BENCHMARK_CAPTURE(BM_Load_Language, utf8, Bench_Encoding::Utf8)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Load_Language, utf8_bom, Bench_Encoding::Utf8_Bom)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Load_Language, utf16_le, Bench_Encoding::Utf16_LE)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Load_Language, windows_1252, Bench_Encoding::Windows_1252)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Load_Default_Strings)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
