// Putting the sorted result where the caller wants it, so that the destination is never
// missing or partial: the result replaces it by an atomic rename, or, across file systems,
// by a copy into a new file beside the destination that is then renamed over it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/disk.h"

namespace linesort {

/// A file as the messages show it and where it lies on the host.
struct sort_path {
  std::string_view shown;
  std::string host;
};

/// Puts the result run in place of the destination, with the destination's mode and owner,
/// on stable storage. Gives nothing on success; otherwise the message to show, the
/// destination keeping its previous contents and the result run staying where it is.
std::optional<std::string> place_result(const sort_path& result, const sort_path& destination,
                                        platform::disk& d);

/// Copies `from` byte for byte over `to` (through a new file renamed over it), then deletes
/// `from`. Gives nothing on success, or the message of the failure.
std::optional<std::string> copy_file(const sort_path& from, const sort_path& to,
                                     const platform::file_owner& owner, platform::disk& d);

}  // namespace linesort
