#pragma once
// Which steps each kind of job runs. Every job runs the common units'
// tables; a read-back and a parameter-change job add steps of their own and
// take some common steps from their own unit instead. Those are named here,
// so that a change to a common step shows which job kinds it reaches, and
// an own step that replaces a common one unnamed is a fault of the tables.

#include "updater/engine/Engine_Steps.h"

#include <QStringList>

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>

struct TJob_Settings;

enum class TJob_Kind { Update, Read_Back, Parameter_Change };

TJob_Kind Job_Kind_Of(const TJob_Settings &S);

// One unit's table, named by its file below src/updater/.
struct TStep_Unit {
  const char *File = nullptr;
  TStep_Table Steps;
};

// The units every job kind runs.
std::span<const TStep_Unit> Common_Step_Units();
// A job kind's own steps: their unit, and the common steps it replaces.
struct TOwn_Steps {
  TStep_Unit Unit;
  std::span<const std::int32_t> Replaces;
};
// None for a normal update.
std::optional<TOwn_Steps> Own_Steps(TJob_Kind Kind);

// The complete table of a job kind.
struct TJob_Step_Map {
  std::unordered_map<std::int32_t, const TStep_Rule *> Rules;
  std::unordered_map<std::int32_t, const char *> File_Of;
  // A number two common units hold, an own step that replaces a common
  // one without being named, a named one the own unit does not hold.
  QStringList Faults;
};

// Built once per kind and kept for the life of the program.
const TJob_Step_Map &Job_Step_Map(TJob_Kind Kind);
