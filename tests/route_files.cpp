/*
 * Builds route files as strings out of numbered or randomly drawn call signs. Two of the three
 * mixes give each number its record, add a further line after some of them and shuffle the result;
 * the third draws line by line. One generator, seeded by the caller, goes by reference through the
 * helpers, so adding, removing or moving a draw changes the rest of the file for a given seed.
 */
#include "route_files.h"

#include <algorithm>
#include <random>
#include <vector>

namespace test_support {

std::string call_sign(long number) {
  std::string call = "Q";
  call += static_cast<char>('0' + number % 10);
  long rest = number / 10;
  // Writes the rest in base 26, lowest letter first, padded with A to three letters. 260 gives
  // digit 0 and rest 26, hence A, then B for the remaining 1, then A as padding: "Q0ABA". The
  // number must not be negative.
  for (int letters = 0; letters < 3 || rest > 0; ++letters, rest /= 26)
    call += static_cast<char>('A' + rest % 26);
  return call;
}

std::string numbered_record(long number) {
  const std::string call = call_sign(number);
  return "X " + call + " = " + call + ".QA.QB\n";
}

namespace {

std::string lower_cased(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The lines that follow the record of the `n`th call sign, if any.
void lines_after_record(route_mix mix, int n, const std::string& call, std::mt19937& random,
                        std::vector<std::string>& lines) {
  // This mix goes by n alone and draws nothing: n = 77 gets both lines, and so does n = 0.
  if (mix == route_mix::repeats_and_comments) {
    if (n % 7 == 0) lines.push_back("X " + call + " = " + call + ".QC.QD\r\n");
    if (n % 11 == 0) lines.push_back("# nota\r\n");
    return;
  }
  switch (random() % 16) {
    case 0:
      lines.push_back("# " + call + " fuori servizio\r\n");
      break;
    case 1:
      lines.push_back("X " + lower_cased(call) + " = " + call + ".QD.QE\r\n");
      break;
    case 2:
      lines.push_back("P " + call + " = " + call + ".QF.QG\r\n");
      break;
    case 3:
      lines.push_back("X " + call + " = " + call + ".QA\r\n");
      break;
    case 4:
      lines.push_back("X " + call + " = " + std::string(90, 'Q') + ".Q.Q\r\n");
      break;
    case 5:
      lines.push_back("X " + call + " = " + call + ".QH.QI\n");
      break;
    default:
      break;
  }
}

// Ten digits, three letters in fourth place and three in fifth make 90 call signs when case is
// ignored, 180 as spelled, so a long file has to repeat them.
std::string few_call_signs(std::mt19937& random, int count) {
  const auto below = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
  std::string text;
  for (int i = 0; i < count; ++i) {
    std::string call = "Q" + std::to_string(below(10)) + "A";
    call += static_cast<char>((below(2) ? 'A' : 'a') + below(3));
    call += static_cast<char>('B' + below(3));
    const std::string address = " = Q1BBS.#" + std::to_string(below(100)) + ".ITA.EU";
    switch (below(12)) {
      case 0:
        text += "# comment " + call;
        break;
      case 1:
        text += "X " + call + " =";
        break;
      case 2:
        text += "X " + call + " = ONE.DOT";
        break;
      case 3:
        text += "X 1" + call + address;  // a call sign of the wrong shape
        break;
      case 4:
        text += "P " + call + address;
        break;
      case 5:
        text += "X " + call + address + std::string(60 + below(40), 'Z');
        break;
      case 6:
        break;
      default:
        text += (below(2) ? "B " : "X ") + call + address;
        break;
    }
    text += below(2) ? "\r\n" : "\n";
  }
  return text;
}

}  // namespace

std::string generated_route_file(route_mix mix, unsigned seed, int count) {
  std::mt19937 random(seed);
  if (mix == route_mix::few_call_signs) return few_call_signs(random, count);
  std::vector<std::string> lines;
  for (int n = 0; n < count; ++n) {
    const std::string call = call_sign(n);
    const char* route = mix == route_mix::every_kind ? ".QA.QB.QC\r\n" : ".QA.QB\r\n";
    lines.push_back("X " + call + " = " + call + route);
    lines_after_record(mix, n, call, random, lines);
  }
  std::shuffle(lines.begin(), lines.end(), random);
  // Added after the shuffle because it has no line end: anywhere but last it would run into the
  // next record.
  if (mix == route_mix::every_kind) lines.push_back("X Q9ZZZ = Q9ZZZ.QL.QM");
  std::string text;
  for (const std::string& line : lines) text += line;
  return text;
}

}  // namespace test_support
