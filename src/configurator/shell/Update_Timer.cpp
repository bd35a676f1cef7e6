#include "configurator/shell/Update_Timer.h"

#include "configurator/shell/Version_Check.h"

void Set_Update_Timer(QTimer &Timer, bool On) {
  if (!On)
    Timer.stop();
  else if (!Timer.isActive())
    Timer.start();
}

bool Timer_Update_Tick(QTimer &Timer, Version_Query &Query, const TMaker_Site &Site) {
  // Stopped while the query blocks the thread, so that no tick piles up.
  Timer.stop();
  const bool Newer = Check_Version(Query, Site);
  Timer.setInterval(Next_Update_Interval_Ms);
  Timer.start();
  return Newer;
}
