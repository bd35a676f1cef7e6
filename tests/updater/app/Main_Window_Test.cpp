/*
 * Drives the updater's main window through a whole run without a device or a real engine, and
 * checks what its lines, bar, timers, boxes and exit code show. The fixture builds the window on
 * job text, a virtual clock and a starter that hands out an engine which only records. That record
 * is the shared state: the window's calls land in it, and the tests set its refusals or send
 * status reports through the callback it keeps. Tests that need an engine call FormShow first and
 * then wait for the start timer; tests of plain display call Refresh_Status directly. QTimer
 * delays run in real time, while elapsed seconds and the pause on closing run on the virtual
 * clock.
 */
#include "updater/app/UMain.h"

#include "support/Virtual_Clock.h"
#include "updater/job/Job_Text_Builder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <thread>

namespace {

namespace J = Job_Text;

// Lime and Green are two distinct results: the status lines show "OK" in Lime, while "Write in
// Progress..." and the end line of a good run use the darker Green.
const QColor Black(0, 0, 0), Grey(128, 128, 128), Lime(0, 255, 0), Green(0, 128, 0), Blue(0, 0, 255),
    Red(255, 0, 0), Yellow(255, 255, 0);

QColor Colour_Of(const QLabel *L) { return L->palette().color(QPalette::WindowText); }

// QtTest's QTRY_ and QCOMPARE macros fail only inside a QtTest run; under
// GoogleTest they would return silently, so waits here are QTest::qWaitFor
// under an ASSERT.

// An engine that only records what the window asks of it.
struct TEngine_Record {
  // Counted in the starter before the engine exists, so a start that the engine then refuses
  // counts as well.
  int Starts = 0;
  int Stops = 0;
  // Set by the engine's destructor, which lets a test see when the window lets go of its engine.
  bool Destroyed = false;
  // Points at the job the window passed in, not at a copy, so it must not be followed once that
  // window is gone.
  TJob *Job = nullptr;
  TStatus_Report Initial;
  // The window's own callback; a test calls it in the engine's place, from the test's thread or
  // from another one.
  TStatus_Callback Report;
  QString Refusal;  // the engine does not start, and says why
  QString Unresolved;  // a name of the job does not resolve
};

// Keeps no state of its own: everything goes to the record, which therefore has to outlive the
// engine, as the destructor writes to it too.
class TRecording_Engine : public TEngine_Run {
public:
  explicit TRecording_Engine(TEngine_Record &R) : Record(R) {}
  ~TRecording_Engine() override { Record.Destroyed = true; }
  void Stop() override { ++Record.Stops; }
  QString Refusal() const override { return Record.Refusal; }
  QString Unresolved() const override { return Record.Unresolved; }

private:
  TEngine_Record &Record;
};

class Main_Window_Test : public ::testing::Test {
protected:
  // The path given to the reader only names the job in messages; the content comes from Xml. A
  // second call builds the new window before the assignment destroys the old one, so references
  // from an earlier call dangle afterwards, and an old engine sets Destroyed in the shared record
  // after the new window is built.
  TFmain &Open(const QString &Xml) {
    Window = std::make_unique<TFmain>(Read_Job_Bytes(Xml.toUtf8(), QStringLiteral("/jobs/Uplinda.xml")),
                                      Dir.path() + QLatin1Char('/'), Starter(), Time);
    return *Window;
  }

  // Stores what the window passes before it makes the engine, so the record is complete by the
  // time the window can ask for a refusal or an unresolved name.
  TEngine_Starter Starter() {
    return [this](TJob &Job, const TFixed_Requests &, const TStatus_Report &Initial, TStatus_Callback Report) {
      ++Engine.Starts;
      Engine.Job = &Job;
      Engine.Initial = Initial;
      Engine.Report = std::move(Report);
      return std::make_unique<TRecording_Engine>(Engine);
    };
  }

  // Checks text and colour together, because the same word can mean different things: "Error" is
  // grey for an unknown code or an unusable job and red for a failed bank.
  void Expect_Lines(const TFmain &W, const QString &Init, const QColor &Init_Colour, const QString &Firm,
                    const QColor &Firm_Colour, const QString &Proj, const QColor &Proj_Colour) {
    EXPECT_EQ(W.LInit->text(), Init);
    EXPECT_EQ(Colour_Of(W.LInit), Init_Colour);
    EXPECT_EQ(W.LFirm->text(), Firm);
    EXPECT_EQ(Colour_Of(W.LFirm), Firm_Colour);
    EXPECT_EQ(W.LProj->text(), Proj);
    EXPECT_EQ(Colour_Of(W.LProj), Proj_Colour);
  }

  QTemporaryDir Dir;
  Virtual_Clock Time;
  TEngine_Record Engine;
  // Declared last so that it is destroyed first: the window owns the recording engine, whose
  // destructor still writes to Engine, and it was given Time by the fixture.
  std::unique_ptr<TFmain> Window;
};

TEST_F(Main_Window_Test, Shows_The_Initial_Lines_Of_The_Job) {
  struct TCase {
    const char *What;
    QString Operations;
    QString Firm;
    QColor Firm_Colour;
    QString Proj;
    QColor Proj_Colour;
  };
  // A bank's line waits as soon as one operation of its type is in the job, however many there
  // are; a bank without operations is greyed out from the start. The INIT line waits even for a
  // job with no operations.
  const std::vector<TCase> Cases{
      {"firmware and project", J::Firmware_Operation() + J::Project_Operation(), "Waiting...", Black, "Waiting...",
       Black},
      {"project only", J::Project_Operation() + J::Project_Operation(), "Not Used", Grey, "Waiting...", Black},
      {"no operations", QString(), "Not Used", Grey, "Not Used", Grey},
  };
  for (const TCase &C : Cases) {
    SCOPED_TRACE(C.What);
    TFmain &W = Open(J::Job(C.Operations));
    W.FormShow();
    Expect_Lines(W, "Waiting...", Black, C.Firm, C.Firm_Colour, C.Proj, C.Proj_Colour);
    EXPECT_EQ(W.ProgressBar1->value(), 0);
    EXPECT_EQ(W.windowTitle(), "Brantel - QL-5120 Uplinda");
    EXPECT_EQ(W.size(), QSize(Fmain_Layout::Client_Width, Fmain_Layout::Client_Height));
    EXPECT_EQ(W.L_Ver->text(), "Ver. 1.902");
    EXPECT_EQ(W.Label2->text(), "FIRMWARE :");
    EXPECT_EQ(W.Job_Error_Box, nullptr);
  }
}

TEST_F(Main_Window_Test, Shows_Each_Status_Code_With_Its_Text_And_Colour) {
  TFmain &W = Open(J::Job({}));
  struct TCase {
    int Code;
    QString Text;
    QColor Colour;
  };
  // Codes past the table, here 6, -1 and 1000000, must fall back to a grey "Error" rather than
  // leave the previous text standing.
  const std::vector<TCase> Init{{0, "Waiting...", Black},
                                {1, "OK", Lime},
                                {2, "Device Not Found", Red},
                                {3, "PROTECTION", Red},
                                {4, "IO-Link Channel TimeOut", Red},
                                {5, "IO-Link Channel Error", Red},
                                {6, "Error", Grey},
                                {-1, "Error", Grey},
                                {1000000, "Error", Grey}};
  // The meanings both banks share. They are shifted by one against INIT: 0 is "Not Used" here but
  // "Waiting..." there, and "OK" is 2 instead of 1. 255 is the largest value the byte can hold.
  const std::vector<TCase> Shared{{0, "Not Used", Grey},         {1, "Waiting...", Black},
                                  {2, "OK", Lime},               {3, "Write in Progress...", Green},
                                  {4, "Read in Progress...", Blue}, {5, "Error", Red},
                                  {6, "Error After Read", Red},  {10, "Error", Grey},
                                  {255, "Error", Grey}};
  // From 7 on the banks part ways: 8 is "PROTECTION" for the firmware but "Erase Memory" for the
  // project, whose own "PROTECTION" is 9. One common table for both lines would show the wrong
  // text.
  const std::vector<TCase> Firm_Only{
      {7, "File Firmware not found", Red}, {8, "PROTECTION", Red}, {9, "Error", Grey}};
  const std::vector<TCase> Proj_Only{
      {7, "File Project not found", Red}, {8, "Erase Memory", Yellow}, {9, "PROTECTION", Red}};

  for (const TCase &C : Init) {
    SCOPED_TRACE("INIT " + std::to_string(C.Code));
    W.Refresh_Status({C.Code, 0, 0, 0});
    EXPECT_EQ(W.LInit->text(), C.Text);
    EXPECT_EQ(Colour_Of(W.LInit), C.Colour);
  }
  // Puts the code under test into one bank and 0 into the other; the report's fields are INIT,
  // firmware, project and progress, in that order.
  auto Check_Bank = [&](const std::vector<TCase> &Cases, bool Firmware) {
    for (const TCase &C : Cases) {
      SCOPED_TRACE((Firmware ? "FIRMWARE " : "PROJECT ") + std::to_string(C.Code));
      const auto Code = static_cast<std::uint8_t>(C.Code);
      W.Refresh_Status({0, Firmware ? Code : std::uint8_t{0}, Firmware ? std::uint8_t{0} : Code, 0});
      const QLabel *L = Firmware ? W.LFirm : W.LProj;
      EXPECT_EQ(L->text(), C.Text);
      EXPECT_EQ(Colour_Of(L), C.Colour);
      // The whole text is visible.
      EXPECT_GE(L->width(), L->fontMetrics().horizontalAdvance(C.Text));
      EXPECT_LE(L->geometry().right(), Fmain_Layout::Client_Width);
    }
  };
  Check_Bank(Shared, true);
  Check_Bank(Firm_Only, true);
  Check_Bank(Shared, false);
  Check_Bank(Proj_Only, false);
}

// QProgressBar ignores a value outside its range and keeps the old one. The -4 comes right after a
// full bar, so reading 0 there shows that the window limits the value itself before setting it.
TEST_F(Main_Window_Test, Progress_Beyond_The_Range_Shows_A_Full_Or_Empty_Bar) {
  TFmain &W = Open(J::Job({}));
  for (const auto &[Reported, Shown] : std::vector<std::pair<int, int>>{{42, 42}, {100, 100}, {103, 100}, {-4, 0}}) {
    W.Refresh_Status({1, 3, 0, Reported});
    EXPECT_EQ(W.ProgressBar1->value(), Shown) << Reported;
  }
}

TEST_F(Main_Window_Test, Starts_The_Engine_Once_100_ms_After_Showing) {
  TFmain &W = Open(J::Job(J::Firmware_Operation()));
  EXPECT_FALSE(W.TimerStartUpdate->isActive());
  W.FormShow();
  EXPECT_TRUE(W.TimerStartUpdate->isActive());
  EXPECT_EQ(W.TimerStartUpdate->interval(), 100);
  EXPECT_EQ(Engine.Starts, 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Engine.Starts == 1; }));
  EXPECT_FALSE(W.TimerStartUpdate->isActive());
  // The engine works on the window's own job object, so both see the same operations.
  EXPECT_EQ(Engine.Job, W.Job());
  // The job has a firmware operation only, hence a waiting firmware line and an unused project
  // line in the report the engine starts from.
  EXPECT_EQ(Engine.Initial, (TStatus_Report{Init_Code::Waiting, Bank_Code::Waiting, Bank_Code::Not_Used, 0}));
  EXPECT_NE(W.Engine(), nullptr);
  // Waits out two more delays in real time: a timer that repeated would start a second engine in
  // that span.
  QTest::qWait(2 * Start_Update_Delay_Ms);
  EXPECT_EQ(Engine.Starts, 1);
}

TEST_F(Main_Window_Test, Reports_From_Another_Thread_Are_Shown_In_Order_The_Last_One_Last) {
  TFmain &W = Open(J::Job(J::Firmware_Operation()));
  W.FormShow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Engine.Starts == 1; }));
  // Connected only after the start, so the changes made while the bar was set up for the search
  // are not counted.
  QSignalSpy Progress(W.ProgressBar1, &QProgressBar::valueChanged);
  std::thread Engine_Thread([Report = Engine.Report] {
    for (int P = 1; P <= 100; ++P)
      Report({Init_Code::OK, Bank_Code::Write_In_Progress, Bank_Code::Not_Used, P});
    Report({Init_Code::OK, Bank_Code::OK, Bank_Code::Not_Used, 100});
  });
  // The test's thread is blocked in join and runs no event loop, so all 101 reports are made
  // before the window can handle the first one.
  Engine_Thread.join();
  // Nothing touches the window before its own thread handles the reports.
  EXPECT_EQ(W.ProgressBar1->value(), 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return W.Shown_Status().Status_Firmware == Bank_Code::OK; }));
  // There are 101 reports but only 100 changes: the last report repeats the value 100, and
  // valueChanged is not emitted for an equal value. A dropped or merged report would make the
  // count smaller.
  ASSERT_EQ(Progress.size(), 100);
  for (int P = 1; P <= 100; ++P)
    EXPECT_EQ(Progress[P - 1].at(0).toInt(), P);
  EXPECT_EQ(W.LFirm->text(), "OK");
  EXPECT_EQ(W.LInit->text(), "OK");
}

// While the loader is looked for, the bar moves and the line below it counts
// the seconds; once the device answers the bar shows the progress again.
TEST_F(Main_Window_Test, While_The_Device_Is_Looked_For_The_Window_Shows_It_Goes_On) {
  TFmain &W = Open(J::Job(J::Firmware_Operation()));
  W.FormShow();
  EXPECT_TRUE(W.L_Run->text().isEmpty()) << "nothing is looked for before the engine starts";
  ASSERT_TRUE(QTest::qWaitFor([&] { return Engine.Starts == 1; }));
  EXPECT_EQ(W.L_Run->text(), "Looking for the device's boot loader... 0 s");
  // A QProgressBar whose minimum and maximum are both 0 shows a busy indicator instead of a
  // percentage.
  EXPECT_EQ(W.ProgressBar1->maximum(), 0) << "a bar that moves by itself";
  EXPECT_TRUE(W.TimerSearch->isActive());
  // The seconds come from the virtual clock, 12,400 ms giving a whole "12 s", but the text is
  // renewed by a timer in real time, so the test still has to wait for it.
  Time.Now += 12'400;
  ASSERT_TRUE(QTest::qWaitFor([&] { return W.L_Run->text().endsWith("12 s"); }, 2000));
  EXPECT_LE(W.L_Run->geometry().right(), Fmain_Layout::Client_Width);
  EXPECT_LE(W.L_Run->geometry().bottom(), Fmain_Layout::Client_Height);

  // The first report with INIT at OK ends the search: the timer stops, the line empties and the
  // bar gets its range of 100 back, so that 7 reads as 7 percent.
  Engine.Report({Init_Code::OK, Bank_Code::Write_In_Progress, Bank_Code::Not_Used, 7});
  ASSERT_TRUE(QTest::qWaitFor([&] { return W.Shown_Status().Status_Init == Init_Code::OK; }));
  EXPECT_FALSE(W.TimerSearch->isActive());
  EXPECT_EQ(W.ProgressBar1->maximum(), 100);
  EXPECT_EQ(W.ProgressBar1->value(), 7);
  EXPECT_TRUE(W.L_Run->text().isEmpty());
}

// The end of a run is plain: a line below the bar says that it has ended,
// in green when every operation ended OK, in red with the likely cause as its
// tooltip when not.
TEST_F(Main_Window_Test, The_End_Of_A_Run_Is_Plain_To_See) {
  struct TCase {
    const char *What;
    TStatus_Report Last;
    QString Text;
    QColor Colour;
    bool Advice;
  };
  // A run has ended when INIT failed, even with both banks still waiting, or when one bank failed.
  // With the firmware OK and the project still being written it has not, so the line must show no
  // end text.
  const TCase Cases[] = {
      {"both written", {Init_Code::OK, Bank_Code::OK, Bank_Code::OK, 100}, Finished_OK_Text, Green, false},
      {"not found", {Init_Code::Device_Not_Found, Bank_Code::Waiting, Bank_Code::Waiting, 0}, Finished_Error_Text, Red,
       true},
      {"firmware failed", {Init_Code::OK, Bank_Code::Error, Bank_Code::Waiting, 37}, Finished_Error_Text, Red, true},
      {"still writing", {Init_Code::OK, Bank_Code::OK, Bank_Code::Write_In_Progress, 12}, QString(), Black, false},
  };
  for (const TCase &C : Cases) {
    SCOPED_TRACE(C.What);
    // Without the reset, Starts would still be 1 from the case before and the wait below would
    // pass before this window's timer had fired.
    Engine = {};
    TFmain &W = Open(J::Job(J::Firmware_Operation() + J::Project_Operation()));
    W.FormShow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Engine.Starts == 1; }));
    W.Refresh_Status(C.Last);
    EXPECT_EQ(W.L_Run->text(), C.Text);
    // A run still going on has no end line, so its colour, hint and width are not checked.
    if (C.Text.isEmpty())
      continue;
    EXPECT_EQ(Colour_Of(W.L_Run), C.Colour);
    EXPECT_EQ(!W.L_Run->toolTip().isEmpty(), C.Advice) << W.L_Run->toolTip().toStdString();
    EXPECT_FALSE(W.TimerSearch->isActive());
    EXPECT_GE(W.L_Run->width(), W.L_Run->fontMetrics().horizontalAdvance(C.Text));
    EXPECT_LE(W.L_Run->geometry().right(), Fmain_Layout::Client_Width);
  }
}

// "File Firmware not found" names the file, under the line and as tooltip.
TEST_F(Main_Window_Test, A_Missing_Image_Is_Named_Under_Its_Line) {
  const QString Here = Dir.filePath(QStringLiteral("bank.bin"));
  QFile Bank(Here);
  ASSERT_TRUE(Bank.open(QIODevice::WriteOnly));
  Bank.write("bank");
  Bank.close();
  const QString Gone = Dir.filePath(QStringLiteral("MASTER/QF-5120.sim"));
  // Only the firmware's file is absent; the project's was written above, so the test can tell the
  // missing image from the present one.
  TFmain &W = Open(J::Job(J::Operation(Gone, QStringLiteral("0x8000"), "1") +
                          J::Operation(Here, QStringLiteral("0x68000"), "2")));
  ASSERT_NE(W.Job(), nullptr);
  EXPECT_EQ(Missing_Image(*W.Job(), Bank_Kind::Firmware), Gone);
  EXPECT_TRUE(Missing_Image(*W.Job(), Bank_Kind::Project).isEmpty());
  // The report carries a code and no path; the window has to find the file's name from its job.
  W.Refresh_Status({Init_Code::OK, Bank_Code::File_Not_Found, Bank_Code::Waiting, 0});
  EXPECT_EQ(W.LFirm->text(), "File Firmware not found");
  // The window itself was never shown, so isVisible would be false for all its labels; isVisibleTo
  // tells whether the label would appear together with the window.
  EXPECT_TRUE(W.L_Firm_File->isVisibleTo(&W));
  EXPECT_EQ(W.L_Firm_File->toolTip(), QDir::toNativeSeparators(Gone));
  EXPECT_EQ(W.LFirm->toolTip(), QDir::toNativeSeparators(Gone));
  EXPECT_TRUE(W.L_Firm_File->text().startsWith("File: "));
  EXPECT_LE(W.L_Firm_File->geometry().right(), Fmain_Layout::Client_Width);
  EXPECT_LT(W.L_Firm_File->geometry().bottom(), W.LProj->geometry().top()) << "between the lines";
  EXPECT_FALSE(W.L_Proj_File->isVisibleTo(&W));
  // The next report without the code must take the file name and the tooltip away again, or the
  // line would keep naming a file it no longer complains about.
  W.Refresh_Status({Init_Code::OK, Bank_Code::Waiting, Bank_Code::Waiting, 0});
  EXPECT_FALSE(W.L_Firm_File->isVisibleTo(&W));
  EXPECT_TRUE(W.LFirm->toolTip().isEmpty());
}

TEST_F(Main_Window_Test, Closing_Stops_The_Engine_And_Handles_Messages_For_1200_ms) {
  TFmain &W = Open(J::Job(J::Project_Operation()));
  W.FormShow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Engine.Starts == 1; }));
  // The engine's last report, still on its way when the user closes.
  Engine.Report({Init_Code::OK, Bank_Code::Not_Used, Bank_Code::OK, 100});
  // The report is only queued so far, even though it came from the window's own thread; it needs
  // an event loop to be shown.
  EXPECT_EQ(W.LProj->text(), "Waiting...");
  // Returns at once in real time, as the pauses only move the virtual clock; 1200 ms is their sum
  // over Close_Pause_Count steps.
  W.close();
  EXPECT_EQ(Engine.Stops, 1);
  EXPECT_EQ(Time.Pauses, Close_Pause_Count);
  EXPECT_EQ(Time.Now, 1200);
  EXPECT_EQ(W.LProj->text(), "OK");  // handled during the pause
  EXPECT_FALSE(W.isVisible());
  // Closing stops the engine but keeps it; it is destroyed together with the window.
  EXPECT_FALSE(Engine.Destroyed);
  Window.reset();
  EXPECT_TRUE(Engine.Destroyed);
}

TEST_F(Main_Window_Test, Closing_Before_The_Timer_Fires_Starts_No_Engine) {
  TFmain &W = Open(J::Job(J::Project_Operation()));
  W.FormShow();
  W.close();
  EXPECT_EQ(Time.Now, 1200);  // the pause applies without an engine too
  // Long enough for the start timer to have fired had closing left it running.
  QTest::qWait(2 * Start_Update_Delay_Ms);
  EXPECT_EQ(Engine.Starts, 0);
  EXPECT_EQ(Engine.Stops, 0);
}

TEST_F(Main_Window_Test, An_Unreadable_Job_Shows_Error_And_Its_Reason_And_Starts_Nothing) {
  // The last argument names the element left out of the second operation. One bad operation makes
  // the whole job unusable: there is no job object, and the firmware line reads "Not Used"
  // although the first operation is sound.
  TFmain &W = Open(J::Job(J::Firmware_Operation() + J::Operation("x", "0", "1", {"Ope_Bank_Type"})));
  EXPECT_EQ(W.Job(), nullptr);
  W.FormShow();
  Expect_Lines(W, "Error", Grey, "Not Used", Grey, "Not Used", Grey);
  EXPECT_EQ(W.windowTitle(), "Brantel - Uplinda");
  // The box is there as soon as FormShow returns, with no wait, because the job failed when it was
  // read and not when the engine was to start.
  ASSERT_NE(W.Job_Error_Box, nullptr);
  EXPECT_TRUE(W.Job_Error_Box->isVisible());
  const QString Text = W.Job_Error_Box->text();
  EXPECT_TRUE(Text.contains(QDir::toNativeSeparators("/jobs/Uplinda.xml"))) << Text.toStdString();
  EXPECT_TRUE(Text.contains("operation 2")) << Text.toStdString();
  EXPECT_TRUE(Text.contains("missing mandatory element Ope_Bank_Type")) << Text.toStdString();
  EXPECT_FALSE(W.TimerStartUpdate->isActive());
  QTest::qWait(2 * Start_Update_Delay_Ms);
  EXPECT_EQ(Engine.Starts, 0);
  // Closing the box leaves the window open with its lines.
  QTest::keyClick(W.Job_Error_Box, Qt::Key_Enter);
  EXPECT_FALSE(W.Job_Error_Box->isVisible());
  EXPECT_TRUE(W.isVisible());
  EXPECT_EQ(W.LInit->text(), "Error");
}

TEST_F(Main_Window_Test, Images_That_Overlap_Refuse_The_Start_With_Error_And_A_Box) {
  QFile Firmware(Dir.filePath(QStringLiteral("QF-5120.sim")));
  ASSERT_TRUE(Firmware.open(QIODevice::WriteOnly));
  // 393,216 is 0x60000, so an image from 0x8000 fills the flash up to 0x67FFF. The extra 0x100
  // bytes run on to 0x680FF, into the second image, which begins at 0x68000.
  Firmware.write(QByteArray(393'216 + 0x100, '\x5A'));  // reaches the bank at 0x68000
  Firmware.close();
  TFmain &W = Open(J::Job(J::Operation(Firmware.fileName(), "0x8000", "1") +
                          J::Operation(Firmware.fileName(), "0x68000", "2")));
  W.FormShow();
  // The overlap is found only when the start timer fires, so the box has to be waited for; the
  // check comes before the starter is called, and Starts stays 0.
  ASSERT_TRUE(QTest::qWaitFor([&] { return W.Job_Error_Box != nullptr; }));
  EXPECT_EQ(Engine.Starts, 0);
  EXPECT_TRUE(W.Job_Error_Box->isVisible());
  const QString Text = W.Job_Error_Box->text();
  EXPECT_TRUE(Text.contains("main list: the images of operations 1 and 2 overlap in flash at 0x68000..0x680FF"))
      << Text.toStdString();
  // The job itself was read, so unlike with an unreadable one the bank lines keep "Waiting...".
  Expect_Lines(W, "Error", Grey, "Waiting...", Black, "Waiting...", Black);
  QTest::qWait(2 * Start_Update_Delay_Ms);
  EXPECT_EQ(Engine.Starts, 0);
}

// Fenrik's firmware of more than 448 KiB runs across the protection
// address 0x78000 and its own CSS record at 0x78100: written as the job
// says, so the window starts the engine and shows no box.
TEST_F(Main_Window_Test, A_Firmware_Across_The_Protection_Address_Starts) {
  QFile Firmware(Dir.filePath(QStringLiteral("QF-5120.sim")));
  ASSERT_TRUE(Firmware.open(QIODevice::WriteOnly));
  // 448 KiB is 0x70000, so from 0x8000 the image reaches 0x78000, and the extra 0x200 bytes take
  // it to 0x781FF, past both addresses.
  Firmware.write(QByteArray(448 * 1024 + 0x200, '\x5A'));
  Firmware.close();
  TFmain &W = Open(J::Job(J::Operation(Firmware.fileName(), "0x8000", "1", {},
                                       {{"Ope_Write_CSS", "1"}, {"Ope_Address_CSS", "0x78100"}})));
  W.FormShow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Engine.Starts == 1; }));
  EXPECT_EQ(W.Job_Error_Box, nullptr);
  EXPECT_EQ(W.LInit->text(), "Waiting...");
}

// Another updater drives the device: this run starts nothing, the window
// says why, and the program's exit code is uplinda-cli's "could not start".
TEST_F(Main_Window_Test, A_Device_Another_Updater_Drives_Refuses_The_Start_With_Error_And_A_Box) {
  Engine.Refusal = QStringLiteral("another updater on this PC is updating the device 127.0.0.2 (...)");
  TFmain &W = Open(J::Job(J::Firmware_Operation()));
  EXPECT_EQ(W.Exit_Code(), 0);
  W.FormShow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return W.Job_Error_Box != nullptr; }));
  // The starter did run: the window asks the new engine for its refusal, drops it at once and so
  // has none left to stop when it closes.
  EXPECT_EQ(Engine.Starts, 1);
  EXPECT_TRUE(Engine.Destroyed);
  EXPECT_EQ(W.Engine(), nullptr);
  EXPECT_EQ(W.Job_Error_Box->text(), Engine.Refusal);
  Expect_Lines(W, "Error", Grey, "Waiting...", Black, "Not Used", Grey);
  EXPECT_EQ(W.Exit_Code(), 12);
  W.close();
  EXPECT_EQ(Engine.Stops, 0);
}

// A name of the job that does not resolve (or port 2007 held by another
// updater): the engine's run reports "Device Not Found" at once, and the box
// and the end line's hint say why.
TEST_F(Main_Window_Test, A_Name_That_Does_Not_Resolve_Is_Named_In_A_Box_Beside_Device_Not_Found) {
  // Unlike a refusal, this leaves the engine in place: the box gives the reason, and the status
  // still comes through the engine's own report.
  Engine.Unresolved = QStringLiteral("element IP_Address_Dev: the name qd-gone does not resolve to an IPv4 address "
                                     "(Name or service not known)");
  TFmain &W = Open(J::Job(J::Firmware_Operation(), {}, {{"IP_Address_Dev", "qd-gone"}}));
  W.FormShow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return W.Job_Error_Box != nullptr; }));
  EXPECT_EQ(W.Job_Error_Box->text(), Engine.Unresolved);
  EXPECT_NE(W.Engine(), nullptr);  // it runs, to report its end
  // Only INIT changes against the first report, so the bank lines must stay as they were.
  TStatus_Report Not_Found = Engine.Initial;
  Not_Found.Status_Init = Init_Code::Device_Not_Found;
  Engine.Report(Not_Found);
  ASSERT_TRUE(QTest::qWaitFor([&] { return W.LInit->text() == QStringLiteral("Device Not Found"); }));
  Expect_Lines(W, "Device Not Found", Red, "Waiting...", Black, "Not Used", Grey);
  EXPECT_EQ(W.L_Run->toolTip(), Engine.Unresolved) << "not the hint of a device that did not answer";
  // The exit code stays 0 here, in contrast to the 12 of a refused start, because the engine did
  // run.
  EXPECT_EQ(W.Exit_Code(), 0);
}

TEST_F(Main_Window_Test, A_File_That_Is_No_XML_Is_Reported_With_Line_And_Column) {
  // The inner element is never closed, so the parser stops at the mismatched end tag. The test
  // fixes the line but not the column number.
  TFmain &W = Open(QStringLiteral("<Uplinda><IP_Address_Dev>1</Uplinda>"));
  W.FormShow();
  ASSERT_NE(W.Job_Error_Box, nullptr);
  EXPECT_TRUE(W.Job_Error_Box->text().contains("not well-formed XML, line 1, column "))
      << W.Job_Error_Box->text().toStdString();
}

}  // namespace
