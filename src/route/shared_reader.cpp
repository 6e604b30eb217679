#include "route/shared_reader.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <new>

#include "console/interruption.h"
#include "platform/disk.h"
#include "platform/wake_word.h"
#include "route/classify_line.h"
#include "route/record_store.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace route {

namespace {

// Batches in flight. The pass hands a batch back to be filled only once its lines and the
// lines read ahead of them have been taken: enough batches that the last of them reaches
// `kLinesReadAhead` past the first.
size_t ring_size(size_t batch_lines) {
  const size_t ahead = (judged_reader::kLinesReadAhead + batch_lines) / batch_lines;
  return std::max<size_t>(4, ahead + 2);
}

// Lines taken from the stream's buffer in one step.
constexpr size_t kLinesAtOnce = 64;

// No line that makes a record is shorter, line end included: a type token, a call sign of
// four and two address fields, with the spaces between.
constexpr int64_t kShortestRecordLine = 8;

// A count raised by one thread, on a cache line of its own.
struct alignas(64) padded_word {
  platform::wake_word word;
};

// A count large enough that every wait on a word raised to it is over.
constexpr uint32_t kReleaseAll = 1u << 30;
// Added to the count of batches handed over once the last has been: every wait on it is
// over too.
constexpr uint32_t kEnded = 1u << 29;

// A line handed from the thread that judged it to the thread of its share: the key of its
// call sign, its number in the batch and its length (packed into a word), where its bytes
// lie, and the bytes themselves when they fit, so that the thread storing it reads one
// entry after the other and no line at random.
struct handed_line {
  static constexpr size_t kInlineText = 32;
  store_key key;
  uint64_t place;  // number << 8 | length
  const char* start;
  char text[kInlineText];

  uint32_t number() const { return static_cast<uint32_t>(place >> 8); }
  size_t length() const { return place & 0xFF; }
  std::string_view line() const { return {length() <= kInlineText ? text : start, length()}; }
};
static_assert(sizeof(handed_line) == 64);

// Where a line lies, in one of the read buffers or in its batch's text, and its length.
struct line_place {
  const char* start;
  size_t length;
};

// The words of a cache line.
constexpr size_t kWordsPerCacheLine = 64 / sizeof(uint64_t);

// Read buffers the route file is read into in turn, so that the lines of the batches in
// flight stay where they were read.
constexpr size_t kReadBuffers = 8;

}  // namespace

struct shared_reader::batch {
  std::unique_ptr<char[]> text;          // the lines read into the line buffer
  std::unique_ptr<line_place[]> places;  // of each line
  std::unique_ptr<uint8_t[]> shares;     // of each line's call sign, or kDiscarded
  size_t count = 0;
  int64_t first_number = 0;  // of its first line
};

namespace {

// Where the lines one thread judged in a batch that go to one share lie among all the
// lines that thread hands on from the batch: side by side, share after share.
struct handed_lines {
  uint32_t first = 0;
  uint32_t count = 0;
};

}  // namespace

struct shared_reader::shared {
  std::unique_ptr<batch[]> ring;
  size_t ring_size;
  size_t batch_lines;
  unsigned threads;
  // The shares' stores, in the kept records.
  const std::vector<std::unique_ptr<record_store>>* stores;
  // A judging thread takes at most this many lines of a batch.
  size_t part;
  // For each batch place and judging thread, the lines it hands on, `part` places each;
  // and for each share, where its lines lie among them.
  std::unique_ptr<handed_line[]> handed_area;
  std::unique_ptr<handed_lines[]> handed;
  // For each judging thread, `part` places where it keeps a batch's lines as it judges
  // them, in file order, before it hands them on share by share.
  std::unique_ptr<handed_line[]> judging_area;
  // For each batch place and share: a mask of the batch's lines that made a new record in
  // the share's store, `mask_words` words.
  std::unique_ptr<uint64_t[]> new_record_words;
  uint64_t* new_records;  // in them, where a cache line begins
  size_t mask_words;
  padded_word filled;                     // batches handed to the threads, and kEnded
  std::unique_ptr<padded_word[]> judged;  // by each thread, batches judged
  std::unique_ptr<padded_word[]> stored;  // by each thread, batches stored
  std::atomic<bool> stopping{false};
  std::atomic<bool> out_of_memory{false};

  size_t place(uint32_t batch_number) const { return batch_number % ring_size; }
  handed_lines& handed_to(uint32_t batch_number, unsigned judge, unsigned share) {
    return handed[(place(batch_number) * threads + judge) * threads + share];
  }
  handed_line* handed_by(uint32_t batch_number, unsigned judge) {
    return handed_area.get() + (place(batch_number) * threads + judge) * part;
  }
  uint64_t* new_records_of(uint32_t batch_number, unsigned share = 0) {
    return new_records + (place(batch_number) * threads + share) * mask_words;
  }
};

namespace {

// Stores made past the cache. What the pass hands over is read by a thread and never again
// by the pass; a store into a cache line that thread still holds from the last batch in the
// same place would wait for the line to come back.
void put_past_cache(line_place* to, const char* start, size_t length) {
#if defined(__SSE2__) && defined(__x86_64__)
  auto* words = reinterpret_cast<long long*>(to);
  _mm_stream_si64(words, reinterpret_cast<long long>(start));
  _mm_stream_si64(words + 1, static_cast<long long>(length));
#else
  *to = {start, length};
#endif
}

// A handed line, copied whole.
void put_past_cache(handed_line* to, const handed_line& from) {
#if defined(__SSE2__) && defined(__x86_64__)
  auto* words = reinterpret_cast<long long*>(to);
  long long copy[sizeof(handed_line) / 8];
  std::memcpy(copy, &from, sizeof copy);
  for (size_t i = 0; i < sizeof(handed_line) / 8; ++i) _mm_stream_si64(words + i, copy[i]);
#else
  *to = from;
#endif
}

// A copy of a line followed by a NUL, as the judge reads it. Not a byte past the line is
// loaded: the pass's thread may be turning the CR of a later line of the same read buffer
// into an LF. Pieces of fixed size, the last of them overlapping the one before.
void copy_terminated(char* to, const line_place& p) {
  const char* const from = p.start;
  const size_t n = p.length;
  if (n >= 16) {
    for (size_t at = 0; at + 16 < n; at += 16) std::memcpy(to + at, from + at, 16);
    std::memcpy(to + n - 16, from + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else {
    for (size_t i = 0; i < n; ++i) to[i] = from[i];
  }
  to[n] = '\0';
}

// The stores made past the cache are seen by the threads before what follows.
void settle_stores() {
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

// The share of the keys a call sign falls in: taken from the low half of its hash, which the
// store's index does not use.
uint8_t share_of(const store_key& key, unsigned shares) {
  return static_cast<uint8_t>((uint64_t{static_cast<uint32_t>(key.hash)} * shares) >> 32);
}

// Judges this thread's part of a batch: each accepted line is handed to the thread of its
// call sign's share; every line's share, or kDiscarded, goes into the batch. The lines
// handed on lie side by side, those of one share after those of the share before, so that
// they take no more memory whatever the number of shares.
void judge(shared_reader::shared& s, uint32_t number, unsigned me) {
  shared_reader::batch& b = s.ring[s.place(number)];
  const size_t from = b.count * me / s.threads;
  const size_t to = b.count * (me + 1) / s.threads;
  handed_line* const judged = s.judging_area.get() + me * s.part;
  std::array<uint32_t, pass_threads::kMostThreadsEver> count{};
  size_t accepted = 0;
  // The line being judged, and the NUL after it.
  char line[kRouteLineCapacity];
  for (size_t i = from; i < to; ++i) {
    if (i + 8 < to) __builtin_prefetch(b.places[i + 8].start);
    const line_place p = b.places[i];
    copy_terminated(line, p);
    const line_verdict v = classify_terminated_line({line, p.length});
    uint8_t share = shared_reader::kDiscarded;
    if (v.accepted()) {
      const store_key key = key_of(v.callsign);
      share = share_of(key, s.threads);
      handed_line& h = judged[accepted++];
      h.key = key;
      h.place = uint64_t{i} << 8 | p.length;
      h.start = p.start;
      // `line` holds kRouteLineCapacity bytes, more than kInlineText.
      std::memcpy(h.text, line, handed_line::kInlineText);
      ++count[share];
    }
    b.shares[i] = share;
  }
  std::array<uint32_t, pass_threads::kMostThreadsEver> next;
  uint32_t first = 0;
  for (unsigned t = 0; t < s.threads; ++t) {
    s.handed_to(number, me, t) = {first, count[t]};
    next[t] = first;
    first += count[t];
  }
  handed_line* const handed = s.handed_by(number, me);
  size_t k = 0;
  for (size_t i = from; i < to; ++i)
    if (const uint8_t share = b.shares[i]; share != shared_reader::kDiscarded)
      put_past_cache(handed + next[share]++, judged[k++]);
  settle_stores();
}

// Stores the lines of this thread's share of a batch, in file order (the judging threads
// took the batch's parts in order), each index slot and record asked for into the cache
// some lines ahead of its store.
void store(shared_reader::shared& s, uint32_t number, unsigned me) {
  const shared_reader::batch& b = s.ring[s.place(number)];
  record_store& into = *(*s.stores)[me];
  uint64_t* const added = s.new_records_of(number, me);
  std::fill_n(added, s.mask_words, 0);
  constexpr size_t kIndexAhead = 16;
  constexpr size_t kRecordAhead = 8;
  for (unsigned judge = 0; judge < s.threads; ++judge) {
    const handed_lines& from = s.handed_to(number, judge, me);
    const handed_line* const lines = s.handed_by(number, judge) + from.first;
    const size_t count = from.count;
    const auto ask_for = [&](const handed_line& l) {
      prefetch_index(into, l.key);
      if (l.length() > handed_line::kInlineText) __builtin_prefetch(l.start);
    };
    for (size_t i = 0; i < std::min(count, kIndexAhead); ++i) ask_for(lines[i]);
    for (size_t i = 0; i < count; ++i) {
      if (i + kIndexAhead < count) ask_for(lines[i + kIndexAhead]);
      if (i + kRecordAhead < count) prefetch_record(into, lines[i + kRecordAhead].key);
      const handed_line& l = lines[i];
      const stored done =
          store_record(into, l.key, l.line(), static_cast<uint64_t>(b.first_number) + l.number());
      added[l.number() / 64] |= uint64_t{done.action == store_action::added} << (l.number() % 64);
    }
  }
}

void release_everyone(shared_reader::shared& s) {
  s.stopping.store(true);
  platform::raise_to(s.filled.word, kReleaseAll);
  for (unsigned t = 0; t < s.threads; ++t) {
    platform::raise_to(s.judged[t].word, kReleaseAll);
    platform::raise_to(s.stored[t].word, kReleaseAll);
  }
}

// Whether batch `number` is handed over, as the count of batches handed over says.
bool handed_over(uint32_t filled, uint32_t number) {
  if ((filled & kEnded) == 0) return true;  // the wait for it is over
  return number < (filled & ~kEnded);
}

void work(void* context, unsigned me) {
  shared_reader::shared& s = *static_cast<shared_reader::shared*>(context);
  try {
    for (uint32_t k = 0;; ++k) {
      // The pass may take a while to fill the next batch: nap while waiting, so that
      // handing it over never costs the pass a wake.
      const uint32_t filled = platform::poll_for(s.filled.word, k + 1);
      if (s.stopping.load(std::memory_order_acquire)) return;
      const bool judging = handed_over(filled, k);
      if (judging) {
        judge(s, k, me);
        platform::raise_to(s.judged[me].word, k + 1);
      }
      // A batch behind: every thread has most likely judged it by now.
      if (k > 0) {
        for (unsigned t = 0; t < s.threads; ++t)
          if (t != me) platform::wait_for(s.judged[t].word, k);
        if (s.stopping.load(std::memory_order_acquire)) return;
        store(s, k - 1, me);
        platform::raise_to(s.stored[me].word, k);
      }
      if (!judging) return;
    }
  } catch (const std::bad_alloc&) {
    s.out_of_memory.store(true);
    release_everyone(s);
  }
}

}  // namespace

shared_reader::shared_reader(dostext::text_stream& route, kept_records& kept, unsigned threads,
                             size_t batch_lines)
    : route_(route), order_(kept.order) {
  static_assert(kRouteLineCapacity <= 256);  // a line's length fits in a byte
  // A line's number in its batch fits in 24 bits.
  batch_lines = std::min<size_t>(batch_lines, size_t{1} << 24);
  auto s = std::make_unique<shared>();
  s->ring_size = ring_size(batch_lines);
  s->batch_lines = batch_lines;
  s->threads = threads;
  s->ring = std::make_unique<batch[]>(s->ring_size);
  for (size_t i = 0; i < s->ring_size; ++i) {
    batch& b = s->ring[i];
    // Left uninitialised: only the pages the lines reach are ever touched.
    b.text.reset(new char[batch_lines * kRouteLineCapacity]);
    b.places.reset(new line_place[batch_lines]);
    b.shares.reset(new uint8_t[batch_lines]);
  }
  s->part = (batch_lines + threads - 1) / threads;
  // Left uninitialised: only the places lines reach are ever touched.
  s->handed_area.reset(new handed_line[s->ring_size * threads * s->part]);
  s->handed = std::make_unique<handed_lines[]>(s->ring_size * threads * threads);
  s->judging_area.reset(new handed_line[threads * s->part]);
  // Each share's masks on cache lines of their own, as each is written by its own thread.
  s->mask_words =
      (batch_lines + 64 * kWordsPerCacheLine - 1) / (64 * kWordsPerCacheLine) * kWordsPerCacheLine;
  const size_t every_mask_word = s->ring_size * threads * s->mask_words;
  s->new_record_words.reset(new uint64_t[every_mask_word + kWordsPerCacheLine]);
  void* start = s->new_record_words.get();
  size_t room = (every_mask_word + kWordsPerCacheLine) * sizeof(uint64_t);
  s->new_records =
      static_cast<uint64_t*>(std::align(64, every_mask_word * sizeof(uint64_t), start, room));
  reads_ = std::make_unique<std::unique_ptr<char[]>[]>(kReadBuffers);
  const size_t read_size = route.buffer_size();
  for (size_t i = 0; i < kReadBuffers; ++i)
    reads_[i] = std::make_unique_for_overwrite<char[]>(read_size);
  read_users_ = std::make_unique<uint32_t[]>(kReadBuffers);
  s->judged = std::make_unique<padded_word[]>(threads);
  s->stored = std::make_unique<padded_word[]>(threads);
  mask_words_ = s->mask_words;
  shares_count_ = threads;
  kept.shares.clear();
  // Each share's tables hold room for as many records as the whole file could give, so that
  // none moves while the threads beside it run.
  const size_t expected = static_cast<size_t>(
      std::max<int64_t>(platform::file_size(route.file()), 0) / kShortestRecordLine);
  for (unsigned t = 0; t < threads; ++t)
    kept.shares.push_back(std::make_unique<record_store>(expected));
  s->stores = &kept.shares;
  shared_ = std::move(s);
  if (threads_.start(threads, work, shared_.get()) == 0) kept.shares.clear();
}

shared_reader::~shared_reader() {
  stop();
  // The read buffers go with the reader: the stream's later reads (the bytes after a Ctrl-Z,
  // read on to the end) go into its own buffer again, never into freed memory.
  dostext::read_next_into(route_, nullptr);
}

void shared_reader::stop() {
  if (!running()) return;
  release_everyone(*shared_);
  threads_.join();
}

// Reads lines into the next free batch, up to a full one, the end of the file, a read
// failure, or the line before which the pass alone would have stopped reading because it
// was about to find an interruption recorded. False when nothing more can be read.
bool shared_reader::fill_batch() {
  if (!more_) return false;
  shared& s = *shared_;
  batch& b = s.ring[s.place(filled_)];
  b.first_number = lines_read_ + 1;
  size_t count = 0;
  size_t used = 0;
  // The threads store a batch once the next is handed over: a batch that ends because the
  // next read buffer is still in use goes to them even without a line.
  bool waiting_for_buffer = false;
  while (count < s.batch_lines) {
    // Alone, the pass looks at line `looked` once it has read up to this one.
    const int64_t looked = lines_read_ + 1 - (judged_reader::kLinesReadAhead + 1);
    if (looked > 0 && (looked & kInterruptionCheck) == 0) {
      const size_t at = static_cast<size_t>(looked / (kInterruptionCheck + 1));
      if (seen_.size() <= at) seen_.resize(at + 1, -1);
      // Looked at once: a fill that stopped before this line looks again only at what it saw.
      if (seen_[at] < 0) seen_[at] = console::interrupted() ? 1 : 0;
      if (seen_[at] != 0) {
        more_ = false;
        break;
      }
    }
    // The lines up to the next one before which the pass alone would look, taken from the
    // stream's buffer in one step where they lie whole in it, else the next one alone.
    const int64_t next_look =
        (std::max<int64_t>(looked, 0) / (kInterruptionCheck + 1) + 1) * (kInterruptionCheck + 1);
    const size_t before_look =
        static_cast<size_t>(next_look + judged_reader::kLinesReadAhead + 1 - (lines_read_ + 1));
    std::array<std::string_view, kLinesAtOnce> lines;
    size_t taken =
        dostext::take_whole_lines(route_, kRouteLineCapacity, lines.data(),
                                  std::min({s.batch_lines - count, before_look, kLinesAtOnce}));
    if (taken == 0) {
      // A read may come: it goes into the next read buffer once no batch still to be
      // taken holds a line of it. Until then this batch ends here.
      const size_t next = (reading_ + 1) % kReadBuffers;
      if (read_users_[next] > taken_) {
        waiting_for_buffer = true;
        break;
      }
      dostext::read_next_into(route_, reads_[next].get());
      lines[0] = dostext::read_line_view(route_, line_);
      if (dostext::read_buffer(route_) == reads_[next].get()) reading_ = next;
      if (lines[0].empty()) {
        more_ = false;
        break;
      }
      taken = 1;
      // A line read into the line buffer is kept in the batch's text.
      if (lines[0].data() == line_.bytes.get()) {
        char* const kept = b.text.get() + used;
        std::memcpy(kept, lines[0].data(), lines[0].size());
        put_past_cache(&b.places[count++], kept, lines[0].size());
        used += lines[0].size();
        ++lines_read_;
        continue;
      }
    }
    lines_read_ += static_cast<int64_t>(taken);
    read_users_[reading_] = filled_ + 1;
    for (size_t i = 0; i < taken; ++i)
      put_past_cache(&b.places[count++], lines[i].data(), lines[i].size());
  }
  const bool handed = count > 0 || waiting_for_buffer;
  if (handed) {
    b.count = count;
    settle_stores();
    ++filled_;
    platform::raise_to(s.filled.word, filled_);
  }
  // No batch follows the last one handed over.
  if (!more_) platform::raise_to(s.filled.word, filled_ | kEnded);
  return handed;
}

// Hands the batch in hand back, fills every free batch, and takes the next one once every
// thread has stored it. False when no line is left.
bool shared_reader::take_batch() {
  shared& s = *shared_;
  if (shares_ != nullptr) {
    ++taken_;
    shares_ = nullptr;
  }
  while (filled_ - taken_ < s.ring_size && fill_batch()) {
  }
  if (taken_ == filled_) return false;
  for (unsigned t = 0; t < s.threads; ++t) platform::wait_for(s.stored[t].word, taken_ + 1);
  if (s.out_of_memory.load()) throw std::bad_alloc();
  const batch& b = s.ring[s.place(taken_)];
  shares_ = b.shares.get();
  at_ = 0;
  in_hand_ = b.count;
  new_records_ = s.new_records_of(taken_);
  return true;
}

bool shared_reader::interruption_seen_at(int64_t number) {
  const size_t at = static_cast<size_t>(number / (kInterruptionCheck + 1));
  if (at < seen_.size() && seen_[at] >= 0) return seen_[at] != 0;
  // Reading ended before: every read the pass alone would have made is made.
  return console::interrupted();
}

}  // namespace route
