#include "updater/protocol/Fixed_Requests.h"

#include "updater/protocol/Boot_Messages.h"

namespace {
// The application's enter-boot request: command 2, two zero bytes.
constexpr char Enter_Boot[] = {0x02, 0x00, 0x00};
// The loader reads a zero byte after the 0x42 command.
constexpr char After_Identify_Tail = 0x00;

// The three loader controls carry neither address nor data; both header
// forms give the same text for address 0, so they are built before the
// loader is known.
QByteArray Control_Command(std::uint8_t Command) {
  return Build_Boot_Command(TBoot_Form{}, Control_Memory_Type, Command, {}, 0, 0);
}
}  // namespace

TFixed_Requests Build_Fixed_Requests(QByteArrayView Unlock_Word) {
  TFixed_Requests R;
  R.Req_Enter_Boot = QByteArray(Enter_Boot, sizeof(Enter_Boot));
  R.Req_Identify = Control_Command(Boot_Command::Identify);
  R.Req_After_Identify = Control_Command(Boot_Command::After_Identify);
  R.Req_After_Identify.append(After_Identify_Tail);
  R.Req_Run_Application = Control_Command(Boot_Command::Run_Application);
  R.Req_Read_Status = QByteArrayLiteral("READSTATUS");
  R.Req_Unlock = Unlock_Word.toByteArray();
  // Module group 2, module address 15 (every module): 2 * 16 + 15 = 047.
  R.Req_Expansion_Boot = QByteArrayLiteral("IOW.047.000.001.42");
  R.Req_Expansion_Run = QByteArrayLiteral("IOW.047.000.001.41");
  R.Req_IO_Disable = QByteArrayLiteral("IOD.");
  R.Req_IO_Enable = QByteArrayLiteral("IOE.");
  return R;
}
