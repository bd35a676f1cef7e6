/*
 * Places both labels at fixed positions and hands them back through the reference parameters; the
 * panel owns them as Qt children, and the description has no text yet.
 */
#include "configurator/configurations/UTitle_Panel.h"

#include "configurator/shell/Program_State.h"
#include "configurator/shell/UWindow_Style.h"

#include <QLabel>
#include <QWidget>

QWidget *Make_Title_Panel(QWidget *Parent, QLabel *&L_SW_Code, QLabel *&L_SW_Desc) {
  auto *Panel = new QWidget(Parent);
  L_SW_Code = new QLabel(Software_Code, Panel);
  L_SW_Code->move(16, 8);
  Make_Code_Label(L_SW_Code);
  L_SW_Code->adjustSize();
  L_SW_Desc = new QLabel(Panel);
  L_SW_Desc->move(16, 42);
  Make_Bold(L_SW_Desc);
  Make_Grey(L_SW_Desc);
  return Panel;
}
