/*
 * Fails the current operation when Out_Of_Reach lists writes its address form cannot carry,
 * leaving the explanation in Run.Refusal.
 */
#include "updater/engine/Address_Check.h"

#include "updater/engine/Engine_Context.h"
#include "updater/job/Address_Reach.h"

bool Refuse_Out_Of_Reach(TEngine_Context &E) {
  const TAddress_Form Form = Wide_Address_Form(E.Device.Boot_Form) ? TAddress_Form::Wide : TAddress_Form::Classic;
  const std::vector<TOut_Of_Reach> Writes =
      Out_Of_Reach(E.Operation(), Form, E.Transfer.DimFile, E.Device.Block_Size);
  if (Writes.empty())
    return false;
  QString List;
  for (const TJob_List_View &View : Job_List_Views(E.Job))
    if (&View.List == E.Run.Active_List)
      List = View.Name;
  // Index_Operation counts from 0, so index 0 is reported as 1; List stays empty when no view
  // matches.
  E.Run.Refusal = Out_Of_Reach_Text(List, E.Run.Index_Operation + 1, Writes);
  E.Fail_Operation(Bank_Code::Error);
  return true;
}
