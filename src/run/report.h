// The run report, VASKEL.RES: when the maintenance ran and what the route pass counted.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "base/outcome.h"
#include "console/run_context.h"
#include "platform/link_target.h"
#include "route/route_pass.h"

namespace run {

/// The report's bytes before the DOS line-end rule: title, local time `when` as
/// "%d/%m/%Y ore %H.%M.%S", and the four counts; no line end after the last line.
std::string report_text(std::string_view program_title, std::time_t when,
                        const route::pass_counters& counters);

/// Writes the report to `host_path`, replacing an earlier one, and brings it to stable
/// storage; all of it in `report_dir`, the report's directory as resolved when the run began,
/// opened here without following any link. Fails with "\nNon riesco ad aprire %s" when it
/// cannot be created.
base::status write_report(std::string_view report_path, const std::string& host_path,
                          const platform::link_target& report_dir, std::string_view program_title,
                          std::time_t when, const route::pass_counters& counters,
                          const console::run_context& io);

}  // namespace run
