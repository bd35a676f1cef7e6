/*
 * Builds, for each job kind, the map from a step number to the rule that runs it. Build enters the
 * common units' rules first and lays the kind's own rules over them, so an own rule wins where
 * both hold a number. Contradictions between the tables and the Replaces lists are collected as
 * text in Faults and do not stop the build. Job_Kind_Of derives the kind from the settings, and
 * Job_Step_Map hands out the finished map.
 */
#include "updater/engine/Job_Steps.h"

#include "updater/engine/Binary_Transfer.h"
#include "updater/engine/Doubt_Proof.h"
#include "updater/engine/Entry_Phase.h"
#include "updater/engine/Expansion_Paths.h"
#include "updater/engine/Family_Paths.h"
#include "updater/engine/IO_Link_Paths.h"
#include "updater/engine/Operation_Loop.h"
#include "updater/engine/Parameter_Change.h"
#include "updater/engine/Read_Back_Job.h"
#include "updater/engine/Text_Transfer.h"
#include "updater/job/Job_Model.h"

#include <algorithm>
#include <array>

namespace {

// A read-back job sends its own enter-boot requests, identifies without
// the protection read, looks its bank up in place of the protection check,
// has one operation and reads in its own way.
constexpr std::array<std::int32_t, 7> Read_Back_Replaces = {
    Step::Enter_Boot,     Step::Wait_Identify, Step::Protection_Check, Step::Next_Operation,
    Step::Task_Dispatch,  Step::Read_Block,    Step::Wait_Read_Block};
// A parameter change leaves the entry phase for its own steps, writes and
// reads the structure in its own way.
constexpr std::array<std::int32_t, 3> Parameter_Change_Replaces = {Step::Protection_Check, Step::Write_Block,
                                                                   Step::Read_Block};

TJob_Step_Map Build(TJob_Kind Kind) {
  TJob_Step_Map Map;
  for (const TStep_Unit &Unit : Common_Step_Units())
    for (const TStep_Rule &Rule : Unit.Steps) {
      // emplace keeps the rule already present, so of two common units holding a number the
      // earlier one in Common_Step_Units wins, and File_Of goes on naming it. The map stores the
      // rule's address, so the unit tables must outlive it.
      if (!Map.Rules.emplace(Rule.Number, &Rule).second) {
        Map.Faults << QStringLiteral("step %1 is in %2 and in %3").arg(Rule.Number).arg(Map.File_Of[Rule.Number], Unit.File);
        continue;
      }
      Map.File_Of[Rule.Number] = Unit.File;
    }
  const std::optional<TOwn_Steps> Own_Kind = Own_Steps(Kind);
  if (!Own_Kind)
    return Map;
  const TStep_Unit *Own = &Own_Kind->Unit;
  const std::span<const std::int32_t> Named = Own_Kind->Replaces;
  for (const TStep_Rule &Rule : Own->Steps) {
    const bool Replaces = Map.Rules.contains(Rule.Number);
    // A number no common unit holds is simply added; the name is needed just where a common rule
    // is displaced.
    const bool Is_Named = std::find(Named.begin(), Named.end(), Rule.Number) != Named.end();
    if (Replaces && !Is_Named)
      Map.Faults << QStringLiteral("%1 replaces step %2 of %3 without naming it")
                        .arg(Own->File)
                        .arg(Rule.Number)
                        .arg(Map.File_Of[Rule.Number]);
    // The own rule takes the step even when the replacement was unnamed and has been noted as a
    // fault.
    Map.Rules[Rule.Number] = &Rule;
    Map.File_Of[Rule.Number] = Own->File;
  }
  // The reverse check. The pointers can be compared because File_Of received Own->File itself
  // above; a number held by no unit yields null and is reported too.
  for (const std::int32_t Number : Named)
    if (Map.File_Of[Number] != Own->File)
      Map.Faults << QStringLiteral("%1 is named to replace step %2 but does not hold it").arg(Own->File).arg(Number);
  return Map;
}

}  // namespace

TJob_Kind Job_Kind_Of(const TJob_Settings &S) {
  // Tested first, so a parameter change wins when both settings are present.
  if (S.Change_Parameters_In_Struct_2k)
    return TJob_Kind::Parameter_Change;
  return S.Read_Back_Job ? TJob_Kind::Read_Back : TJob_Kind::Update;
}

std::span<const TStep_Unit> Common_Step_Units() {
  // Static because the returned span refers to this array and does not own it.
  static const std::array<TStep_Unit, 8> Units = {{
      {"engine/Entry_Phase.cpp", Entry_Phase_Steps()},
      {"engine/Operation_Loop.cpp", Operation_Loop_Steps()},
      {"engine/Text_Transfer.cpp", Text_Transfer_Steps()},
      {"engine/Family_Paths.cpp", Family_Path_Steps()},
      {"engine/Binary_Transfer.cpp", Binary_Transfer_Steps()},
      {"engine/Expansion_Paths.cpp", Expansion_Path_Steps()},
      {"engine/IO_Link_Paths.cpp", IO_Link_Path_Steps()},
      {"engine/Doubt_Proof.cpp", Doubt_Proof_Steps()},
  }};
  return Units;
}

std::optional<TOwn_Steps> Own_Steps(TJob_Kind Kind) {
  switch (Kind) {
  case TJob_Kind::Read_Back:
    return TOwn_Steps{{"engine/Read_Back_Job.cpp", Read_Back_Steps()}, Read_Back_Replaces};
  case TJob_Kind::Parameter_Change:
    return TOwn_Steps{{"engine/Parameter_Change.cpp", Parameter_Change_Steps()}, Parameter_Change_Replaces};
  case TJob_Kind::Update:
    break;
  }
  return std::nullopt;
}

const TJob_Step_Map &Job_Step_Map(TJob_Kind Kind) {
  // The order must match the enumerators of TJob_Kind, whose value is the index: Parameter_Change
  // is 2 and takes the third map. A new kind needs its map here as well.
  static const std::array<TJob_Step_Map, 3> Maps = {Build(TJob_Kind::Update), Build(TJob_Kind::Read_Back),
                                                    Build(TJob_Kind::Parameter_Change)};
  return Maps[static_cast<std::size_t>(Kind)];
}
