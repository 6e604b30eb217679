// Whether a run could write where it would, asked without changing anything: for the dry
// run's verdict.
#pragma once

#include <string>

#include "platform/disk.h"

namespace platform {

/// 0 when this process could make, rename and delete names in the directory `dir`, else
/// the error number a run would meet there (not a directory, no such directory, no right).
/// One operation of the disk: the directory opened as a place, then looked at through it.
int directory_refuses(disk& d, const std::string& dir);

/// 0 when the name `path` is free or holds a file this process could replace (delete from
/// its directory), else the error number a run would meet: a directory stands there, or a
/// directory with the sticky bit keeps another user's file. One operation of the disk: the
/// directory opened as a place, the name and the directory looked at through it.
int entry_refuses_replacing(disk& d, const std::string& path);

}  // namespace platform
