#include "linesort/place_result.h"

#include <memory>

#include "console/texts.h"
#include "dostext/text_stream.h"

namespace linesort {

namespace {

constexpr size_t kCopyBuffer = 16384;
constexpr size_t kCopyBlock = 8192;

}  // namespace

std::optional<std::string> copy_file(const sort_path& from, const sort_path& to,
                                     const platform::file_owner& owner, platform::disk& d) {
  std::optional<dostext::text_stream> source =
      dostext::open_stream(d, from.host, dostext::open_mode::read_binary, 0, kCopyBuffer);
  if (!source) return console::texts::error_opening(from.shown);

  const std::string fresh = to.host + ".%new";
  std::optional<dostext::text_stream> target =
      dostext::open_stream(d, fresh, dostext::open_mode::write_binary, owner.mode, kCopyBuffer);
  if (!target) return console::texts::error_opening(to.shown);
  const auto abandon = [&](std::string message) {
    dostext::close_stream(*target);
    platform::remove_file(d, fresh);
    return message;
  };
  if (!platform::apply_owner(target->file(), owner))
    return abandon(console::texts::error_writing(to.shown));

  auto block = std::make_unique<char[]>(kCopyBlock);
  while (!source->at_end()) {
    const size_t n = dostext::read_block(*source, block.get(), kCopyBlock);
    if (source->error()) return abandon(console::texts::error_reading(from.shown));
    if (!dostext::write_block(*target, {block.get(), n}))
      return abandon(console::texts::error_writing(to.shown));
  }
  if (!dostext::sync_stream(*target) || !dostext::close_stream(*target))
    return abandon(console::texts::error_writing(to.shown));
  if (!platform::rename_replacing(d, fresh, to.host) ||
      !platform::sync_parent_directory(d, to.host)) {
    platform::remove_file(d, fresh);
    return console::texts::error_writing(to.shown);
  }
  dostext::close_stream(*source);
  platform::remove_file(d, from.host);
  return std::nullopt;
}

std::optional<std::string> place_result(const sort_path& result, const sort_path& destination,
                                        platform::disk& d) {
  platform::file_owner owner = platform::owner_of(destination.host);
  {
    // The result reaches stable storage, with the destination's mode and owner, before it
    // takes the destination's name.
    const platform::file_handle run = platform::open_for_reading(d, result.host);
    if (!run.valid()) return console::texts::error_opening(result.shown);
    if (!platform::apply_owner(run, owner) || !platform::sync_file(d, run))
      return console::texts::error_writing(destination.shown);
  }
  if (platform::rename_replacing(d, result.host, destination.host)) {
    if (!platform::sync_parent_directory(d, destination.host))
      return console::texts::error_writing(destination.shown);
    return std::nullopt;
  }
  return copy_file(result, destination, owner, d);
}

}  // namespace linesort
