#pragma once
// How far the address field of a loader's commands reaches, and the one
// rule that finds the writes of an operation beyond it. The classic header
// has six hexadecimal digits and the loader drops the top byte: an image at
// 0x1070000 would land at 0x070000, where the job never said, and the run
// would still end OK. The wide header of the STM32 and IMXRT loaders has
// eight digits, an expansion module's "IOW." text six; binary frames carry a
// 64-bit address and reach everywhere. So the engine refuses an operation
// before it writes anything of it once the loader is identified, and
// `uplinda-cli --check` warns by the same rule for the loader each list of
// the job is meant for.

#include "updater/job/Flash_Ranges.h"
#include "updater/job/Job_Model.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// The address field of the boot commands: classic (24 bits) for every loader
// but STM32 and IMXRT, wide (32 bits) for those.
enum class TAddress_Form { Classic, Wide };

inline constexpr int Classic_Address_Bits = 24;
inline constexpr int Wide_Address_Bits = 32;
inline constexpr int Expansion_Address_Bits = 24;

// One write that its address field cannot hold.
struct TOut_Of_Reach {
  QString Write;  // "image", "CSS record", "internal data record"
  TFlash_Range Range;  // the bytes it writes; empty for a record of no bytes
  int Bits = 0;  // what the field takes
  bool Expansion = false;  // the field is an expansion module's, not the loader's

  // "the image at 0x1070000..0x107FFFF lies beyond the 24-bit addresses (up
  // to 0xFFFFFF) that the loader takes, which would drop the top byte and
  // write it at 0x70000..0x7FFFF".
  QString Text() const;
  friend bool operator==(const TOut_Of_Reach &, const TOut_Of_Reach &) = default;
};

// Every write of Op beyond its field: the image of Image_Size bytes sent in
// blocks of Block_Size (the last one filled up, so the write reaches the end
// of that block), then the CSS and WID records when the operation writes
// them. An expansion operation's image and CSS record go in "IOW." texts, a
// binary-frame image (memory type 2 and up) anywhere; every other command
// is a boot command in Form.
std::vector<TOut_Of_Reach> Out_Of_Reach(const TOperation &Op, TAddress_Form Form, std::int64_t Image_Size,
                                        std::int64_t Block_Size);

// "operation 2 of the main list writes beyond the addresses its commands
// can hold: the image at ...; the CSS record at ...".
QString Out_Of_Reach_Text(const QString &List, int Number, const std::vector<TOut_Of_Reach> &Writes);

// For --check: one line per operation of the job with a write beyond the
// loader its list is meant for. The main list and the ESP32 section go to
// loaders of the classic form, the STM32 and IMXRT sections to the wide
// one. Image sizes come from the files (a missing one counts as empty), in
// blocks of the largest size; a read-back or parameter-change job writes no
// image of the job's and gives none.
QStringList Job_Out_Of_Reach(const TJob &Job);
