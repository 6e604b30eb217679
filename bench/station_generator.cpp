// Writes a synthetic route file for the benchmark: DOS text lines of the shape a station's
// HROUTE.SYS has ("X Q1ABC = Q9BBS.#REG.CTY.EU"), with comments, malformed lines, call
// signs that come back in other letter cases and with new addresses, and "P " lines. The
// same seed always gives the same bytes.
//
//   vaskel_station_generator LINES CALLS SEED PATH
//
// LINES lines in all, of which the well-formed ones carry exactly CALLS distinct call signs
// (letter case ignored).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

// splitmix64: small, fast, and the same on every machine.
struct random_source {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint64_t below(uint64_t n) { return next() % n; }
  bool chance(unsigned per_mille) { return below(1000) < per_mille; }
};

enum class line_kind : uint8_t { route, comment, malformed };

constexpr unsigned kCommentPerMille = 30;
constexpr unsigned kMalformedPerMille = 20;
constexpr unsigned kPriorityPerMille = 25;      // route lines of type P
constexpr unsigned kCaseVariantPerMille = 250;  // repeated call signs in another case
constexpr unsigned kFirstInLowerPerMille = 40;

// Call-sign shapes, each a block of codes: letter prefix (1 or 2 letters), digit, suffix of
// 3 or 2 letters; or digit, letter, digit, 3 letters. Every one is a valid call sign.
constexpr uint64_t kPrefixes = 26 + 26 * 26;
constexpr uint64_t kShapeLong = kPrefixes * 10 * 26 * 26 * 26;
constexpr uint64_t kShapeShort = kPrefixes * 10 * 26 * 26;
constexpr uint64_t kShapeTwoDigits = 10 * 26 * 10 * 26 * 26 * 26;
constexpr uint64_t kCodes = kShapeLong + kShapeShort + kShapeTwoDigits;
constexpr uint64_t kScatter = 2654435761ull;  // prime, coprime with kCodes

void put_letters(std::string& out, uint64_t value, int count) {
  char letters[8];
  for (int i = count - 1; i >= 0; --i) {
    letters[i] = static_cast<char>('A' + value % 26);
    value /= 26;
  }
  out.append(letters, count);
}

void put_prefix(std::string& out, uint64_t prefix) {
  if (prefix < 26)
    put_letters(out, prefix, 1);
  else
    put_letters(out, prefix - 26, 2);
}

// Call sign number `n` (distinct numbers give distinct call signs).
std::string callsign(uint64_t n) {
  uint64_t code = (n * kScatter) % kCodes;
  std::string out;
  if (code < kShapeLong) {
    put_prefix(out, code / (10 * 17576));
    out += static_cast<char>('0' + code / 17576 % 10);
    put_letters(out, code % 17576, 3);
  } else if ((code -= kShapeLong) < kShapeShort) {
    put_prefix(out, code / (10 * 676));
    out += static_cast<char>('0' + code / 676 % 10);
    put_letters(out, code % 676, 2);
  } else {
    code -= kShapeShort;
    out += static_cast<char>('0' + code / (26 * 10 * 17576));
    put_letters(out, code / (10 * 17576) % 26, 1);
    out += static_cast<char>('0' + code / 17576 % 10);
    put_letters(out, code % 17576, 3);
  }
  return out;
}

std::string in_mixed_case(std::string text, random_source& r) {
  const bool all = r.chance(500);
  for (char& c : text)
    if (c >= 'A' && c <= 'Z' && (all || r.chance(500))) c = static_cast<char>(c - 'A' + 'a');
  return text;
}

const char* const kRegions[] = {"#LOM", "#LAZ", "#TOS", "#PIE", "#VEN", "#SIC",
                                "#CAM", "#PUG", "#EMR", "#LIG", "#SAR", "#FVG"};
const char* const kCountries[] = {"ITA", "DEU", "FRA", "ESP", "CHE", "AUT", "GBR", "NLD", "BEL"};
const char* const kContinents[] = {"EU", "EU", "EU", "EU", "NA", "SA", "AS", "OC", "AF"};

template <size_t N>
const char* pick(const char* const (&table)[N], random_source& r) {
  return table[r.below(N)];
}

// The hierarchical address of a home station: call.#region.country.continent, the region
// left out now and then.
std::string address(random_source& r, uint64_t bbs_count) {
  std::string out = callsign(1'000'000'000ull + r.below(bbs_count));
  if (!r.chance(200)) {
    out += '.';
    out += pick(kRegions, r);
  }
  out += '.';
  out += pick(kCountries, r);
  out += '.';
  out += pick(kContinents, r);
  return out;
}

char type_letter(random_source& r) {
  if (r.chance(kPriorityPerMille)) return 'P';
  static const char kTypes[] = "XXXXXXBBU";
  return kTypes[r.below(sizeof kTypes - 1)];
}

// The blanks around "=": mostly one blank each side, sometimes none, two, or a tab.
const char* separator(random_source& r) {
  const uint64_t k = r.below(100);
  if (k < 90) return " = ";
  if (k < 94) return "=";
  if (k < 97) return "  =  ";
  return "\t=\t";
}

std::string route_line(random_source& r, const std::string& call, uint64_t bbs_count) {
  std::string line(1, type_letter(r));
  line += r.chance(20) ? "  " : " ";
  line += call;
  line += separator(r);
  line += address(r, bbs_count);
  return line;
}

std::string comment_line(random_source& r) {
  static const char* const kTexts[] = {"#", "# route aggiornate dalla rete",
                                       "# tipo nominativo indirizzo gerarchico",
                                       "#---------------------------------------", "## vecchie"};
  return pick(kTexts, r);
}

// A line that one test or another turns away.
std::string malformed_line(random_source& r, uint64_t bbs_count) {
  const std::string call = callsign(2'000'000'000ull + r.below(1u << 20));
  switch (r.below(10)) {
    case 0:  // one dot only
      return "X " + call + " = " + call + ".ITA";
    case 1:  // no address
      return "X " + call;
    case 2:  // three digits
      return "X Q1A2B3C = " + address(r, bbs_count);
    case 3:  // one digit, in first place
      return "X 1QAB" + std::string(1, static_cast<char>('A' + r.below(26))) + " = " +
             address(r, bbs_count);
    case 4:  // last character a digit
      return "X " + call + "7 = " + address(r, bbs_count);
    case 5:  // too short
      return "X QAB = " + address(r, bbs_count);
    case 6:  // too long
      return "X " + call + "XYZWQ = " + address(r, bbs_count);
    case 7:  // a type token of three bytes: the call sign read is its third byte
      return "XYZ " + call + " = " + address(r, bbs_count);
    case 8:
      return "";
    default:
      return "riga non valida senza campi";
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s LINES CALLS SEED PATH\n", argv[0]);
    return 2;
  }
  const uint64_t lines = std::strtoull(argv[1], nullptr, 10);
  const uint64_t calls = std::strtoull(argv[2], nullptr, 10);
  random_source r{std::strtoull(argv[3], nullptr, 10)};
  std::FILE* out = std::fopen(argv[4], "wb");
  if (out == nullptr) {
    std::perror(argv[4]);
    return 1;
  }

  // The kinds first, so the route lines are known in number and every call sign appears.
  std::vector<line_kind> kinds(lines, line_kind::route);
  uint64_t route_lines = 0;
  for (line_kind& k : kinds) {
    const uint64_t roll = r.below(1000);
    if (roll < kCommentPerMille)
      k = line_kind::comment;
    else if (roll < kCommentPerMille + kMalformedPerMille)
      k = line_kind::malformed;
    else
      ++route_lines;
  }
  if (route_lines < calls) {
    std::fprintf(stderr, "%llu route lines cannot carry %llu call signs\n",
                 static_cast<unsigned long long>(route_lines),
                 static_cast<unsigned long long>(calls));
    return 2;
  }

  // Which call sign each route line carries: every one once, the rest drawn at random,
  // all shuffled. A call sign's first line keeps the letter case it was given, mostly upper.
  std::vector<uint32_t> carried(route_lines);
  for (uint64_t i = 0; i < route_lines; ++i)
    carried[i] = static_cast<uint32_t>(i < calls ? i : r.below(calls));
  for (uint64_t i = route_lines; i > 1; --i) std::swap(carried[i - 1], carried[r.below(i)]);
  std::vector<bool> seen(calls, false);

  const uint64_t bbs_count = calls / 40 + 1;
  uint64_t next_route = 0;
  std::string line;
  for (const line_kind k : kinds) {
    if (k == line_kind::comment) {
      line = comment_line(r);
    } else if (k == line_kind::malformed) {
      line = malformed_line(r, bbs_count);
    } else {
      const uint32_t n = carried[next_route++];
      std::string call = callsign(n + 1);
      const bool first = !seen[n];
      seen[n] = true;
      if (r.chance(first ? kFirstInLowerPerMille : kCaseVariantPerMille))
        call = in_mixed_case(call, r);
      line = route_line(r, call, bbs_count);
    }
    line += "\r\n";
    std::fwrite(line.data(), 1, line.size(), out);
  }
  if (std::fclose(out) != 0) {
    std::perror(argv[4]);
    return 1;
  }
  return 0;
}
