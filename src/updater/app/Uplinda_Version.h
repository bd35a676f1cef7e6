#pragma once
// The updater's version, as its window shows it ("Ver. 1.902") and as
// uplinda-cli's report names it.

inline constexpr char Uplinda_Version_Number[] = "1.902";
