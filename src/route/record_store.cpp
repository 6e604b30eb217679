#include "route/record_store.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "base/letter_fold.h"
#include "platform/memory_pages.h"

namespace route {

namespace {

constexpr size_t kBlockSize = 1 << 20;
constexpr int kInitialIndexBits = 10;
constexpr size_t kInitialRecords = 1 << 10;

// The call sign's bytes packed into a word, letters folded.
uint64_t folded(std::string_view callsign) {
  // Byte by byte in a register: a copy into memory read back as a word would wait for the
  // copy's narrower stores to settle.
  uint64_t packed = 0;
  for (size_t i = callsign.size(); i-- > 0;)
    packed = packed << 8 | static_cast<unsigned char>(callsign[i]);
  return base::fold_word(packed);
}

uint64_t hash_of(uint64_t folded_key) {
  uint64_t h = folded_key * 0x9E3779B97F4A7C15ull;
  return h ^ (h >> 29);
}

}  // namespace

store_key key_of(std::string_view callsign) {
  const uint64_t key = folded(callsign);
  return {key, hash_of(key)};
}

void record_store::unmap::operator()(void* table) const {
  platform::release_pages(table, bytes);
}

record_store::record_store()
    : records_(static_cast<route_record*>(
                   platform::zeroed_pages(kInitialRecords * sizeof(route_record))),
               unmap{kInitialRecords * sizeof(route_record)}),
      record_capacity_(kInitialRecords),
      index_(static_cast<slot*>(platform::zeroed_pages(sizeof(slot) << kInitialIndexBits)),
             unmap{sizeof(slot) << kInitialIndexBits}),
      index_size_(size_t{1} << kInitialIndexBits),
      index_shift_(32 - kInitialIndexBits) {}

char* record_store::hold(uint32_t length) {
  if (length > block_left_) {
    const size_t size = length > kBlockSize / 4 ? length : kBlockSize;
    // Left uninitialised: only the pages its lines reach are ever touched.
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
    block_free_ = blocks_.back().get();
    block_left_ = size;
  }
  char* bytes = block_free_;
  block_free_ += length;
  block_left_ -= length;
  return bytes;
}

// The records are looked up at random places: a table of them large enough lies on huge
// pages. It doubles by moving its pages into a larger table.
void record_store::grow_records() {
  const size_t old_bytes = record_capacity_ * sizeof(route_record);
  const size_t bytes = old_bytes * 2;
  void* larger = platform::move_to_larger_pages(records_.get(), old_bytes, bytes);
  records_.release();  // its pages now belong to `larger`
  records_ =
      std::unique_ptr<route_record[], unmap>(static_cast<route_record*>(larger), unmap{bytes});
  record_capacity_ *= 2;
}

// A slot's place follows from the hash it holds, so the index grows without a look at
// the records.
void record_store::grow_index() {
  const size_t size = index_size_ * 2;
  std::unique_ptr<slot[], unmap> larger(
      static_cast<slot*>(platform::zeroed_pages(size * sizeof(slot))), unmap{size * sizeof(slot)});
  // Every probe reads a slot before a new key is written into it.
  platform::prefault_for_writing(larger.get(), size * sizeof(slot));
  --index_shift_;
  const size_t mask = size - 1;
  for (size_t i = 0; i < index_size_; ++i) {
    const slot& s = index_[i];
    if (s.record == 0) continue;
    size_t at = home(s.hash);
    while (larger[at].record != 0) at = (at + 1) & mask;
    larger[at] = s;
  }
  index_ = std::move(larger);
  index_size_ = size;
}

// Puts the line into the record: inside it when it fits, else in the blocks, reusing the
// room of an earlier line held outside when that is large enough.
void record_store::set_text(route_record& record, std::string_view line) {
  if (line.size() <= route_record::kInlineText) {
    std::memcpy(record.text, line.data(), line.size());
    record.inline_length = static_cast<uint8_t>(line.size());
    return;
  }
  route_record::outside o{nullptr, 0, 0};
  if (record.inline_length == route_record::kHeldOutside) o = record.held_outside();
  if (line.size() > o.capacity) {
    o.capacity = static_cast<uint32_t>(line.size());
    o.bytes = hold(o.capacity);
  }
  std::memcpy(o.bytes, line.data(), line.size());
  o.length = static_cast<uint32_t>(line.size());
  record.hold_outside(o);
}

stored store_record(record_store& store, std::string_view callsign, std::string_view line,
                    uint64_t line_number, replaced_line* replaced) {
  return store_record(store, key_of(callsign), line, line_number, replaced);
}

stored store_record(record_store& store, const store_key& k, std::string_view line,
                    uint64_t line_number, replaced_line* replaced) {
  const uint64_t key = k.folded;
  const uint64_t h = k.hash;
  const uint32_t tag = static_cast<uint32_t>(h >> 32);
  const size_t mask = store.index_size_ - 1;
  size_t at = store.home(tag);
  while (store.index_[at].record != 0) {
    if (store.index_[at].hash == tag) {
      route_record& found = store.records_[store.index_[at].record - 1];
      if (found.folded_key == key) {
        const std::string_view kept = found.text_view();
        if (kept.substr(0, priority_prefix.size()) == priority_prefix)
          return {store_action::kept_priority, &found};
        if (replaced != nullptr) {
          replaced->line_number = found.line_number;
          replaced->text.assign(kept);
        }
        store.set_text(found, line);
        found.line_number = line_number;
        return {store_action::replaced, &found};
      }
    }
    at = (at + 1) & mask;
  }

  if (store.record_count_ == store.record_capacity_) store.grow_records();
  route_record& record = *new (&store.records_[store.record_count_++]) route_record;
  record.folded_key = key;
  record.line_number = line_number;
  record.inline_length = 0;
  store.set_text(record, line);
  store.index_[at] = {tag, static_cast<uint32_t>(store.record_count_)};
  if (store.record_count_ * 2 > store.index_size_) store.grow_index();
  return {store_action::added, &record};
}

}  // namespace route
