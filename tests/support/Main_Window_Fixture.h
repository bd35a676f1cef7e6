#pragma once
// The whole configurator in a fresh program folder, on the doubles of every
// seam: the fixture of each test that drives Fenrik through its main window.

#include "configurator/shell/UFenrikeFirmWare.h"
#include "configurator/state/Program_State.h"

#include "support/Fenrik_Doubles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

class Main_Window_Fixture : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(Dir.isValid()); }

  // Writes a file below the program folder, making its folders.
  void Write(const QString &Relative, const QByteArray &Bytes) {
    const QString Path = Dir.filePath(Relative);
    QDir().mkpath(QFileInfo(Path).path());
    QFile F(Path);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly)) << Path.toStdString();
    F.write(Bytes);
  }

  void Make_Folder(const QString &Relative) { ASSERT_TRUE(QDir(Dir.path()).mkpath(Relative)); }
  // Both files of configuration Conf as their windows save them with no
  // values of their own: Update Device then has nothing to ask.
  void Save_Both_Files(const QString &Conf) {
    Write(QStringLiteral("PROJECTS/%1/ParGen.xml").arg(Conf), "<Par_Gen/>");
    Write(QStringLiteral("PROJECTS/%1/DMX_Default_Values.xml").arg(Conf), "<DMX_Default_Values/>");
  }
  void Store_Settings(const QByteArray &Xml) { Write(QStringLiteral("Fenrik.xml"), Xml); }

  QByteArray Settings_File() const {
    QFile F(Dir.filePath(QStringLiteral("Fenrik.xml")));
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
  }

  // Creates the main window (and with it every dialog) and shows it.
  TFFenrikeFirmWare &Start() {
    Window = std::make_unique<TFFenrikeFirmWare>(State, Dir.path(), Doubles.Seams());
    Window->show();
    return *Window;
  }

  QTemporaryDir Dir;
  TProgram_State State;
  Fenrik_Doubles Doubles;
  Recording_Prompt &Ask = Doubles.Ask;
  Recording_Links &Links = Doubles.Links;
  std::unique_ptr<TFFenrikeFirmWare> Window;
};
