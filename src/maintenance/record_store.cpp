/*
 * Keeps one line per call sign in a growing list, found through a hash table of record numbers.
 * store_record packs the call sign into an integer key and probes slot by slot until it meets that
 * key or an empty slot, then replaces the line or appends a record. Line bytes sit in blocks that
 * never move, so the records' pointers stay good while the list grows.
 */
#include "maintenance/record_store.h"

#include <cstring>

#include "textio/dos_path.h"

namespace maintenance {

namespace {

constexpr size_t kBlockSize = 1 << 20;
constexpr size_t kInitialIndex = 1 << 10;

// Byte i lands in bits 8*i and up, so nine bytes or more would shift past the 64 bits.
uint64_t folded(std::string_view callsign) {
  uint64_t packed = 0;
  for (size_t i = 0; i < callsign.size(); ++i)
    packed |= uint64_t{textio::fold_letter(static_cast<unsigned char>(callsign[i]))} << (8 * i);
  return packed;
}

// The mask must be a power of two less one.
size_t slot_of(uint64_t folded_key, size_t mask) {
  return static_cast<size_t>((folded_key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}

}  // namespace

record_store::record_store() : index_(kInitialIndex, 0) {}

// The bytes are never handed back singly: a replaced line's old room stays taken until the store
// goes.
char* record_store::hold(uint32_t length) {
  if (length > block_left_) {
    const size_t size = length > kBlockSize / 4 ? length : kBlockSize;
    blocks_.push_back(std::make_unique<char[]>(size));
    block_free_ = blocks_.back().get();
    block_left_ = size;
  }
  char* bytes = block_free_;
  block_free_ += length;
  block_left_ -= length;
  return bytes;
}

void record_store::grow_index() {
  std::vector<uint32_t> larger(index_.size() * 2, 0);
  const size_t mask = larger.size() - 1;
  for (uint32_t n = 0; n < records_.size(); ++n) {
    size_t slot = slot_of(records_[n].folded_key, mask);
    while (larger[slot] != 0) slot = (slot + 1) & mask;
    larger[slot] = n + 1;
  }
  index_.swap(larger);
}

void store_record(record_store& store, std::string_view callsign, std::string_view line) {
  const uint64_t key = folded(callsign);
  const size_t mask = store.index_.size() - 1;
  size_t slot = slot_of(key, mask);
  while (store.index_[slot] != 0) {
    route_record& found = store.records_[store.index_[slot] - 1];
    if (found.folded_key == key) {
      store.duplicate_flag = true;
      if (found.text_view().substr(0, priority_prefix.size()) == priority_prefix) return;
      // Capacity outlives a shorter line: after 60 bytes then 50, a line of 58 still fits in
      // place.
      if (line.size() > found.text_capacity) {
        found.text = store.hold(static_cast<uint32_t>(line.size()));
        found.text_capacity = static_cast<uint32_t>(line.size());
      }
      std::memcpy(found.text, line.data(), line.size());
      found.text_length = static_cast<uint32_t>(line.size());
      return;
    }
    slot = (slot + 1) & mask;
  }

  store.duplicate_flag = false;
  route_record record{};
  record.folded_key = key;
  char* text = store.hold(static_cast<uint32_t>(line.size()));
  std::memcpy(text, line.data(), line.size());
  record.text = text;
  record.text_length = record.text_capacity = static_cast<uint32_t>(line.size());
  std::memcpy(record.key, callsign.data(), callsign.size());
  record.key_length = static_cast<uint8_t>(callsign.size());
  store.records_.push_back(record);
  store.index_[slot] = static_cast<uint32_t>(store.records_.size());
  // At most half the slots stay filled, so every probe meets an empty one: the 513th record
  // doubles 1024 slots to 2048.
  if (store.records_.size() * 2 > store.index_.size()) store.grow_index();
}

}  // namespace maintenance
