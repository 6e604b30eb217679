/*
 * Picks one configuration source for the station and turns it into the paths of the run. The
 * sources are tried in a fixed order, and the first that applies decides: a failure in checking or
 * reading it ends the choice, with no fall back to a later one. Each branch records the file in
 * `config_used` before checking it, so the caller has the name on failure too, and the check comes
 * before the read.
 */
#include "run/station_choice.h"

#include <string_view>
#include <vector>

#include "base/letter_fold.h"
#include "console/error_lines.h"
#include "console/texts.h"
#include "dostext/host_path.h"
#include "platform/program_path.h"
#include "run/fbb_conf.h"
#include "run/root_check.h"

namespace run {

namespace {

// Without a slash the whole path is the name: "init.srv" and "/fbb/Init.srv" both match,
// "/init.srv/fbb.conf" does not.
bool named_init_srv(std::string_view path) {
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return base::equal_folded(name, "INIT.SRV");
}

base::outcome<fbb_paths> init_srv_station(platform::disk& d,
                                          const platform::drive_directories& drives,
                                          const std::string& shown, const std::string& host) {
  const fbb_config config = TRY(read_fbb_config(d, shown, host));
  return derive_paths(d, drives, config);
}

}  // namespace

base::outcome<fbb_paths> choose_station(bool config_given, const std::string& config_file, int argc,
                                        char** argv, const platform::environment& env,
                                        platform::disk& d, std::string& config_used, bool as_root) {
  // Root reads no configuration that another user could have written or swapped.
  const auto judged = [&](const std::string& shown, const std::string& host) {
    return as_root ? check_config_place(d, shown, host) : base::status(base::done{});
  };
  if (config_given) {
    config_used = console::from_anywhere(config_file);
    TRY(judged(config_file, config_file));
    if (named_init_srv(config_file))
      return init_srv_station(d, env.drives, config_file, config_file);
    return read_linux_station_conf(d, config_file);
  }
  // Where the program's own path cannot be read, the directory of its INIT.SRV is not known:
  // the run ends, rather than read the configuration of whatever directory it was started in.
  std::string own_path;
  if (const platform::sys_result found = platform::program_path(d, argc, argv, own_path); !found) {
    config_used = config_path("");
    return base::failure{console::texts::cannot_open_config(config_used), platform::kOwnExecutable,
                         found.error};
  }
  const std::string init_srv = config_path(own_path);
  const std::string init_host = dostext::host_path(d, env.drives, init_srv);
  config_used = console::from_anywhere(init_host);
  if (!platform::names_nothing(d, init_host)) {
    TRY(judged(init_srv, init_host));
    return init_srv_station(d, env.drives, init_srv, init_host);
  }

  // A path set here is not tested for existence first, so a wrong one fails in the check or the
  // read instead of passing on to the listed places.
  if (!env.fbbconf.empty()) {
    config_used = console::from_anywhere(env.fbbconf);
    TRY(judged(env.fbbconf, env.fbbconf));
    return read_linux_station_conf(d, env.fbbconf);
  }
  const std::vector<std::string>& places = env.fbb_conf_places;
  for (const std::string& place : places) {
    // Only a place that names nothing is skipped, and `config_used` stays untouched then, so after
    // a fruitless loop it still holds the INIT.SRV path.
    if (platform::names_nothing(d, place)) continue;
    config_used = place;
    TRY(judged(place, place));
    return read_linux_station_conf(d, place, defaults_of_place(place));
  }

  // True for "./prog", false for "prog". The null test must come first, since a string_view cannot
  // be built from a null pointer.
  const bool started_by_path =
      argc > 0 && argv[0] != nullptr && std::string_view(argv[0]).find('/') != std::string::npos;
  return base::failure{.message = console::texts::cannot_open_config(init_srv),
                       .standard_error = console::texts::no_configuration(
                           console::from_anywhere(init_host), started_by_path,
                           console::from_anywhere(own_path), env.fbbconf_set, places)};
}

}  // namespace run
