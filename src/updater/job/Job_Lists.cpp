/*
 * Both functions assign the parsed list over the output argument, so earlier contents are lost,
 * and return its length.
 */
#include "updater/job/Job_Lists.h"

#include "common/job_file/Job_Values.h"

int Convert_Protection(QStringList &prot_list, const QString &s_prot) {
  prot_list = Int_List_Items(s_prot);
  return static_cast<int>(prot_list.size());
}

int WID_Convert_in_Bytes(std::vector<std::uint8_t> &app_arr, const QString &s) {
  app_arr = Byte_List_Value(s);
  return static_cast<int>(app_arr.size());
}
