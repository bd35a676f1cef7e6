#pragma once
// The text-block data paths of an operation: the image written block by
// block, read back into a file and compared, and the CSS and WID records
// that follow it. Blocks travel as boot commands with hexadecimal data and
// a check byte; every block waits for its acknowledgement before the next.

#include "updater/engine/Engine_Steps.h"

#include <QString>

class TEngine_Context;

// The read-back file beside the image, and the name a mismatching one is
// kept under.
inline constexpr char Read_Back_File_Name[] = "BankReadBack.brb";
inline constexpr char Kept_Read_Back_Separator[] = "_";

// Steps 14, 15, 130, 16, 17, 18, 19, 25, 26.
TStep_Table Text_Transfer_Steps();

// The requests of steps 14 and 16: the current block written as text, and
// a block read, to the operation's target. The parameter-change run and the
// read-back job send theirs the same way.
void Send_Text_Block(TEngine_Context &E);
void Send_Block_Read(TEngine_Context &E);

// Tasks 5 to 9. Each returns true when it started a step or ended the run;
// Compare_Read_Back returns true when the contents are equal (the next
// task follows) and false when it ended the run or reads the image again
// (the compare is then asked again).
bool Start_Write(TEngine_Context &E);
bool Start_Read_Back(TEngine_Context &E);
bool Compare_Read_Back(TEngine_Context &E);
bool Start_CSS(TEngine_Context &E);
bool Start_WID(TEngine_Context &E);

// Where the read-back of Image_File goes, and where it is kept when it
// does not match.
// Tag: the job's Read_Back_Tag; empty gives the plain names.
QString Read_Back_Path_For(const QString &Image_File, const QString &Tag = {});
QString Kept_Read_Back_Path_For(const QString &Image_File, const QString &Tag = {});
