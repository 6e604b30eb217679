// Keeping the route file as HROUTE.OLD and putting the new one in its place, so that at every
// moment HROUTE.SYS is either the route file as it was or the complete new one: HROUTE.OLD is
// made as a second name of the route file, and the new file is written under a name of its
// own beside it, brought to stable storage and renamed over HROUTE.SYS.
#pragma once

#include "base/outcome.h"
#include "console/console.h"
#include "dostext/text_stream.h"
#include "platform/disk.h"
#include "route/record_store.h"
#include "run/fbb_config.h"

namespace run {

/// How the backup was made.
enum class backup_kind {
  linked,   // HROUTE.OLD is a second name of HROUTE.SYS, which still stands
  renamed,  // the file system has no hard links: HROUTE.SYS was renamed to HROUTE.OLD
};

/// Deletes an old HROUTE.OLD, shows "\nRinomino %s in %s", makes the backup and shows
/// "  ok.". Fails with the rename's message when the name cannot be made.
base::outcome<backup_kind> keep_backup(const fbb_paths& paths, console::screen& out,
                                       platform::disk& d);

/// Writes the store into a new file beside HROUTE.SYS and, when the route file (still open
/// in `route`, as it was at `at_end`) has not changed since it was read, renames it over
/// HROUTE.SYS and syncs the directory, then shows "  ok.". On any failure the new file is
/// deleted and HROUTE.SYS left as it is; a changed route file ends the run with its message.
base::status replace_route_file(const route::record_store& store, const fbb_paths& paths,
                                const dostext::text_stream& route,
                                const platform::file_mark& at_end, backup_kind backup,
                                console::screen& out, platform::disk& d);

}  // namespace run
