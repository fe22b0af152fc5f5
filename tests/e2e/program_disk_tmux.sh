#!/usr/bin/env bash
# A module whose start of the main program is refused (a broken kvmenu in the program directory)
# takes the terminal back, shows the program disk notice and starts the main program once it is
# there, in a real terminal under tmux. Arguments: the build directory and the source directory.
set -u
bin="$1"
command -v tmux >/dev/null || { echo "tmux missing"; exit 77; }
tmp="$(mktemp -d)"; sock="kv-disk-$$"
cleanup() { tmux -L "$sock" kill-server 2>/dev/null; rm -rf "$tmp"; }
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- screen:"; cat "$tmp/screen" 2>/dev/null; exit 1; }

# The program directory: the report designer and a kvmenu that execv refuses (empty, executable).
mkdir -p "$tmp/prog" "$tmp/data"
cp "$bin/kvrptdsn" "$tmp/prog/"
: > "$tmp/prog/kvmenu"
chmod +x "$tmp/prog/kvmenu"
dos_dir() { echo "$1" | tr a-z A-Z | sed 's|/|\\\\|g'; }
cat > "$tmp/shared.json" <<JSON
{"main_program": "KVMENU", "program_drive": "C:", "program_path": "$(dos_dir "$tmp/prog")\\\\",
 "db_drive": "C:", "db_path": "$(dos_dir "$tmp/data")\\\\", "db_name": "CUSTOMER"}
JSON
tmux -L "$sock" new-session -d -s kv -x 80 -y 25 \
  "env TERM=xterm-256color KV_DRIVE_C=/ $tmp/prog/kvrptdsn --shared $tmp/shared.json 2>$tmp/err; echo status \$? >$tmp/status; sleep 30"
capture() { tmux -L "$sock" capture-pane -t kv -p > "$tmp/screen"; }
wait_for() {  # wait_for ROW TEXT
  for _ in $(seq 1 200); do
    capture
    sed -n "${1}p" "$tmp/screen" | grep -qF -- "$2" && return 0
    sleep 0.1
  done
  return 1
}
keys() { tmux -L "$sock" send-keys -t kv "$@"; }

wait_for 1 "R e p o r t   O p t i o n s" || fail "the report designer"
keys Escape
wait_for 6 "Please put PROGRAM DISK #1 in drive C:" || fail "the program disk notice after the refused start ($(cat "$tmp/err" 2>/dev/null))"
[ -e "$tmp/status" ] && fail "the module ended: $(cat "$tmp/status") $(cat "$tmp/err")"
# Enter retries: still broken, the notice again.
keys Enter
sleep 0.5
wait_for 6 "Please put PROGRAM DISK #1 in drive C:" || fail "the notice after a second refused start"
# The main program is there now: the next Enter starts it.
printf '#!/bin/sh\necho "started $*" > %s/started\n' "$tmp" > "$tmp/prog/kvmenu"
keys Enter
for _ in $(seq 1 100); do [ -e "$tmp/started" ] && break; sleep 0.1; done
[ -e "$tmp/started" ] || fail "kvmenu was not started after Enter"
grep -q -- "--shared $tmp/shared.json" "$tmp/started" || fail "kvmenu started without the shared block: $(cat "$tmp/started")"
echo "program disk e2e: ok"
