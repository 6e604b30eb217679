#!/usr/bin/env bash
# Installs vaskel into a scratch prefix and runs the installed program on a copy of the
# sample station, started through a symlink in the station as an operator installs it: once
# by hand with /S, then again as cron would start it, by full path with a bare environment.
#   install_test.sh BUILD_DIR SOURCE_DIR [CMAKE]
set -euo pipefail
build=$1
source=$2
cmake=${3:-cmake}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vaskel-install-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}

prefix="$scratch/prefix"
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
installed=$(cd "$prefix" && find . -type f -o -type l | sort | tr '\n' ' ')
[ "$installed" = "./bin/vaskel ./share/doc/vaskel/copyright \
./share/doc/vaskel/examples/linfbb/data/hroute.sys \
./share/doc/vaskel/examples/linfbb/data/mail/mail.in ./share/doc/vaskel/examples/linfbb/fbb.conf \
./share/doc/vaskel/examples/vaskel.service ./share/doc/vaskel/examples/vaskel.timer \
./share/man/man1/vaskel.1.gz " ] || fail "installed files: $installed"
[ -x "$prefix/bin/vaskel" ] || fail "bin/vaskel is not executable"
for example in fbb.conf data/hroute.sys data/mail/mail.in; do
  cmp -s "$source/examples/linfbb/$example" "$prefix/share/doc/vaskel/examples/linfbb/$example" ||
    fail "examples/linfbb/$example"
done
gzip -dc "$prefix/share/man/man1/vaskel.1.gz" | cmp -s "$source/doc/vaskel.1" - ||
  fail "man page differs"
cmp -s "$source/packaging/copyright" "$prefix/share/doc/vaskel/copyright" || fail "copyright"
for unit in vaskel.service vaskel.timer; do
  cmp -s "$source/examples/systemd/$unit" "$prefix/share/doc/vaskel/examples/$unit" ||
    fail "examples/$unit"
done
[ "$("$prefix/bin/vaskel" --version)" = "vaskel 1.6
VASKEL v 1.6 Manutenzione hroute" ] || fail "--version"

drive="$scratch/drive"
station="$drive/FBB"
mkdir -p "$drive"
cp -R "$source/examples/station" "$station"
ln -s "$prefix/bin/vaskel" "$station/vaskel"

expect_run() {  # label, expected HROUTE.OLD, expected counts (4 lines)
  [ "$status" -eq 0 ] || fail "$1: exit status $status: $(tail -c 300 "$scratch/console")"
  cmp -s SYSTEM/HROUTE.SYS "$source/tests/sample/HROUTE.SYS.sorted" || fail "$1: HROUTE.SYS"
  cmp -s SYSTEM/HROUTE.OLD "$2" || fail "$1: HROUTE.OLD"
  [ "$(tr -d '\r' <VASKEL.RES | sed -n '2p;5,8p')" = "VASKEL v 1.6 Manutenzione hroute
$3" ] || fail "$1: report $(tr -d '\r' <VASKEL.RES)"
  [ "$(ls -A | tr '\n' ' ')" = "INIT.SRV SYSTEM VASKEL.RES vaskel " ] || fail "$1: station: $(ls -A)"
  [ "$(ls -A SYSTEM | tr '\n' ' ')" = "HROUTE.OLD HROUTE.SYS " ] || fail "$1: SYSTEM: $(ls -A SYSTEM)"
  [ "$(tail -c 13 "$scratch/console")" = "

Terminato.." ] || fail "$1: console ends $(tail -c 40 "$scratch/console")"
}

cd "$station"
status=0
VASKEL_DRIVE_C="$drive" ./vaskel /S >"$scratch/console" || status=$?
expect_run "by hand" "$source/examples/station/SYSTEM/HROUTE.SYS" "$(cat "$source/tests/sample/counts")"

# The second run finds only clean records: all valid, and the file stays as it was.
cp SYSTEM/HROUTE.SYS "$scratch/first-result"
status=0
env -i VASKEL_DRIVE_C="$drive" "$station/vaskel" /S >"$scratch/console" || status=$?
expect_run "from cron" "$scratch/first-result" "Numero record : 189
Record validi : 189
Record nulli  : 0
Record doppi  : 0"

# The installed sample station of fbb.conf, through --config, from cron's bare environment.
cp -R "$prefix/share/doc/vaskel/examples/linfbb" "$scratch/linfbb"
cd "$scratch/linfbb"
status=0
env -i "$prefix/bin/vaskel" -q --config fbb.conf /S >"$scratch/console" || status=$?
[ "$status" -eq 0 ] || fail "Linux station: exit status $status: $(tail -c 300 "$scratch/console")"
cmp -s data/hroute.sys "$source/tests/sample/linfbb/hroute.sys.sorted" || fail "Linux: hroute.sys"
cmp -s data/hroute.old "$source/examples/linfbb/data/hroute.sys" || fail "Linux: hroute.old"
[ "$(tr -d '\r' <data/mail/vaskel.res | sed -n '5,8p')" = "$(cat "$source/tests/sample/linfbb/counts")" ] ||
  fail "Linux: report $(tr -d '\r' <data/mail/vaskel.res)"
echo "installed program ran on the sample stations: 3 passed, 0 failed"
