#!/usr/bin/env bash
# The command line every executable shares: unknown options and stray arguments give the usage on
# stderr and status 2 before anything else happens; --version names the program; the program directory
# needs no drive mapping, and a designer without a current database
# says so instead of writing files. Arguments: the build directory and the source directory.
set -u
bin="$1"; src="$2"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
modules=(kvmenu kvrptdsn kvfrmdsn kvdbmake kvltrdsn kvlbldsn)
designers=(kvrptdsn kvfrmdsn kvdbmake kvltrdsn kvlbldsn)

printf '<Esc>' > "$tmp/esc.keys"
printf '{}' > "$tmp/s.json"

# refused EXE ARGS...: status 2, the reason and the usage on stderr, no log file written.
refused() {
  local exe="$1"; shift
  rm -f "$tmp/log" "$tmp/written.json"
  "$bin/$exe" --log "$tmp/log" "$@" >"$tmp/out" 2>"$tmp/err" </dev/null
  local rc=$?
  [ "$rc" = 2 ] || fail "$exe $* exited $rc, expected 2: $(cat "$tmp/err")"
  grep -qE "unknown option|unexpected argument|given twice|one equation only" "$tmp/err" || fail "$exe $*: no reason: $(cat "$tmp/err")"
  grep -qi "usage: $exe" "$tmp/err" || fail "$exe $*: no usage on stderr: $(cat "$tmp/err")"
  [ -s "$tmp/out" ] && fail "$exe $*: wrote on stdout: $(cat "$tmp/out")"
  [ -e "$tmp/log" ] && fail "$exe $*: ran before refusing (log written)"
  [ -e "$tmp/written.json" ] && fail "$exe $*: wrote the shared block before refusing"
}
for exe in "${modules[@]}"; do
  refused "$exe" --bogus --shared "$tmp/written.json" --keys "$tmp/esc.keys"
  refused "$exe" --shared "$tmp/written.json" --keys "$tmp/esc.keys" -x
done
for exe in "${designers[@]}"; do
  refused "$exe" extra --shared "$tmp/written.json" --keys "$tmp/esc.keys"
  refused "$exe" --shared "$tmp/written.json" --keys "$tmp/esc.keys" -
  refused "$exe" --db "$tmp/A.DBF" --shared "$tmp/written.json" --keys "$tmp/esc.keys"
done
# kvmenu takes one database, as --db FILE or FILE.
refused kvmenu --shared "$tmp/written.json" --keys "$tmp/esc.keys" --db "$tmp/A.DBF" stray
refused kvmenu --shared "$tmp/written.json" --keys "$tmp/esc.keys" "$tmp/A.DBF" "$tmp/B.DBF"
refused kvmenu --shared "$tmp/written.json" --keys "$tmp/esc.keys" --db "$tmp/A.DBF" --db "$tmp/B.DBF"

# kvexpr has its own options and no --log: the same contract on stderr and status.
for args in "--bogus 1+1" "1+1 2+2"; do
  # shellcheck disable=SC2086
  "$bin/kvexpr" $args >"$tmp/out" 2>"$tmp/err"
  rc=$?
  [ "$rc" = 2 ] || fail "kvexpr $args exited $rc, expected 2"
  grep -q "usage: kvexpr" "$tmp/err" || fail "kvexpr $args: no usage on stderr: $(cat "$tmp/err")"
done

# --version: the program's name in capitals and the version, nothing on stderr.
for exe in "${modules[@]}" kvexpr; do
  out="$("$bin/$exe" --version 2>"$tmp/err")"
  want="$(echo "$exe" | tr a-z A-Z)"
  [[ "$out" =~ ^$want\ [0-9]+\.[0-9]+ ]] || fail "$exe --version printed '$out'"
  [ -s "$tmp/err" ] && fail "$exe --version wrote on stderr"
done

# Each executable names itself in its messages as its --version does.
for exe in "${modules[@]}" kvexpr kvprint; do
  [ -x "$bin/$exe" ] || continue
  name="$("$bin/$exe" --version 2>/dev/null | cut -d' ' -f1)"
  "$bin/$exe" --bogus >/dev/null 2>"$tmp/err" </dev/null
  [ "$(head -1 "$tmp/err" | cut -d: -f1)" = "$name" ] || fail "$exe calls itself '$name' in --version: $(head -1 "$tmp/err")"
done

# No KV_DRIVE_x holds the program directory: the programs give it a free drive of their own,
# kvmenu names it in the shared block, and a module goes back to kvmenu through that letter.
mkdir -p "$tmp/elsewhere"
cp "$src/samples/CUSTOMER.DBF" "$tmp/elsewhere/"
env -u KV_DRIVE_C KV_DRIVE_D="$tmp/elsewhere" "$bin/kvmenu" --shared "$tmp/own.json" \
  --keys "$tmp/esc.keys" --db "$tmp/elsewhere/CUSTOMER.DBF" >/dev/null 2>"$tmp/err"
rc=$?
[ "$rc" = 0 ] || fail "kvmenu with no drive on the program directory exited $rc: $(cat "$tmp/err")"
python3 - "$tmp/own.json" <<'PY' || fail "kvmenu's shared block: $(cat "$tmp/own.json")"
import json, sys
s = json.load(open(sys.argv[1], encoding="latin-1"))
assert s["program_drive"] == "Z:" and s["program_path"] == "\\", (s["program_drive"], s["program_path"])
PY
for exe in "${modules[@]}"; do
  [ "$exe" = kvmenu ] && continue
  env -u KV_DRIVE_C KV_DRIVE_D="$tmp/elsewhere" "$bin/$exe" --shared "$tmp/own.json" \
    --keys "$tmp/esc.keys" --log "$tmp/log" >/dev/null 2>"$tmp/err"
  rc=$?
  [ "$rc" = 0 ] || fail "$exe with no drive on the program directory exited $rc: $(cat "$tmp/err")"
  grep -qx "start KVMENU" "$tmp/log" || fail "$exe did not go back to kvmenu: $(cat "$tmp/log")"
done
KV_DRIVE_D="$tmp/elsewhere" "$bin/kvrptdsn" --shared "$tmp/s.json" --keys "$tmp/esc.keys" >/dev/null 2>&1
rc=$?
[ "$rc" = 0 ] || fail "standalone kvrptdsn with an unmapped program directory exited $rc"

# The user's configuration: its settings reach the shared block, a bad member is named in one
# line and keeps its default.
mkdir -p "$tmp/config/kv"
printf '{"sound_on": 0, "date_separator": "--"}' > "$tmp/config/kv/kv.json"
XDG_CONFIG_HOME="$tmp/config" "$bin/kvmenu" --shared "$tmp/config.json" --keys "$tmp/esc.keys" \
  >/dev/null 2>"$tmp/err" || fail "kvmenu with a configuration: $(cat "$tmp/err")"
[ "$(wc -l < "$tmp/err")" = 1 ] && grep -q "kv.json: member date_separator" "$tmp/err" ||
  fail "the bad member of kv.json: $(cat "$tmp/err")"
grep -q '"sound_on": 0' "$tmp/config.json" || fail "kv.json's sound_on did not reach the shared block"
grep -q '"date_separator": "/"' "$tmp/config.json" || fail "the bad date_separator did not keep its default"

# A designer with no current database writes no definition file (once a report named ".RPA").
mkdir -p "$tmp/c"
printf 'cbq' > "$tmp/short.keys"
KV_SHARED="$tmp/c/none.json" KV_DRIVE_C="$tmp/c" "$bin/kvrptdsn" --keys "$tmp/short.keys" \
  --dump "$tmp/screen" >/dev/null 2>&1
grep -q "There is no current database" "$tmp/screen" || fail "kvrptdsn without a database: $(head -8 "$tmp/screen")"
printf 'cbq<F10><F10><F10><F10><Enter><Enter><F10><Enter>' > "$tmp/quick.keys"
KV_SHARED="$tmp/c/none.json" KV_DRIVE_C="$tmp/c" "$bin/kvrptdsn" --keys "$tmp/quick.keys" >/dev/null 2>&1
found="$(find "$tmp/c" -type f ! -name '*.json' | head -5)"
[ -z "$found" ] || fail "kvrptdsn without a database wrote: $found"
# The form and label designers say so too, at once, and write nothing.
for exe in kvfrmdsn kvlbldsn; do
  printf 'ca' > "$tmp/any.keys"
  KV_SHARED="$tmp/c/none.json" KV_DRIVE_C="$tmp/c" "$bin/$exe" --keys "$tmp/any.keys" \
    --dump "$tmp/screen" >/dev/null 2>&1
  grep -q "There is no current database" "$tmp/screen" || fail "$exe without a database: $(head -8 "$tmp/screen")"
  found="$(find "$tmp/c" -type f ! -name '*.json' | head -5)"
  [ -z "$found" ] || fail "$exe without a database wrote: $found"
done

[ "$failures" = 0 ] || exit 1
echo "command line e2e: ok"
