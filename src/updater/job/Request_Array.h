#pragma once
// The fixed requests of a run, built once before the engine starts.

#include "updater/protocol/Fixed_Requests.h"

#include <QString>

// With the unlock word of the settings file in Program_Path (the updater's
// folder), or the built-in word when that file has none.
TFixed_Requests Set_Request_Array(const QString &Program_Path);
