#pragma once
// Where the images of a job go in flash, and the rule that finds images that
// would overwrite each other. The engine writes, reads back and verifies one
// operation after the other: a later image that reaches into an earlier one
// corrupts a firmware that was already found good, and the run would still
// end OK. So a run refuses to start by this rule before the entry phase
// sends anything, and `uplinda-cli --check` warns by it.
//
// An image written over a protection address, or a record that lands inside
// an image, is odd but no fault: the loaders take writes there (0x0B from
// 0x78000 on an MK64 is exactly such a write, and an STM32 firmware begins at
// its protection address). Those are written as the job says; --check, the
// start of a run and its trace only name them.

#include "updater/job/Job_Model.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

// The last block of an image is filled up with 0x00 to the block size, which
// is known only once the loader is identified: 256 or 512 bytes (128 for an
// expansion module). An image therefore writes up to the next multiple of
// the largest from its start.
inline constexpr std::int64_t Largest_Write_Block = 512;

// Bytes Start up to End (one past the last byte).
struct TFlash_Range {
  std::int64_t Start = 0;
  std::int64_t End = 0;

  bool Empty() const { return End <= Start; }
  bool Holds(std::int64_t Address) const { return Start <= Address && Address < End; }
  TFlash_Range Common(const TFlash_Range &Other) const;
  // "0x68000..0x689FF", the last byte included.
  QString Text() const;

  friend bool operator==(const TFlash_Range &, const TFlash_Range &) = default;
};

// One operation list of a job with the protection addresses that hold for it:
// the main list with the job's one or two, each loader family's section with
// its own.
struct TJob_List_View {
  QString Name;  // "main list", "ESP32 section"
  const TOperation_List &List;
  std::vector<std::int64_t> Protection_Addresses;
};
std::vector<TJob_List_View> Job_List_Views(const TJob &Job);

// Size of an image file; nothing when there is no such file.
std::optional<std::int64_t> Image_Size(const QString &File_Name);

// The image's own bytes, and the flash its write covers (the filled last
// block included); nothing when the operation writes no file that exists.
struct TImage_Place {
  TFlash_Range Image;
  TFlash_Range Written;
};
std::optional<TImage_Place> Image_Place(const TOperation &Op);

enum class TFlash_Conflict_Kind {
  Images_Overlap,       // a later image writes over an earlier one: the run is refused
  Protection_Covered,   // an image is written over a protection address: named only
  Record_Inside_Image,  // a CSS or internal data record lands inside an image: named only
};

struct TFlash_Conflict {
  TFlash_Conflict_Kind Kind = TFlash_Conflict_Kind::Images_Overlap;
  QString List;  // "main list", "ESP32 section"
  int First = 0;  // operation numbers in the list, from 1
  int Second = 0;  // the later operation, or the record's; 0 when First covers a protection address
  std::int64_t Protection_Address = 0;
  TFlash_Range Range;  // the flash both write, or the flash of First
  bool Filling_Only = false;  // only the zeros that fill Second's last block reach First
  // A record of Second ("CSS record", "internal data record") written at
  // Record_Address inside First's image; empty for the other conflicts.
  QString Record = QString();
  std::int64_t Record_Address = 0;

  bool Refuses_Start() const { return Kind == TFlash_Conflict_Kind::Images_Overlap; }
  // "main list: the images of operations 1 and 2 overlap in flash at
  // 0x68000..0x689FF", "main list: the image of operation 1 covers the
  // protection address 0x78000 and is written there: ...", "main list: the
  // CSS record of operation 1 at 0x78100 lands inside the image of
  // operation 1; ...".
  QString Text() const;
  friend bool operator==(const TFlash_Conflict &, const TFlash_Conflict &) = default;
};

// Every conflict of the job, list by list: a later operation whose write
// reaches bytes of an earlier one's image, an image whose write covers a
// protection address of its list, and a record written inside an image.
// Only operations that can run together into the same flash count: both
// enabled for a protection value that the job accepts (an operation with an
// empty Protections_Enabled is enabled for every one), and both for the same
// host and the same expansion module, if any.
// Images whose files do not exist are left to the engine; a read-back job
// writes no image.
std::vector<TFlash_Conflict> Flash_Conflicts(const TJob &Job);

// Why a run must not start, one line per image that overwrites an earlier
// one; nothing when it may.
std::optional<QStringList> Start_Refusal(const TJob &Job);

// What a run that starts writes where it is odd, one line each: the
// conflicts that do not refuse the start.
QStringList Start_Warnings(const TJob &Job);
