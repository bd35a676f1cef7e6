// Job reading as `uplinda-cli --check` shows it, one folder per case:
// tests/data/jobs/CASE/Uplinda.xml is the job, check.txt what --check
// prints for it (stdout, then "--- stderr" and the error stream when there is
// one, then "--- exit N"). "@DIR@" stands for the folder the case runs in, in
// the job and in the output; images.txt, when there is one, names the image
// files to create there ("MASTER/QF-5120.sim 393216": a path and a size), so
// that no large image is kept in the tree.
//
// QL_UPDATE_GOLDEN=1 writes check.txt from what --check prints now; read
// every changed file before committing it.

#include "updater/app/Uplinda_Cli.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include <string>
#include <vector>

namespace {

const QString Jobs_Dir = QStringLiteral(QL_TEST_DATA_DIR "/jobs");
const QString Dir_Mark = QStringLiteral("@DIR@");

std::vector<std::string> Case_Names() {
  std::vector<std::string> Names;
  for (const QString &Name : QDir(Jobs_Dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
    if (QFileInfo::exists(Jobs_Dir + u'/' + Name + QStringLiteral("/Uplinda.xml")))
      Names.push_back(Name.toStdString());
  }
  return Names;
}

QByteArray Read(const QString &Path) {
  QFile F(Path);
  return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

bool Write(const QString &Path, const QByteArray &Bytes) {
  QDir().mkpath(QFileInfo(Path).path());
  QFile F(Path);
  return F.open(QIODevice::WriteOnly) && F.write(Bytes) == Bytes.size();
}

class Check_Golden : public ::testing::TestWithParam<std::string> {};

TEST_P(Check_Golden, Check_Prints_What_The_Case_Holds) {
  const QString Case = Jobs_Dir + u'/' + QString::fromStdString(GetParam());
  QTemporaryDir Run_Dir;
  ASSERT_TRUE(Run_Dir.isValid());
  const QString Here = Run_Dir.path();

  QByteArray Job = Read(Case + QStringLiteral("/Uplinda.xml"));
  Job.replace(Dir_Mark.toUtf8(), Here.toUtf8());
  ASSERT_TRUE(Write(Here + QStringLiteral("/Uplinda.xml"), Job));
  const QString Images = QString::fromUtf8(Read(Case + QStringLiteral("/images.txt")));
  for (const QString &Line : Images.split(u'\n', Qt::SkipEmptyParts)) {
    const QStringList Fields = Line.split(u' ', Qt::SkipEmptyParts);
    ASSERT_EQ(Fields.size(), 2) << Line.toStdString();
    ASSERT_TRUE(Write(Here + u'/' + Fields[0], QByteArray(Fields[1].toInt(), '\x5A'))) << Line.toStdString();
  }

  QString Out, Err;
  QTextStream O(&Out), E(&Err);
  const int Exit =
      Uplinda_Cli({QStringLiteral("--check"), Here + QStringLiteral("/Uplinda.xml")}, Here + u'/', O, E);
  O.flush();
  E.flush();
  QString Shown = Out;
  if (!Err.isEmpty())
    Shown += QStringLiteral("--- stderr\n") + Err;
  Shown += QStringLiteral("--- exit %1\n").arg(Exit);
#ifdef _WIN32
  // Windows shows its paths with backslashes; the cases keep the '/' form.
  Shown.replace(u'\\', u'/');
#endif
  Shown.replace(Here, Dir_Mark);

  const QString Expected_File = Case + QStringLiteral("/check.txt");
  if (qEnvironmentVariableIntValue("QL_UPDATE_GOLDEN") == 1) {
    ASSERT_TRUE(Write(Expected_File, Shown.toUtf8()));
  }
  EXPECT_EQ(Shown.toStdString(), QString::fromUtf8(Read(Expected_File)).toStdString());
}

INSTANTIATE_TEST_SUITE_P(Jobs, Check_Golden, ::testing::ValuesIn(Case_Names()),
                         [](const ::testing::TestParamInfo<std::string> &Info) { return Info.param; });

}  // namespace
