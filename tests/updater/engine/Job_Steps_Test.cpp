// The step map of each job kind against the tables of the code and
// against the map docs/ARCHITECTURE.md draws of them.

#include "updater/engine/Job_Steps.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include <set>

namespace {

using TNumbers = std::set<std::int32_t>;

// The set drops repeats, so a number listed twice in one table counts once here.
TNumbers Numbers_Of(TStep_Table Table) {
  TNumbers Out;
  for (const TStep_Rule &Rule : Table)
    Out.insert(Rule.Number);
  return Out;
}

// "0, 2, 8–13 (what they do)" as the numbers it names.
TNumbers Parse_Numbers(QString Text) {
  // The note goes first because a comma inside it would split into false parts, and "8–13 (what
  // they do)" would not parse as a range end.
  Text = Text.section(QLatin1Char('('), 0, 0);
  TNumbers Out;
  for (const QString &Part : Text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    // 0x2013 is the en dash. "8–13" gives the ends 8 and 13; "2" gives one piece that is both
    // front and back, so the loop below adds just 2. A range typed with a plain hyphen fails toInt
    // and is skipped.
    const QStringList Ends = Part.trimmed().split(QChar(0x2013));
    bool Ok_First = false;
    bool Ok_Last = false;
    const int First = Ends.front().toInt(&Ok_First);
    const int Last = Ends.back().toInt(&Ok_Last);
    if (!Ok_First || !Ok_Last)
      continue;
    for (int N = First; N <= Last; ++N)
      Out.insert(N);
  }
  return Out;
}

// The rows of the table that follows Heading in the architecture map, as
// their first cell and their second.
std::vector<std::pair<QString, QString>> Table_After(const QString &Heading) {
  QFile File(QStringLiteral(QL_DOCS_DIR "/ARCHITECTURE.md"));
  // EXPECT rather than ASSERT, since a fatal assertion needs a function that returns void.
  EXPECT_TRUE(File.open(QIODevice::ReadOnly)) << File.fileName().toStdString();
  const QString Text = QString::fromUtf8(File.readAll());
  const qsizetype At = Text.indexOf(Heading);
  EXPECT_GE(At, 0) << Heading.toStdString();
  std::vector<std::pair<QString, QString>> Rows;
  bool In_Table = false;
  // mid(1) drops the line Heading stands on. When Heading is itself the table's top row, that row
  // is therefore not among the results.
  for (const QString &Line : Text.mid(At).split(QLatin1Char('\n')).mid(1)) {
    if (!Line.startsWith(QLatin1Char('|'))) {
      if (In_Table)
        break;
      continue;
    }
    In_Table = true;
    const QStringList Cells = Line.split(QLatin1Char('|'));
    // "| a | b |" splits into four pieces, the outer two empty, so two columns are the least
    // accepted. The ruler row is recognised by dashes directly after the bar.
    if (Cells.size() < 4 || Cells[1].startsWith(QLatin1String("---")))
      continue;
    Rows.emplace_back(Cells[1].trimmed(), Cells[2].trimmed().remove(QLatin1Char('`')));
  }
  return Rows;
}

const std::vector<std::pair<TJob_Kind, const char *>> Kinds = {
    {TJob_Kind::Update, "update"}, {TJob_Kind::Read_Back, "read-back"}, {TJob_Kind::Parameter_Change, "parameter change"}};

}  // namespace

TEST(Job_Steps, Every_Kind_Has_A_Table_Without_Faults_And_Its_Own_Steps_Win) {
  for (const auto &[Kind, Name] : Kinds) {
    const TJob_Step_Map &Map = Job_Step_Map(Kind);
    EXPECT_TRUE(Map.Faults.isEmpty()) << Name << ": " << Map.Faults.join(QStringLiteral("; ")).toStdString();
    const std::optional<TOwn_Steps> Own_Kind = Own_Steps(Kind);
    // Points into Own_Kind, which has to outlive it.
    const TStep_Unit *Own = Own_Kind ? &Own_Kind->Unit : nullptr;
    TNumbers All;
    for (const TStep_Unit &Unit : Common_Step_Units())
      for (const std::int32_t N : Numbers_Of(Unit.Steps)) {
        All.insert(N);
        const bool Replaced = Own && Numbers_Of(Own->Steps).contains(N);
        EXPECT_STREQ(Map.File_Of.at(N), Replaced ? Own->File : Unit.File) << Name << ", step " << N;
      }
    if (Own)
      for (const TStep_Rule &Rule : Own->Steps) {
        All.insert(Rule.Number);
        // Compares addresses: the map must refer to the very rule in the kind's own table, and an
        // equal copy would fail.
        EXPECT_EQ(Map.Rules.at(Rule.Number), &Rule) << Name << ", step " << Rule.Number;
      }
    // The lookups above prove that no expected step is absent; equal sizes then prove that the map
    // holds no extra one.
    EXPECT_EQ(Map.Rules.size(), All.size()) << Name;
  }
}

TEST(Job_Steps, The_Architecture_Map_Names_The_Steps_Of_Every_File) {
  std::vector<TStep_Unit> Units(Common_Step_Units().begin(), Common_Step_Units().end());
  for (const auto &[Kind, Name] : Kinds)
    if (const std::optional<TOwn_Steps> Own = Own_Steps(Kind))
      Units.push_back(Own->Unit);
  const auto Rows = Table_After(QStringLiteral("## Steps and the files that hold them"));
  // The heading row survives Table_After here because the section title, not the row, was searched
  // for.
  EXPECT_EQ(Rows.size(), Units.size() + 1);  // and the heading row
  for (const TStep_Unit &Unit : Units) {
    const auto Row = std::find_if(Rows.begin(), Rows.end(), [&](const auto &R) { return R.second == QLatin1String(Unit.File); });
    ASSERT_NE(Row, Rows.end()) << Unit.File;
    EXPECT_EQ(Parse_Numbers(Row->first), Numbers_Of(Unit.Steps)) << Unit.File;
  }
}

TEST(Job_Steps, The_Architecture_Map_Names_What_Each_Kind_Replaces) {
  const auto Rows = Table_After(QStringLiteral("| job kind |"));
  for (const auto &[Kind, Name] : Kinds) {
    const auto Row = std::find_if(Rows.begin(), Rows.end(), [&](const auto &R) { return R.first == QLatin1String(Name); });
    ASSERT_NE(Row, Rows.end()) << Name;
    const std::optional<TOwn_Steps> Own = Own_Steps(Kind);
    // A kind without own steps still needs its row, with a second cell that yields no numbers.
    const std::span<const std::int32_t> Named = Own ? Own->Replaces : std::span<const std::int32_t>();
    EXPECT_EQ(Parse_Numbers(Row->second), TNumbers(Named.begin(), Named.end())) << Name;
  }
}
