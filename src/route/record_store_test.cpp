#include "route/record_store.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace route {
namespace {

using entry = std::pair<uint64_t, std::string>;  // line number, text

std::vector<entry> contents(const record_store& store) {
  std::vector<entry> entries;
  for (const route_record& r : store.records()) entries.emplace_back(r.line_number, r.text_view());
  return entries;
}

// Stores a line and says whether it counted as a duplicate, as the route pass does.
bool stored_as_duplicate(record_store& store, std::string_view callsign, std::string_view line,
                         uint64_t number = 0) {
  return store_record(store, callsign, line, number).action != store_action::added;
}

// Two call signs share a key exactly when they are equal with the letters a to z taken as
// A to Z: every pair of byte values, at every place of an eight-byte call sign.
TEST(RecordStore, KeysFoldOnlyTheLettersAToZ) {
  const auto fold = [](int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; };
  for (size_t at = 0; at < 8; ++at) {
    std::string a = "Q1ABCDEF", b = a;
    for (int x = 0; x < 256; ++x) {
      a[at] = static_cast<char>(x);
      for (int y = 0; y < 256; ++y) {
        b[at] = static_cast<char>(y);
        ASSERT_EQ(key_of(a).folded == key_of(b).folded, fold(x) == fold(y))
            << "place " << at << ": " << x << " against " << y;
      }
    }
  }
}

TEST(RecordStore, KeysAreCaseBlind) {
  record_store store;
  EXPECT_FALSE(stored_as_duplicate(store, "q1abc", "X q1abc = a.b.c\n", 1));
  EXPECT_TRUE(stored_as_duplicate(store, "Q1ABC", "X Q1ABC = d.e.f\n", 2));
  EXPECT_TRUE(stored_as_duplicate(store, "Q1aBc", "X Q1aBc = g.h.i\n", 3));
  // Keys that share a beginning, or differ in a digit, are other keys.
  EXPECT_FALSE(stored_as_duplicate(store, "Q1AB", "X Q1AB = j.k.l\n", 4));
  EXPECT_FALSE(stored_as_duplicate(store, "Q1ABCD", "X Q1ABCD = m.n.o\n", 5));
  EXPECT_FALSE(stored_as_duplicate(store, "Q2ABC", "X Q2ABC = p.q.r\n", 6));
  EXPECT_EQ(contents(store), (std::vector<entry>{{3, "X Q1aBc = g.h.i\n"},
                                                 {4, "X Q1AB = j.k.l\n"},
                                                 {5, "X Q1ABCD = m.n.o\n"},
                                                 {6, "X Q2ABC = p.q.r\n"}}));
}

// What each store did, the record it names, and the line it replaced, as a dry run sees it.
TEST(RecordStore, SaysWhatItDidAndWhichRecordItTouched) {
  record_store store;
  replaced_line replaced;
  stored s = store_record(store, "Q1ABC", "X Q1ABC = a.b.c\n", 1, &replaced);
  EXPECT_EQ(s.action, store_action::added);
  EXPECT_EQ(s.record, &store.records()[0]);
  s = store_record(store, "Q2ABC", "X Q2ABC = a.b.c\n", 2, &replaced);
  EXPECT_EQ(s.action, store_action::added);
  EXPECT_EQ(s.record, &store.records()[1]);

  const std::string long_line = "X Q1ABC = " + std::string(100, 'L') + ".Q.Q\n";
  s = store_record(store, "q1abc", long_line, 3, &replaced);
  EXPECT_EQ(s.action, store_action::replaced);
  EXPECT_EQ(s.record, &store.records()[0]);
  EXPECT_EQ(replaced.line_number, 1u);
  EXPECT_EQ(replaced.text, "X Q1ABC = a.b.c\n");
  EXPECT_EQ(s.record->line_number, 3u);
  EXPECT_EQ(s.record->text_view(), long_line);

  // A line held outside the record, replaced by another one that reuses its room.
  const std::string other_long = "X Q1ABC = " + std::string(90, 'M') + ".Q.Q\n";
  s = store_record(store, "Q1ABC", other_long, 4, &replaced);
  EXPECT_EQ(s.action, store_action::replaced);
  EXPECT_EQ(replaced.line_number, 3u);
  EXPECT_EQ(replaced.text, long_line);

  s = store_record(store, "Q1ABC", "P Q1ABC = a.b.c\n", 5, &replaced);
  EXPECT_EQ(s.action, store_action::replaced);
  EXPECT_EQ(replaced.line_number, 4u);
  EXPECT_EQ(replaced.text, other_long);
  replaced = {};
  s = store_record(store, "Q1ABC", "X Q1ABC = d.e.f\n", 6, &replaced);
  EXPECT_EQ(s.action, store_action::kept_priority);
  EXPECT_EQ(s.record, &store.records()[0]);
  EXPECT_EQ(s.record->line_number, 5u);
  EXPECT_EQ(replaced.line_number, 0u) << "nothing replaced";
  // Without a place for the replaced line the store does the same.
  s = store_record(store, "Q2ABC", "X Q2ABC = g.h.i\n", 7);
  EXPECT_EQ(s.action, store_action::replaced);
  EXPECT_EQ(contents(store),
            (std::vector<entry>{{5, "P Q1ABC = a.b.c\n"}, {7, "X Q2ABC = g.h.i\n"}}));
}

TEST(RecordStore, KeepsTheOrderOfFirstAppearance) {
  record_store store;
  uint64_t number = 0;
  for (const char* key : {"Q3C", "Q1A", "q3c", "Q2B", "Q1a", "Q4D", "Q3C"})
    store_record(store, key, std::string(key) + "\n", ++number);
  EXPECT_EQ(contents(store),
            (std::vector<entry>{{7, "Q3C\n"}, {5, "Q1a\n"}, {4, "Q2B\n"}, {6, "Q4D\n"}}));
}

TEST(RecordStore, APriorityLineIsNeverReplaced) {
  struct priority_case {
    std::vector<std::string> lines;  // all for one call sign
    std::string kept;
  };
  const priority_case cases[] = {
      {{"X Q1ABC a\n", "X Q1ABC b\n"}, "X Q1ABC b\n"},
      {{"P Q1ABC a\n", "X Q1ABC b\n"}, "P Q1ABC a\n"},
      {{"X Q1ABC a\n", "P Q1ABC b\n"}, "P Q1ABC b\n"},
      {{"P Q1ABC a\n", "P Q1ABC b\n"}, "P Q1ABC a\n"},
      // Only the second line has the prefix: it replaces the first and wins over the third.
      {{"X Q1ABC a\n", "P Q1ABC b\n", "X Q1ABC c\n"}, "P Q1ABC b\n"},
      {{"X Q1ABC a\n", "X Q1ABC b\n", "P Q1ABC c\n", "P Q1ABC d\n", "X Q1ABC e\n"}, "P Q1ABC c\n"},
      // The prefix is exactly a capital P and a blank.
      {{"p Q1ABC a\n", "X Q1ABC b\n"}, "X Q1ABC b\n"},
      {{"P\tQ1ABC a\n", "X Q1ABC b\n"}, "X Q1ABC b\n"},
      {{"PX Q1ABC a\n", "X Q1ABC b\n"}, "X Q1ABC b\n"},
      {{" P Q1ABC a\n", "X Q1ABC b\n"}, "X Q1ABC b\n"},
      {{"P", "X Q1ABC b\n"}, "X Q1ABC b\n"},
      {{"P ", "X Q1ABC b\n"}, "P "},
  };
  for (const priority_case& c : cases) {
    SCOPED_TRACE("first line \"" + c.lines.front() + "\"");
    record_store store;
    store_record(store, "Q2XYZ", "X Q2XYZ before\n", 1);
    size_t duplicates = 0;
    uint64_t kept_number = 0;
    for (size_t i = 0; i < c.lines.size(); ++i) {
      duplicates += stored_as_duplicate(store, i % 2 ? "q1abc" : "Q1ABC", c.lines[i], i + 2);
      if (c.lines[i] == c.kept) kept_number = i + 2;
    }
    store_record(store, "Q3XYZ", "X Q3XYZ after\n", 99);
    EXPECT_EQ(duplicates, c.lines.size() - 1);
    EXPECT_EQ(contents(store),
              (std::vector<entry>{
                  {1, "X Q2XYZ before\n"}, {kept_number, c.kept}, {99, "X Q3XYZ after\n"}}));
  }
}

TEST(RecordStore, ReplacingLinesOfAnyLengthLeaveOtherRecordsAlone) {
  record_store store;
  store_record(store, "Q1ABC", "X Q1ABC = a.b.c\n");
  store_record(store, "Q2ABC", "X Q2ABC = d.e.f\n");
  const std::string long_line = "X Q1ABC = " + std::string(300, 'L') + ".Q.Q\n";
  const std::string huge_line = "X Q1ABC = " + std::string(1 << 20, 'H') + ".Q.Q\n";
  for (const std::string& line :
       {long_line, std::string("X Q1ABC = g\n"), huge_line, long_line, std::string("Q\n")}) {
    store_record(store, "Q1ABC", line);
    store_record(store, "Q3ABC", "X Q3ABC = h.i.j\n");
    EXPECT_EQ(contents(store),
              (std::vector<entry>{{0, line}, {0, "X Q2ABC = d.e.f\n"}, {0, "X Q3ABC = h.i.j\n"}}));
  }
}

TEST(RecordStore, ManyKeysStayFindableInOrder) {
  // Distinct call signs of 4 to 8 bytes: four letters numbering the key, then 0 to 4 digits,
  // in mixed letter case.
  auto key_of = [](int n, bool flipped) {
    std::string key;
    for (int i = 0, rest = n; i < 4; ++i, rest /= 26) {
      const bool lower = ((n >> i) & 1) != flipped;
      key += static_cast<char>((lower ? 'a' : 'A') + rest % 26);
    }
    for (int i = 0; i < n % 5; ++i) key += static_cast<char>('0' + (n / 7 + i) % 10);
    return key;
  };
  constexpr int kKeys = 200'000;
  record_store store;
  for (int n = 0; n < kKeys; ++n)
    ASSERT_FALSE(stored_as_duplicate(store, key_of(n, false), "first " + std::to_string(n) + "\n",
                                     static_cast<uint64_t>(n)))
        << n;
  for (int n = kKeys - 1; n >= 0; --n)
    ASSERT_TRUE(stored_as_duplicate(store, key_of(n, true), "again " + std::to_string(n) + "\n",
                                    static_cast<uint64_t>(kKeys + n)))
        << n;
  const auto records = store.records();
  ASSERT_EQ(records.size(), size_t{kKeys});
  for (int n = 0; n < kKeys; ++n) {
    ASSERT_EQ(records[n].line_number, static_cast<uint64_t>(kKeys + n)) << n;
    ASSERT_EQ(records[n].text_view(), "again " + std::to_string(n) + "\n") << n;
  }
}

// Call signs whose hashes all begin with the same high bits share one home slot at every size
// of the index, the last one or the first: each lengthens one cluster, which runs over the
// index's end and goes on at its start, through every doubling.
TEST(RecordStore, KeysOfOneHomeSlotStayFindableAsTheIndexGrows) {
  for (const uint64_t top : {uint64_t{0}, uint64_t{0x3FF}}) {
    SCOPED_TRACE("hashes beginning with " + std::to_string(top));
    std::vector<std::string> keys;
    for (uint64_t n = 0; keys.size() < 3000; ++n) {
      std::string key = "Q" + std::to_string(n);
      if (route::key_of(key).hash >> 54 == top) keys.push_back(key);
    }
    // Mixed with keys of every home slot, so that the clusters meet others.
    record_store store;
    std::vector<std::string> order;
    for (size_t i = 0; i < keys.size(); ++i) {
      order.push_back(keys[i]);
      order.push_back("R" + std::to_string(i));
    }
    for (size_t i = 0; i < order.size(); ++i)
      ASSERT_FALSE(stored_as_duplicate(store, order[i], order[i] + "\n", i)) << order[i];
    for (size_t i = 0; i < order.size(); ++i)
      ASSERT_TRUE(stored_as_duplicate(store, order[i], order[i] + " again\n", i)) << order[i];
    const auto records = store.records();
    ASSERT_EQ(records.size(), order.size());
    for (size_t i = 0; i < order.size(); ++i)
      ASSERT_EQ(records[i].text_view(), order[i] + " again\n");
  }
}

// Call signs whose hashes begin with four zero bits: all of them have their homes in the
// first sixteenth of the index, where they make one cluster longer than that part, with homes
// rising slowly along it, through every doubling.
TEST(RecordStore, KeysCrowdedAtTheStartStayFindableAsTheIndexGrows) {
  std::vector<std::string> keys;
  for (uint64_t n = 0; keys.size() < 20'000; ++n) {
    std::string key = "C" + std::to_string(n);
    if (route::key_of(key).hash >> 60 == 0) keys.push_back(key);
  }
  record_store store;
  for (size_t i = 0; i < keys.size(); ++i) {
    ASSERT_FALSE(stored_as_duplicate(store, keys[i], keys[i] + "\n", i)) << keys[i];
    // Every key stored so far is found again just after each doubling, before later keys
    // could fill what it left empty.
    if (i > 0 && (i & (i - 1)) == 0) {
      for (size_t j = 0; j <= i; ++j)
        ASSERT_TRUE(stored_as_duplicate(store, keys[j], keys[j] + "\n", j)) << keys[j];
    }
  }
  ASSERT_EQ(store.records().size(), keys.size());
}

}  // namespace
}  // namespace route
