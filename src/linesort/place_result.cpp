#include "linesort/place_result.h"

#include <cerrno>
#include <memory>

#include "dostext/text_stream.h"
#include "platform/replacement.h"

namespace linesort {

namespace {

constexpr size_t kCopyBuffer = 16384;
constexpr size_t kCopyBlock = 8192;

using placing = base::outcome<placed_result>;

// The result put in place: `file` now has the destination's name.
placing placed(const platform::file_id& file) {
  return placing(placed_result{.trouble = std::nullopt, .file = file});
}

// The result kept out by this failure; the run goes on.
placing not_placed(base::failure f) {
  return placing(placed_result{.trouble = std::move(f), .file = std::nullopt});
}

// A step of the replacement that failed once `file` had taken the destination's name: the
// directory's sync, or the carrying of what was appended. The run goes on.
placing placed_but(base::failure f, const platform::file_id& file) {
  return placing(placed_result{.trouble = std::move(f), .file = file});
}

placing trouble(base::failed_step step, std::string_view shown, const std::string& host,
                int error_number) {
  return not_placed(base::caused(step, std::string(shown), {{}, host, error_number}));
}

// The result (or its copy, the new file at `new_host`) not put in place as the destination
// `to`, at the step `r` names: run/ tells what that step's failure means.
base::failure not_put(const platform::replace_outcome& r, const sort_path& to,
                      const std::string& new_host) {
  base::failure f =
      base::caused(base::failed_step::placing, std::string(to.shown), {{}, new_host, r.error});
  f.replaced = r.step;
  f.about = to.host;
  return f;
}

platform::carried_appends carried(const source_watch& watch) {
  if (!watch.carry) return {};
  return {watch.file, watch.at_end, watch.final_ctrl_z};
}

// What must still hold before the result takes the destination's place: the watched file as
// it was read, still named where it was.
platform::replace_check unchanged_source(const source_watch& watch) {
  if (watch.file == nullptr) return {};
  return {watch.file, watch.at_end, watch.at.dir, name_in_dir(watch.at)};
}

}  // namespace

std::string name_in_dir(const sort_path& p) {
  return p.dir == nullptr ? p.host : platform::base_name(p.host);
}

placing copy_file(platform::file_handle from_file, const sort_path& from, const sort_path& to,
                  const platform::file_owner& owner, const source_watch& watch, platform::disk& d) {
  dostext::text_stream in(d, std::move(from_file), dostext::direction::read, kCopyBuffer,
                          from.host);

  // Where the destination's directory is locked, the new file's name is cleared first: one
  // left by a run killed outright never blocks this one, and a link planted there goes, never
  // its target; elsewhere its name is random. The copy takes the destination's place only
  // while the source is as it was read and its name still names the copy.
  platform::replacement fresh =
      platform::begin_replacement(d, to.dir, name_in_dir(to), owner, owner.mode,
                                  {.naming = to.dir_locked ? platform::temp_naming::fixed_new
                                                           : platform::temp_naming::random_locked,
                                   .only_while_named = true,
                                   .carry = carried(watch)});
  const std::string fresh_host = platform::sibling_path(to.host, fresh.temp_name);
  if (!fresh.made) return not_placed(not_put(fresh.made, to, fresh_host));
  dostext::text_stream out(d, std::move(fresh.file), dostext::direction::write, kCopyBuffer,
                           fresh_host);
  auto block = std::make_unique<char[]>(kCopyBlock);
  while (!in.at_end()) {
    const size_t n = dostext::read_block(in, block.get(), kCopyBlock);
    if (in.error())
      return not_placed(base::caused(base::failed_step::reading, std::string(from.shown),
                                     dostext::stream_failure(in, {})));
    if (!dostext::write_block(out, {block.get(), n}))
      return not_placed(base::caused(base::failed_step::writing, std::string(to.shown),
                                     dostext::stream_failure(out, {})));
  }
  fresh.file = dostext::release_stream(out);
  if (out.error())
    return not_placed(base::caused(base::failed_step::writing, std::string(to.shown),
                                   dostext::stream_failure(out, {})));
  switch (const platform::replace_outcome placed =
              platform::commit_replacement(d, fresh, unchanged_source(watch));
          placed.step) {
    case platform::replace_step::none:
      break;
    case platform::replace_step::checking:
    case platform::replace_step::unchecked:
      // The source changed, or could not be looked at: the run ends, the destination as it is.
      platform::abandon_replacement(fresh);
      platform::remove_at(d, from.dir, name_in_dir(from));
      return placing(not_put(placed, to, fresh_host));
    case platform::replace_step::changed_after:
      platform::remove_at(d, from.dir, name_in_dir(from));
      return placing(not_put(placed, to, fresh_host));
    case platform::replace_step::carrying:
      platform::remove_at(d, from.dir, name_in_dir(from));
      return placed_but(not_put(placed, to, fresh_host), fresh.id);
    case platform::replace_step::renaming:
      platform::abandon_replacement(fresh);
      return not_placed(not_put(placed, to, fresh_host));
    case platform::replace_step::syncing_directory:
      return placed_but(not_put(placed, to, fresh_host), fresh.id);
    default:
      return not_placed(not_put(placed, to, fresh_host));
  }
  dostext::close_stream(in);
  platform::remove_at(d, from.dir, name_in_dir(from));
  return placed(fresh.id);
}

placing place_result(const sort_path& result, const platform::file_id& made,
                     const sort_path& destination, const source_watch& watch, platform::disk& d) {
  const platform::file_owner owner =
      platform::owner_of_regular_at(d, destination.dir, name_in_dir(destination));
  // The result reaches stable storage, with the destination's mode and owner, before it
  // takes the destination's name; all of it through the sort's own file, whatever its name
  // has come to stand for, and it is renamed only while its name stands for that file.
  platform::file_handle run = platform::open_regular_at(d, result.dir, name_in_dir(result), &made);
  if (!run.valid())
    return trouble(base::failed_step::opening, result.shown, result.host, run.error());
  platform::replacement placing_run = platform::hand_over(
      d, result.dir, name_in_dir(result), made, std::move(run), destination.dir,
      name_in_dir(destination), owner, {.only_while_named = true, .carry = carried(watch)});
  if (!placing_run.made) return not_placed(not_put(placing_run.made, destination, result.host));
  const platform::replace_outcome renamed =
      platform::commit_replacement(d, placing_run, unchanged_source(watch));
  switch (renamed.step) {
    case platform::replace_step::none:
      // The result's name in the current directory went with the rename. Where that is not
      // the destination's directory, its sync keeps a disk that loses unsynced changes from
      // bringing the name back as a second name of the placed file; only a name could come
      // back, so a failure here is no failure of the run.
      // A look at the current directory that fails takes it for another: a sync too many
      // costs nothing.
      if (destination.dir != nullptr && result.dir == nullptr &&
          !platform::is_current_directory(d, *destination.dir).yes)
        platform::sync_parent_directory(d, result.host);
      return placed(made);
    case platform::replace_step::checking:
    case platform::replace_step::unchecked:
      // The source changed, or could not be looked at: the run ends, the destination as it is.
      platform::remove_at(d, result.dir, name_in_dir(result));
      return placing(not_put(renamed, destination, result.host));
    case platform::replace_step::changed_after:
      return placing(not_put(renamed, destination, result.host));
    case platform::replace_step::renaming:
      break;
    case platform::replace_step::syncing_directory:
    case platform::replace_step::carrying:
      return placed_but(not_put(renamed, destination, result.host), made);
    default:
      return not_placed(not_put(renamed, destination, result.host));
  }
  // Nothing, or another file, stands at the result's name: the result is put in place by no
  // other way either.
  if (renamed.error == ESTALE || renamed.error == ENOENT)
    return trouble(base::failed_step::opening, result.shown, result.host, renamed.error);
  // Across file systems (or wherever the rename is refused) the copy takes over, from the
  // file already open, and writes nothing on standard error for the refused rename.
  return copy_file(std::move(placing_run.file), result, destination, owner, watch, d);
}

}  // namespace linesort
