#include "linesort/place_result.h"

#include <memory>

#include "textio/text_stream.h"

namespace linesort {

namespace {

constexpr size_t kCopyBuffer = 16384;
constexpr size_t kCopyBlock = 8192;

std::string error_opening(std::string_view path) {
  return " Errore apertura " + std::string(path);
}
std::string error_reading(std::string_view path) {
  return " Errore lettura " + std::string(path);
}
std::string error_writing(std::string_view path) {
  return " Errore scrittura " + std::string(path);
}

}  // namespace

std::optional<std::string> copy_file(const sort_path& from, const sort_path& to,
                                     const textio::file_owner& owner, textio::disk& d) {
  std::optional<textio::text_stream> source =
      textio::open_stream(d, from.host, textio::open_mode::read_binary, 0, kCopyBuffer);
  if (!source) return error_opening(from.shown);

  const std::string fresh = to.host + ".%new";
  std::optional<textio::text_stream> target =
      textio::open_stream(d, fresh, textio::open_mode::write_binary, owner.mode, kCopyBuffer);
  if (!target) return error_opening(to.shown);
  const auto abandon = [&](std::string message) {
    textio::close_stream(*target);
    textio::remove_file(d, fresh);
    return message;
  };
  if (!textio::apply_owner(target->file(), owner)) return abandon(error_writing(to.shown));

  auto block = std::make_unique<char[]>(kCopyBlock);
  while (!source->at_end()) {
    const size_t n = textio::read_block(*source, block.get(), kCopyBlock);
    if (source->error()) return abandon(error_reading(from.shown));
    if (!textio::write_block(*target, {block.get(), n})) return abandon(error_writing(to.shown));
  }
  if (!textio::sync_stream(*target) || !textio::close_stream(*target))
    return abandon(error_writing(to.shown));
  if (!textio::rename_replacing(d, fresh, to.host) || !textio::sync_parent_directory(d, to.host)) {
    textio::remove_file(d, fresh);
    return error_writing(to.shown);
  }
  textio::close_stream(*source);
  textio::remove_file(d, from.host);
  return std::nullopt;
}

std::optional<std::string> place_result(const sort_path& result, const sort_path& destination,
                                        textio::disk& d) {
  textio::file_owner owner = textio::owner_of(destination.host);
  {
    // The result reaches stable storage, with the destination's mode and owner, before it
    // takes the destination's name.
    const textio::file_handle run = textio::open_for_reading(d, result.host);
    if (!run.valid()) return error_opening(result.shown);
    if (!textio::apply_owner(run, owner) || !textio::sync_file(d, run))
      return error_writing(destination.shown);
  }
  if (textio::rename_replacing(d, result.host, destination.host)) {
    if (!textio::sync_parent_directory(d, destination.host))
      return error_writing(destination.shown);
    return std::nullopt;
  }
  return copy_file(result, destination, owner, d);
}

}  // namespace linesort
