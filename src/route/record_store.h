// The record store: one route record per call sign, in order of first appearance, with
// call signs compared with letter case ignored, and a hash index so that a lookup does not
// walk the chain.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace route {

/// Lines beginning with these two bytes are never replaced once stored.
inline constexpr std::string_view priority_prefix = "P ";

/// A line number held in six bytes, so that a record needs no padding for it: numbers up to
/// 2^48 - 1 (a route file would need 512 TiB to hold more lines).
struct packed_line_number {
  unsigned char bytes[6];

  operator uint64_t() const {
    uint32_t low;
    uint16_t high;
    std::memcpy(&low, bytes, sizeof low);
    std::memcpy(&high, bytes + sizeof low, sizeof high);
    return uint64_t{high} << 32 | low;
  }
  packed_line_number& operator=(uint64_t number) {
    const auto low = static_cast<uint32_t>(number);
    const auto high = static_cast<uint16_t>(number >> 32);
    std::memcpy(bytes, &low, sizeof low);
    std::memcpy(bytes + sizeof low, &high, sizeof high);
    return *this;
  }
};

/// One call sign's record: its key, the line it keeps (LF included) and the number of the
/// route file's line that text came from. A record takes 48 bytes, three quarters of a cache
/// line: a line of up to 33 bytes is held inside it, a longer one in the store's blocks. The
/// key, the length and the line's first bytes, which a call sign met again looks at, lie in
/// its first 16 bytes and so always in one cache line.
struct alignas(16) route_record {
  static constexpr size_t kInlineText = 33;
  static constexpr uint8_t kHeldOutside = 0xFF;

  uint64_t folded_key;    // the call sign upper-cased, packed into eight bytes
  uint8_t inline_length;  // bytes in `text`, or kHeldOutside
  // The line itself, or (kHeldOutside) where it is held: pointer, length and capacity.
  char text[kInlineText];
  // Of the line `text` came from, as the pass storing it numbers lines.
  packed_line_number line_number;

  std::string_view text_view() const {
    if (inline_length != kHeldOutside) return {text, inline_length};
    const outside o = held_outside();
    return {o.bytes, o.length};
  }

  struct outside {
    char* bytes;
    uint32_t length;
    uint32_t capacity;
  };
  outside held_outside() const {
    outside o;
    std::memcpy(&o, text, sizeof o);
    return o;
  }
  void hold_outside(const outside& o) {
    std::memcpy(text, &o, sizeof o);
    inline_length = kHeldOutside;
  }
};
static_assert(sizeof(route_record) == 48);

/// What `store_record` did with a line.
enum class store_action : uint8_t {
  added,          // a new record: the call sign was not stored yet
  replaced,       // the call sign's record now keeps this line instead of its earlier one
  kept_priority,  // the call sign's record keeps its line, which begins with `priority_prefix`
};

/// What `store_record` did, and the record of the call sign.
struct stored {
  store_action action;
  const route_record* record;
};

/// A line that a record kept until `store_record` replaced it.
struct replaced_line {
  uint64_t line_number = 0;
  std::string text;
};

/// A call sign as the store looks it up: upper-cased and packed into eight bytes, and hashed.
struct store_key {
  uint64_t folded;
  uint64_t hash;
};

/// The key of a call sign of 1 to 8 bytes, none of them NUL (the key packs the bytes into a
/// zero-filled word).
store_key key_of(std::string_view callsign);

class record_store {
 public:
  record_store();
  record_store(const record_store&) = delete;
  record_store& operator=(const record_store&) = delete;

  /// The records in chain order: order of first appearance of their call signs.
  std::span<const route_record> records() const { return {records_.get(), record_count_}; }

  friend stored store_record(record_store& store, const store_key& key, std::string_view line,
                             uint64_t line_number, replaced_line* replaced);

  /// Hints that a call sign is about to be stored: starts bringing its index slot into the
  /// cache. Changes nothing. (Always inlined, as `prefetch_record` below.)
  [[gnu::always_inline]] friend void prefetch_index(const record_store& store,
                                                    const store_key& key) {
    __builtin_prefetch(&store.index_[store.home(tag_of(key))]);
  }

  /// The same for the record the call sign's index slots name, once they are at hand: a
  /// good part of the keys met again lie a slot or more past their home slot, mostly in the
  /// same cache line, so the first four slots of the probe are looked at. Always inlined:
  /// out of line, the compiler takes a function whose only effect is a prefetch for one
  /// without effect, and drops its calls.
  [[gnu::always_inline]] friend void prefetch_record(const record_store& store,
                                                     const store_key& key) {
    const uint32_t tag = tag_of(key);
    const size_t mask = store.index_size_ - 1;
    const size_t home = store.home(tag);
    for (size_t probe = 0; probe < 4; ++probe) {
      const slot& s = store.index_[(home + probe) & mask];
      if (s.record == 0) return;
      if (s.hash == tag) {
        // Its first 16 bytes are looked at, the line and its number written.
        const char* record = reinterpret_cast<const char*>(&store.records_[s.record - 1]);
        __builtin_prefetch(record, 1);
        __builtin_prefetch(record + sizeof(route_record) - 1, 1);
        return;
      }
    }
  }

 private:
  // An index slot: the high half of the key's hash, beside the record number + 1 (0 for an
  // empty slot), so that a probe touches a record only when the hashes agree. A key's probe
  // starts at the slot named by the top bits of its hash.
  struct slot {
    uint32_t hash;
    uint32_t record;
  };
  static uint32_t tag_of(const store_key& key) { return static_cast<uint32_t>(key.hash >> 32); }
  size_t home(uint32_t tag) const { return tag >> index_shift_; }
  char* hold(uint32_t length);
  void grow_records();
  void grow_index();
  void set_text(route_record& record, std::string_view line);

  // Tables on pages of their own, given back whole.
  struct unmap {
    size_t bytes;
    void operator()(void* table) const;
  };
  std::unique_ptr<route_record[], unmap> records_;
  size_t record_count_ = 0;
  size_t record_capacity_;
  std::unique_ptr<slot[], unmap> index_;
  size_t index_size_;
  int index_shift_;  // 32 - log2 of index_size_
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* block_free_ = nullptr;
  size_t block_left_ = 0;
};

/// Stores the route file's line number `line_number` under its call sign (1 to 8 bytes; a
/// valid call sign has 4 to 8): a new record, or, when the call sign is present already, that
/// record's line replaced unless the stored line begins with `priority_prefix`. When a line
/// is replaced and `replaced` is given, the line it replaces is copied there first.
stored store_record(record_store& store, std::string_view callsign, std::string_view line,
                    uint64_t line_number = 0, replaced_line* replaced = nullptr);

/// The same, with the call sign's key already at hand.
stored store_record(record_store& store, const store_key& key, std::string_view line,
                    uint64_t line_number, replaced_line* replaced = nullptr);

}  // namespace route
