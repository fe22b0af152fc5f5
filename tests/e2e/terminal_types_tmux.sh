#!/usr/bin/env bash
# kvmenu under terminal types of other kinds, in a real terminal under tmux: no padding marks of
# the terminal description on the screen, and after the exit no screen left on the shell by a
# terminal without an alternate screen. Arguments: the build directory and the source directory.
set -u
bin="$1"; src="$2"
command -v tmux >/dev/null || { echo "tmux missing"; exit 77; }
tmp="$(mktemp -d)"; sock="kv-terms-$$"
cleanup() { tmux -L "$sock" kill-server 2>/dev/null; rm -rf "$tmp"; }
trap cleanup EXIT
fail() { echo "FAIL ($term): $*"; echo "--- screen:"; cat "$tmp/screen" 2>/dev/null; exit 1; }
cp "$src/samples/CUSTOMER.DBF" "$src/samples/CUSTOMER.DBT" "$tmp/"
capture() { tmux -L "$sock" capture-pane -t "$term" -p > "$tmp/screen"; }
wait_for() {  # wait_for TEXT
  for _ in $(seq 1 100); do
    capture
    grep -qF -- "$1" "$tmp/screen" && return 0
    sleep 0.1
  done
  return 1
}
for term in vt100 vt102 linux vt220 ansi dumb; do
  infocmp "$term" >/dev/null 2>&1 || { echo "no terminfo entry for $term: skipped"; continue; }
  tmux -L "$sock" new-session -d -s "$term" -x 80 -y 25 \
    "env TERM=$term $bin/kvmenu --shared $tmp/$term.json --db $tmp/CUSTOMER.DBF 2>$tmp/err; echo EXITED; sleep 30"
  wait_for "M a i n   M e n u" || fail "the main menu ($(cat "$tmp/err"))"
  wait_for "Form Designer" || fail "the menu items"
  grep -qF '$<' "$tmp/screen" && fail "padding marks on the screen"
  # A terminal without colours (vt100 names none) gets the monochrome palette.
  if [ "$term" = vt100 ]; then
    python3 -c 'import json,sys; c=json.load(open(sys.argv[1],encoding="latin-1"))["colours"]; sys.exit(0 if c[0]==7 and c[1]==0 else 1)' \
      "$tmp/$term.json" || fail "no monochrome palette: $(grep -A3 colours "$tmp/$term.json" | tr -d ' \n')"
  fi
  tmux -L "$sock" send-keys -t "$term" Escape
  wait_for EXITED || fail "kvmenu did not end"
  grep -qF "M a i n   M e n u" "$tmp/screen" && fail "the last screen stayed on the shell"
  [ "$term" = dumb ] || [ "$(grep -n EXITED "$tmp/screen" | cut -d: -f1)" -ge 24 ] ||
    fail "the cursor was not left on the last row"
done
echo "terminal types e2e: ok"
