# The route file cleaned as an operator would script it with awk: comments, lines without a
# type token, call sign and two address fields, lines with fewer than two dots and call signs
# of the wrong shape dropped; one line per call sign (letter case ignored) in order of first
# appearance, the latest line winning unless the kept one begins with "P ". Written for
# mawk; output in DOS text (CR LF).
#   mawk -f route_filter.awk HROUTE.SYS > cleaned
BEGIN { ORS = "\r\n" }
{ gsub(/\r/, "") }
/^#/ { next }
# type token (one or two bytes), call sign, one byte, field, one byte, field
!/^[ \t]*[^ \t][^ \t]?[ \t]*[0-9A-Za-z]+[ \t]*[^ \t][ \t]*[#0-9A-Za-z]+[ \t]*[^ \t][ \t]*[#0-9A-Za-z]/ { next }
split($0, dots, ".") < 3 { next }
{
  rest = $0
  sub(/^[ \t]*[^ \t][^ \t]?[ \t]*/, "", rest)
  match(rest, /^[0-9A-Za-z]+/)
  call = substr(rest, 1, RLENGTH)
  n = length(call)
  if (n < 4 || n > 8 || substr(call, n) ~ /[0-9]/) next
  head = substr(call, 1, n - 1)
  digits = gsub(/[0-9]/, "", head)
  if (digits == 1 ? substr(call, 1, 1) ~ /[0-9]/ : digits != 2) next
  key = toupper(call)
  if (key in kept) {
    if (substr(kept[key], 1, 2) != "P ") kept[key] = $0
  } else {
    order[++count] = key
    kept[key] = $0
  }
}
END { for (i = 1; i <= count; ++i) print kept[order[i]] }
