#pragma once
// The requests that never change during a run, built once after the job has
// been read. Each is sent as bytes (wrapped whole for an IO-Link tunnel).

#include <QByteArray>
#include <QByteArrayView>

struct TFixed_Requests {
  QByteArray Req_Enter_Boot;       // to the application: hand over to the boot loader
  QByteArray Req_Identify;         // boot command 0x50; the loader answers "BOOT_..."
  QByteArray Req_After_Identify;   // boot command 0x42 and one 0x00 byte, unanswered
  QByteArray Req_Run_Application;  // boot command 0x41: leave the loader
  QByteArray Req_Read_Status;      // to the application; any reply means it runs
  QByteArray Req_Unlock;           // the unlock word the family loaders want before a write
  QByteArray Req_Expansion_Boot;   // all expansion modules into their boot loader
  QByteArray Req_Expansion_Run;    // all expansion modules back into run
  QByteArray Req_IO_Disable;
  QByteArray Req_IO_Enable;
};

// Unlock_Word is the configured word (Read_Unlock_Word), sent as it is.
TFixed_Requests Build_Fixed_Requests(QByteArrayView Unlock_Word);
