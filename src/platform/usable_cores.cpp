#include "platform/usable_cores.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <string>

namespace platform {

namespace {

// A small file of the kernel's, whole; empty when it cannot be read.
std::string small_file(const std::string& path) {
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  ::close(fd);
  return text;
}

// The process's group in a hierarchy, from /proc/self/cgroup: in the unified (v2) one, from
// its "0::/path" line; in the one of a v1 controller, from the line that lists it among its
// controllers ("4:cpu,cpuacct:/path"), with those controllers as the hierarchy's name. Empty
// when it has none.
struct group_line {
  std::string controllers;
  std::string path;
};
group_line group_of(std::string_view controller) {
  const std::string groups = small_file("/proc/self/cgroup");
  size_t at = 0;
  while (at < groups.size()) {
    size_t end = groups.find('\n', at);
    if (end == std::string::npos) end = groups.size();
    const std::string_view line(groups.data() + at, end - at);
    at = end + 1;
    const size_t first = line.find(':');
    const size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view names = line.substr(first + 1, second - first - 1);
    const std::string_view path = line.substr(second + 1);
    if (controller.empty()) {
      if (line.starts_with("0::")) return {{}, std::string(path)};
      continue;
    }
    for (size_t from = 0; from <= names.size();) {
      size_t comma = names.find(',', from);
      if (comma == std::string_view::npos) comma = names.size();
      if (names.substr(from, comma - from) == controller)
        return {std::string(names), std::string(path)};
      from = comma + 1;
    }
  }
  return {};
}

// The fewest cores a quota allows along `group` and the groups above it, each read by
// `cores_in(directory)`; 0 for none.
template <class Read>
unsigned fewest_along(const std::string& start, const std::string& mount, Read cores_in) {
  if (start.empty() || start.front() != '/') return 0;
  std::string group = start;
  unsigned fewest = 0;
  for (;;) {
    const unsigned here = cores_in(mount + (group == "/" ? "" : group));
    if (here != 0 && (fewest == 0 || here < fewest)) fewest = here;
    if (group == "/") break;
    const size_t slash = group.rfind('/');
    group = slash == 0 ? "/" : group.substr(0, slash);
  }
  return fewest;
}

// The fewest cores a quota allows: cgroup v2's cpu.max, or the v1 cpu controller's CFS
// quota and period.
unsigned quota_cores() {
  const group_line unified = group_of({});
  const unsigned v2 = fewest_along(unified.path, "/sys/fs/cgroup", [](const std::string& d) {
    return cores_of_cpu_max(small_file(d + "/cpu.max"));
  });
  const group_line v1 = group_of("cpu");
  const unsigned cfs =
      fewest_along(v1.path, "/sys/fs/cgroup/" + v1.controllers, [](const std::string& d) {
        std::string quota = small_file(d + "/cpu.cfs_quota_us");
        std::string period = small_file(d + "/cpu.cfs_period_us");
        while (!quota.empty() && (quota.back() == '\n' || quota.back() == ' ')) quota.pop_back();
        // No quota is -1 there, as "max" is in cpu.max.
        if (quota.empty() || quota.front() == '-') return 0u;
        return cores_of_cpu_max(quota + " " + period);
      });
  if (v2 == 0 || (cfs != 0 && cfs < v2)) return cfs;
  return v2;
}

}  // namespace

unsigned cores_of_cpu_max(std::string_view cpu_max) {
  const size_t blank = cpu_max.find(' ');
  if (blank == std::string_view::npos) return 0;
  const std::string_view quota_text = cpu_max.substr(0, blank);
  std::string_view period_text = cpu_max.substr(blank + 1);
  while (!period_text.empty() && (period_text.back() == '\n' || period_text.back() == ' '))
    period_text.remove_suffix(1);
  unsigned long long quota = 0;
  unsigned long long period = 0;
  const auto whole = [](std::string_view text, unsigned long long& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
  };
  if (!whole(quota_text, quota) || !whole(period_text, period) || period == 0 || quota == 0)
    return 0;
  const unsigned long long cores = (quota + period - 1) / period;
  return static_cast<unsigned>(std::min<unsigned long long>(cores, 1u << 20));
}

unsigned usable_cores() {
  unsigned cores = 1;
  cpu_set_t mask;
  CPU_ZERO(&mask);
  if (::sched_getaffinity(0, sizeof mask, &mask) == 0) cores = std::max(1, CPU_COUNT(&mask));
  if (const unsigned quota = quota_cores(); quota != 0) cores = std::min(cores, quota);
  return cores;
}

}  // namespace platform
