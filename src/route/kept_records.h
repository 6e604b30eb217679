// The records the route pass keeps: in one store when the pass runs alone, or spread over
// the stores of the threads beside it, one share of the call signs each, with the order in
// which the call signs first appeared kept apart.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "route/record_store.h"

namespace route {

struct kept_records {
  record_store store;
  /// On several threads: the record of a call sign lies in shares[n] for the share n its key
  /// falls in, and `order` gives the share of every record in order of first appearance
  /// (within a share, its records lie in that order too).
  std::vector<std::unique_ptr<record_store>> shares;
  std::vector<uint8_t> order;
};

/// What becomes of the tables of the records once the run is over: unmapped, or left for the
/// exit of a program that ends with the run, which gives their pages back at once, without
/// interrupting every core the threads of the pass ran on as each unmap does.
enum class tables_at_end { unmapped, left_to_exit };

/// Lets go of the tables of every store of the records without giving their pages back. The
/// records may not be looked at afterwards.
inline void leave_tables_to_exit(kept_records& kept) {
  kept.store.leave_tables_to_exit();
  for (const auto& share : kept.shares) share->leave_tables_to_exit();
}

/// Calls `each(record)` for every record in order of first appearance of its call sign;
/// stops early, and gives false, when `each` gives false.
template <class Each>
bool for_each_record(const kept_records& kept, Each&& each) {
  if (kept.shares.empty()) {
    for (const route_record& r : kept.store.records())
      if (!each(r)) return false;
    return true;
  }
  std::vector<const route_record*> next;
  next.reserve(kept.shares.size());
  for (const auto& share : kept.shares) next.push_back(share->records().data());
  for (const uint8_t share : kept.order)
    if (!each(*next[share]++)) return false;
  return true;
}

}  // namespace route
