#pragma once
// A window whose texts come from the string table: the main window's
// Change_Language calls Set_Lang of every window it holds.

class TLang_Window {
public:
  virtual ~TLang_Window() = default;
  virtual void Set_Lang() = 0;
};
