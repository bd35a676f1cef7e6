#pragma once
// Timer_Update, the main window's new-version timer: the first check a minute
// after start, then one every two hours, for as long as both the internet and
// the update options are on.

#include <QTimer>

struct TMaker_Site;
class Version_Query;

constexpr int First_Update_Interval_Ms = 60'000;
constexpr int Next_Update_Interval_Ms = 7'200'000;

// Switches the timer on or off. A timer that already runs keeps its wait, so
// the options window's OK and the main window after it do not push the next
// check back; one started again waits the interval in force: a minute if it
// never ticked, else two hours.
void Set_Update_Timer(QTimer &Timer, bool On);

// One tick (Timer_UpdateTimer): stops the timer, asks the server, then starts
// the timer again with the two-hour interval, whatever the answer. True when
// the server offers a newer version.
bool Timer_Update_Tick(QTimer &Timer, Version_Query &Query, const TMaker_Site &Site);
