#include "route/record_store.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace route {
namespace {

using entry = std::pair<std::string, std::string>;  // key, text

std::vector<entry> contents(const record_store& store) {
  std::vector<entry> entries;
  for (const route_record& r : store.records()) entries.emplace_back(r.key_view(), r.text_view());
  return entries;
}

// Stores a line and says whether it counted as a duplicate, as the route pass does.
bool stored_as_duplicate(record_store& store, std::string_view callsign, std::string_view line) {
  store_record(store, callsign, line);
  const bool duplicate = store.duplicate_flag;
  store.duplicate_flag = false;
  return duplicate;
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

TEST(RecordStore, KeysAreCaseBlindAndKeptAsFirstWritten) {
  record_store store;
  EXPECT_FALSE(stored_as_duplicate(store, "q1abc", "X q1abc = a.b.c\n"));
  EXPECT_TRUE(stored_as_duplicate(store, "Q1ABC", "X Q1ABC = d.e.f\n"));
  EXPECT_TRUE(stored_as_duplicate(store, "Q1aBc", "X Q1aBc = g.h.i\n"));
  // Keys that share a beginning, or differ in a digit, are other keys.
  EXPECT_FALSE(stored_as_duplicate(store, "Q1AB", "X Q1AB = j.k.l\n"));
  EXPECT_FALSE(stored_as_duplicate(store, "Q1ABCD", "X Q1ABCD = m.n.o\n"));
  EXPECT_FALSE(stored_as_duplicate(store, "Q2ABC", "X Q2ABC = p.q.r\n"));
  EXPECT_EQ(contents(store), (std::vector<entry>{{"q1abc", "X Q1aBc = g.h.i\n"},
                                                 {"Q1AB", "X Q1AB = j.k.l\n"},
                                                 {"Q1ABCD", "X Q1ABCD = m.n.o\n"},
                                                 {"Q2ABC", "X Q2ABC = p.q.r\n"}}));
}

TEST(RecordStore, NewKeyClearsTheDuplicateFlag) {
  record_store store;
  store_record(store, "Q1ABC", "a\n");
  store_record(store, "Q1ABC", "b\n");
  EXPECT_TRUE(store.duplicate_flag);
  store_record(store, "Q2ABC", "c\n");
  EXPECT_FALSE(store.duplicate_flag);
}

TEST(RecordStore, KeepsTheOrderOfFirstAppearance) {
  record_store store;
  for (const char* key : {"Q3C", "Q1A", "q3c", "Q2B", "Q1a", "Q4D", "Q3C"})
    store_record(store, key, std::string(key) + "\n");
  EXPECT_EQ(
      contents(store),
      (std::vector<entry>{{"Q3C", "Q3C\n"}, {"Q1A", "Q1a\n"}, {"Q2B", "Q2B\n"}, {"Q4D", "Q4D\n"}}));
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
    store_record(store, "Q2XYZ", "X Q2XYZ before\n");
    size_t duplicates = 0;
    for (size_t i = 0; i < c.lines.size(); ++i)
      duplicates += stored_as_duplicate(store, i % 2 ? "q1abc" : "Q1ABC", c.lines[i]);
    store_record(store, "Q3XYZ", "X Q3XYZ after\n");
    EXPECT_EQ(duplicates, c.lines.size() - 1);
    EXPECT_EQ(contents(store),
              (std::vector<entry>{
                  {"Q2XYZ", "X Q2XYZ before\n"}, {"Q1ABC", c.kept}, {"Q3XYZ", "X Q3XYZ after\n"}}));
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
    EXPECT_EQ(contents(store), (std::vector<entry>{{"Q1ABC", line},
                                                   {"Q2ABC", "X Q2ABC = d.e.f\n"},
                                                   {"Q3ABC", "X Q3ABC = h.i.j\n"}}));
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
    ASSERT_FALSE(stored_as_duplicate(store, key_of(n, false), "first " + std::to_string(n) + "\n"))
        << n;
  for (int n = kKeys - 1; n >= 0; --n)
    ASSERT_TRUE(stored_as_duplicate(store, key_of(n, true), "again " + std::to_string(n) + "\n"))
        << n;
  const auto records = store.records();
  ASSERT_EQ(records.size(), size_t{kKeys});
  for (int n = 0; n < kKeys; ++n) {
    ASSERT_EQ(records[n].key_view(), key_of(n, false)) << n;
    ASSERT_EQ(records[n].text_view(), "again " + std::to_string(n) + "\n") << n;
  }
}

}  // namespace
}  // namespace route
