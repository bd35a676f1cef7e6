#pragma once
// Every seam of the configurator's main window as a test double, on one
// virtual clock: widget tests build the whole program with these.

#include "support/Virtual_Clock.h"
#include "configurator/shell/UFenrikeFirmWare.h"

#include "support/Canned_Version_Query.h"
#include "support/Recording_Launcher.h"
#include "support/Recording_Prompt.h"
#include "support/Scripted_Echo.h"

struct Fenrik_Doubles {
  Virtual_Clock Time;
  Recording_Prompt Ask;
  Recording_Links Links;
  Scripted_Echo Echo{Time};
  Recording_Launcher Launcher{Time};
  Canned_Version_Query Query;

  TFenrik_Seams Seams() { return {Ask, Links, Echo, Launcher, Time, Query}; }
};
