/*
 * Builds the fixed requests around the unlock word read from settings.
 */
#include "updater/job/Request_Array.h"

#include "updater/protocol/Unlock_Setting.h"

TFixed_Requests Set_Request_Array(const QString &Program_Path) {
  return Build_Fixed_Requests(Read_Unlock_Word(Uplinda_Settings_Path(Program_Path)));
}
