// The record store: one route record per call sign, in order of first appearance, with
// call signs compared with letter case ignored, and a hash index so that a lookup does not
// walk the chain.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace maintenance {

/// Lines beginning with these two bytes are never replaced once stored.
inline constexpr std::string_view priority_prefix = "P ";

/// One call sign's record: its key as first met and the line it keeps, LF included.
struct route_record {
  uint64_t folded_key;  // the key upper-cased, packed into eight bytes
  char* text;
  uint32_t text_length;
  uint32_t text_capacity;
  char key[8];
  uint8_t key_length;

  std::string_view key_view() const { return {key, key_length}; }
  std::string_view text_view() const { return {text, text_length}; }
};

class record_store {
 public:
  record_store();
  record_store(const record_store&) = delete;
  record_store& operator=(const record_store&) = delete;

  /// The records in chain order: order of first appearance of their call signs.
  const std::vector<route_record>& records() const { return records_; }

  /// Set by `store_record` when the call sign was already present; the route pass clears it.
  bool duplicate_flag = false;

 private:
  friend void store_record(record_store& store, std::string_view callsign, std::string_view line);
  char* hold(uint32_t length);
  void grow_index();

  std::vector<route_record> records_;
  std::vector<uint32_t> index_;  // record number + 1, or 0 for an empty slot
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* block_free_ = nullptr;
  size_t block_left_ = 0;
};

/// Inserts a new record, or, when the call sign is present already, sets `duplicate_flag`
/// and replaces that record's line unless the stored line begins with `priority_prefix`.
/// The call sign holds 1 to 8 bytes (a valid call sign has 4 to 8).
void store_record(record_store& store, std::string_view callsign, std::string_view line);

}  // namespace maintenance
