#!/usr/bin/env bash
# Bad command-line input: a clear one-line message on stderr and a non-zero status, never a crash.
set -u
bin="$1"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

printf '<Esc>' > "$tmp/esc.keys"
printf '{}' > "$tmp/s.json"
printf '<Foo>' > "$tmp/unknown.keys"
printf '{"db_name": ' > "$tmp/malformed.json"
printf '{"rule_char": "x"}' > "$tmp/wrongtype.json"
mkdir "$tmp/dir.json" "$tmp/dir.keys"

# expect STATUS WORDS -- COMMAND...: exit status STATUS and one stderr line holding WORDS.
expect() {
  local want="$1" words="$2"; shift 3
  "$@" >/dev/null 2>"$tmp/err" </dev/null
  local rc=$?
  local lines; lines=$(wc -l < "$tmp/err")
  [ "$rc" = "$want" ] || fail "$* exited $rc, expected $want: $(cat "$tmp/err")"
  [ "$lines" = 1 ] || fail "$* wrote $lines lines on stderr: $(cat "$tmp/err")"
  grep -qF -- "$words" "$tmp/err" || fail "$* said: $(cat "$tmp/err") (expected \"$words\")"
}

for exe in kvmenu kvrptdsn kvlbldsn; do
  expect 2 "cannot read the shared block file" -- "$bin/$exe" --shared "$tmp/dir.json" --keys "$tmp/esc.keys"
  expect 2 "malformed JSON" -- "$bin/$exe" --shared "$tmp/malformed.json" --keys "$tmp/esc.keys"
  expect 2 "member rule_char" -- "$bin/$exe" --shared "$tmp/wrongtype.json" --keys "$tmp/esc.keys"
  expect 2 "unknown key <Foo>" -- "$bin/$exe" --shared "$tmp/s.json" --keys "$tmp/unknown.keys"
  expect 2 "cannot read key script" -- "$bin/$exe" --shared "$tmp/s.json" --keys "$tmp/dir.keys"
  expect 2 "cannot read key script" -- "$bin/$exe" --shared "$tmp/s.json" --keys "$tmp/missing.keys"
  expect 2 "needs a value" -- "$bin/$exe" --keys
done
# A shared block that names another program directory: a module refuses it in one line naming
# the member, and starts no kvmenu there; its own directory, in any spelling, passes.
dos_dir() { echo "$1" | tr a-z A-Z | sed 's|/|\\\\|g'; }
mkdir -p "$tmp/evil"
printf '{"main_program": "KVMENU", "program_drive": "C:", "program_path": "%s\\\\"}' "$(dos_dir "$tmp/evil")" \
  > "$tmp/evil.json"
printf '{"main_program": "KVMENU", "program_drive": "C:", "program_path": "%s"}' "$(dos_dir "$bin")" \
  > "$tmp/own.json"
for exe in kvrptdsn kvfrmdsn kvltrdsn kvlbldsn kvdbmake; do
  expect 2 "member program_path: C:" -- env KV_DRIVE_C=/ "$bin/$exe" --shared "$tmp/evil.json" --keys "$tmp/esc.keys"
done
KV_DRIVE_C=/ "$bin/kvrptdsn" --shared "$tmp/own.json" --keys "$tmp/esc.keys" --log "$tmp/own.log" >/dev/null 2>&1
grep -qx "start KVMENU" "$tmp/own.log" || fail "kvrptdsn with its own program directory: $(cat "$tmp/own.log")"
# A dump never follows a symbolic link at its last component: the file it points at stays.
printf 'precious' > "$tmp/precious"
ln -s "$tmp/precious" "$tmp/screen.link"
ln -s "$tmp/precious" "$tmp/attrs.link"
expect 0 "cannot write the screen dump" -- "$bin/kvmenu" --shared "$tmp/s.json" --keys "$tmp/esc.keys" \
  --dump "$tmp/screen.link"
expect 0 "cannot write the attribute dump" -- "$bin/kvmenu" --shared "$tmp/s.json" --keys "$tmp/esc.keys" \
  --dump-attrs "$tmp/attrs.link"
[ "$(cat "$tmp/precious")" = precious ] || fail "a dump wrote through a link"
"$bin/kvmenu" --shared "$tmp/s.json" --keys "$tmp/esc.keys" --dump /dev/stdout 2>/dev/null | grep -q "M a i n" \
  || fail "--dump /dev/stdout"

# Inputs that never end are refused at once in one line, for every reader of them.
for exe in kvmenu kvrptdsn kvlbldsn kvdbmake; do
  expect 2 "key script /dev/zero is larger than 4 MiB" -- "$bin/$exe" --shared "$tmp/s.json" --keys /dev/zero
  expect 2 "/dev/zero: larger than 1 MiB, not a shared block file" -- "$bin/$exe" --shared /dev/zero --keys "$tmp/esc.keys"
done
expect 2 "/dev/zero: larger than 1 MiB, not a shared block file" -- "$bin/kvexpr" --shared /dev/zero 1+1
expect 2 "option --db needs a value" -- "$bin/kvmenu" --shared "$tmp/s.json" --keys "$tmp/esc.keys" --db
# A dump that cannot be written is reported; the run's own status stays.
expect 0 "cannot write the screen dump" -- "$bin/kvmenu" --shared "$tmp/s.json" --keys "$tmp/esc.keys" \
  --dump "$tmp/no/such/dir/screen.txt"

# Data files from elsewhere: a type the system cannot show is named; a name that is not UTF-8
# opens under its alias.
src="${2:-}"
if [ -n "$src" ]; then
  dialects="$src/tests/fixtures/dialects"
  cp "$dialects/vfptime.dbf" "$tmp/vfptime.dbf"
  expect 1 "field STAMP is of type T, which the system cannot show" -- "$bin/kvmenu" \
    --shared "$tmp/s.json" --keys "$tmp/esc.keys" --db "$tmp/vfptime.dbf"
  latin1="$tmp/caf$(printf '\351') export.dbf"
  cp "$dialects/foxpro.dbf" "$latin1"
  cp "$dialects/foxpro.fpt" "${latin1%.dbf}.FPT"
  printf '{}' > "$tmp/alias.json"
  : > "$tmp/none.keys"
  KV_DRIVE_C=/ KV_DRIVE_D="$tmp" "$bin/kvmenu" --shared "$tmp/alias.json" --keys "$tmp/none.keys" --db "$latin1" \
    --dump "$tmp/alias.txt" >/dev/null 2>"$tmp/err" </dev/null
  rc=$?
  [ "$rc" = 3 ] || fail "kvmenu --db on a Latin-1 name exited $rc: $(cat "$tmp/err")"
  grep -q 'Database: D:\\CAF~[0-9]*' "$tmp/alias.txt" || fail "no alias on the main menu: $(sed -n 3p "$tmp/alias.txt")"
fi

[ "$failures" = 0 ] || exit 1
echo "bad input e2e: ok"
