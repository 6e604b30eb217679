// Route files for the tests: call signs, records and one seeded generator of whole files.
#pragma once

#include <string>

namespace test_support {

/// The `number`th of a series of distinct valid call signs: Q, the number's last digit, then
/// the rest of the number in letters, at least three ("Q0AAA", "Q1AAA", ..., "Q0BAA", ...).
/// Distinct for every number; valid (at most eight characters) below 3,089,157,760.
std::string call_sign(long number);

/// The route record of the `number`th call sign, with LF: "X Q0AAA = Q0AAA.QA.QB".
std::string numbered_record(long number);

/// What a generated route file holds.
enum class route_mix {
  // `count` distinct call signs, one record each ("X Q0AAA = Q0AAA.QA.QB"), every 7th call
  // sign once more with another route and a comment line after every 11th, shuffled.
  repeats_and_comments,
  // `count` distinct call signs, one record each ("X Q0AAA = Q0AAA.QA.QB.QC"), and after about one
  // in three of them one
  // more line drawn at random: a comment, the call sign again in lower case, a priority
  // line, the call sign with a shorter route, a route long enough to come in pieces, or a
  // record ended by LF alone; shuffled, then a last record without its line end.
  every_kind,
  // `count` lines drawn at random among few call signs (so that many come back, in other
  // letter cases): records, "P " and "B " lines, comments, broken lines, call signs of the
  // wrong shape, empty lines and lines longer than a piece, ended by CR LF or LF alone.
  few_call_signs,
};

/// A route file of the mix given, the same bytes for the same seed and count.
std::string generated_route_file(route_mix mix, unsigned seed, int count);

}  // namespace test_support
