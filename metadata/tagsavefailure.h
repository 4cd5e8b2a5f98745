#pragma once
// Why SaveID3Tag did not save a tag or ReadID3Tag gave the reset record, and
// the German texts that tell the user: one table for both.

#include <string_view>

#include "metadata/tagreaderror.h"

enum class TTagSaveFailure {
  None,
  FileMissing,        // no such file
  NotRegularFile,     // a folder, FIFO, socket or device
  ReadOnly,           // no write permission, and it cannot be given
  Locked,             // another save holds the file
  ReadFailed,         // the system refused a read
  DamagedTag,         // the old ID3v2 tag is damaged or above 5 MiB
  DamagedHeader,      // the WMA header is damaged or too large
  TooLargeForTrailer, // a tag at the end needs a position below 4 GiB
  TooShort,           // too few bytes for a song
  FolderNotWritable,  // no new file can be made beside the old one
  DiskFull,           // no space left (or the quota is used up)
  WriteFailed,        // any other failed write
  RestoreFailed,      // a write failed and the old bytes could not be put back
  Internal            // out of memory and the like
};

// One German sentence per reason (empty for None).
std::string_view TagSaveFailureText(TTagSaveFailure failure);

// The same for the reason a tag read ended in the reset record.
std::string_view TagReadFailureText(TTagReadFailure failure);

// The reason for a failed write from its errno.
TTagSaveFailure TagSaveFailureOfErrno(int error);
