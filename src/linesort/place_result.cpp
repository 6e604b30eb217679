#include "linesort/place_result.h"

#include <cerrno>
#include <memory>

#include "console/texts.h"
#include "dostext/text_stream.h"
#include "platform/kept_files.h"

namespace linesort {

namespace {

constexpr size_t kCopyBuffer = 16384;
constexpr size_t kCopyBlock = 8192;

using placing = base::outcome<std::optional<base::failure>>;

// The result put in place.
placing placed() {
  return placing(std::optional<base::failure>());
}

// The result kept out by this failure; the run goes on.
placing not_placed(base::failure f) {
  return placing(std::optional<base::failure>(std::move(f)));
}

placing trouble(std::string message, const std::string& host, int error_number) {
  return not_placed({std::move(message), host, error_number});
}

// The source changed: the run ends, the destination as it is.
placing source_changed_ending(const sort_path& destination) {
  return placing(
      base::failure{.message = console::texts::route_changed(destination.shown),
                    .standard_error = console::texts::route_written_meanwhile(destination.host)});
}

bool source_changed(const source_watch& watch) {
  return watch.file != nullptr && !platform::unchanged(*watch.file, watch.at_end, watch.host);
}

}  // namespace

std::string fresh_name(const std::string& host) {
  return host + ".%new";
}

placing copy_file(platform::file_handle from_file, const sort_path& from, const sort_path& to,
                  const platform::file_owner& owner, const source_watch& watch, platform::disk& d) {
  dostext::text_stream in(d, std::move(from_file), dostext::direction::read, kCopyBuffer,
                          from.host);

  // The new file's name is deleted first: one left by a run killed outright never blocks this
  // one (the destination's directory is locked), and a link planted there goes, never its
  // target.
  const std::string fresh = fresh_name(to.host);
  platform::remove_leftover(d, fresh);
  base::outcome<dostext::text_stream> target =
      dostext::create_stream(d, fresh, owner.mode, kCopyBuffer);
  if (!target.ok())
    return not_placed(base::because(console::texts::error_opening(to.shown), target.error()));
  dostext::text_stream& out = target.value();
  const auto abandon = [&](base::failure f) {
    dostext::close_stream(out);
    platform::remove_file(d, fresh);
    return not_placed(std::move(f));
  };
  if (const platform::sys_result r = platform::apply_owner(out.file(), owner); !r)
    return abandon({console::texts::error_writing(to.shown), fresh, r.error});

  auto block = std::make_unique<char[]>(kCopyBlock);
  while (!in.at_end()) {
    const size_t n = dostext::read_block(in, block.get(), kCopyBlock);
    if (in.error())
      return abandon(dostext::stream_failure(in, console::texts::error_reading(from.shown)));
    if (!dostext::write_block(out, {block.get(), n}))
      return abandon(dostext::stream_failure(out, console::texts::error_writing(to.shown)));
  }
  if (!dostext::sync_stream(out) || !dostext::close_stream(out))
    return abandon(dostext::stream_failure(out, console::texts::error_writing(to.shown)));
  if (source_changed(watch)) {
    platform::remove_file(d, fresh);
    platform::remove_file(d, from.host);
    return source_changed_ending(to);
  }
  if (const platform::sys_result r = platform::rename_replacing(d, fresh, to.host); !r) {
    platform::remove_file(d, fresh);
    return trouble(console::texts::error_writing(to.shown), to.host, r.error);
  }
  if (const platform::sys_result r = platform::sync_parent_directory(d, to.host); !r)
    return trouble(console::texts::error_writing(to.shown), platform::parent_directory(to.host),
                   r.error);
  dostext::close_stream(in);
  platform::remove_file(d, from.host);
  return placed();
}

placing place_result(const sort_path& result, const platform::file_id& made,
                     const sort_path& destination, const source_watch& watch, platform::disk& d) {
  const platform::file_owner owner = platform::owner_of_regular(destination.host);
  // The result reaches stable storage, with the destination's mode and owner, before it
  // takes the destination's name; all of it through the sort's own file, whatever its name
  // has come to stand for.
  platform::file_handle run = platform::open_own_file(d, result.host, made);
  if (!run.valid())
    return trouble(console::texts::error_opening(result.shown), result.host, run.error());
  if (const platform::sys_result r = platform::apply_owner(run, owner); !r)
    return trouble(console::texts::error_writing(destination.shown), result.host, r.error);
  if (const platform::sys_result r = platform::sync_file(d, run); !r)
    return trouble(console::texts::error_writing(destination.shown), result.host, r.error);
  if (source_changed(watch)) {
    platform::remove_file(d, result.host);
    return source_changed_ending(destination);
  }
  const platform::sys_result renamed =
      platform::rename_own_file(d, result.host, made, destination.host);
  if (renamed) {
    if (const platform::sys_result r = platform::sync_parent_directory(d, destination.host); !r)
      return trouble(console::texts::error_writing(destination.shown),
                     platform::parent_directory(destination.host), r.error);
    return placed();
  }
  // Nothing, or another file, stands at the result's name: the result is put in place by no
  // other way either.
  if (renamed.error == ESTALE || renamed.error == ENOENT)
    return trouble(console::texts::error_opening(result.shown), result.host, renamed.error);
  // Across file systems (or wherever the rename is refused) the copy takes over, from the
  // file already open, and writes nothing on standard error for the refused rename.
  return copy_file(std::move(run), result, destination, owner, watch, d);
}

}  // namespace linesort
