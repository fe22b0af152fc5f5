#!/usr/bin/env bash
# Two kvmenu sessions on one copy of the sample database, each in a real terminal under tmux:
# the same record changed by both, both entering records, both storing memos, the builder and
# kvprint beside a session, and a session killed while it holds a lock. python3-dbfread reads
# what both wrote.
# Arguments: the build directory and the source directory.
set -u
bin="$1"; src="$2"
command -v tmux >/dev/null || { echo "tmux missing"; exit 77; }
[ -x /usr/bin/python3 ] && /usr/bin/python3 -c "import dbfread" 2>/dev/null || { echo "dbfread missing"; exit 77; }
tmp="$(mktemp -d)"; sock="kv-two-$$"
cleanup() { tmux -L "$sock" kill-server 2>/dev/null; rm -rf "$tmp"; }
trap cleanup EXIT
fail() { echo "FAIL: $*"; for s in A B; do echo "--- screen $s:"; cat "$tmp/screen$s" 2>/dev/null; done; exit 1; }
cp "$src/samples/CUSTOMER.DBF" "$src/samples/CUSTOMER.DBT" "$src/tests/print/fixtures/CUSTOMER.RPA" "$tmp/"
kvprint() { env KV_DRIVE_C=/ "$bin/kvprint" --db "$tmp/CUSTOMER.DBF" --report A >/dev/null 2>"$tmp/err"; }

start() {  # start SESSION: kvmenu on the copy, its own shared block
  tmux -L "$sock" new-session -d -s "$1" -x 80 -y 25 \
    "env TERM=xterm-256color KV_DRIVE_C=/ $bin/kvmenu --shared $tmp/shared$1.json --db $tmp/CUSTOMER.DBF; sleep 30"
}
capture() { tmux -L "$sock" capture-pane -t "$1" -p > "$tmp/screen$1"; }
wait_for() {  # wait_for SESSION ROW TEXT
  for _ in $(seq 1 200); do
    capture "$1"
    sed -n "${2}p" "$tmp/screen$1" | grep -qF -- "$3" && return 0
    sleep 0.1
  done
  return 1
}
keys() { local s="$1"; shift; tmux -L "$sock" send-keys -t "$s" "$@"; }
py() { /usr/bin/python3 -c "import dbfread; t=list(dbfread.DBF('$tmp/CUSTOMER.DBF')); $1"; }
tabs() { for _ in $(seq 1 "$2"); do keys "$1" Tab; done; }

start A; start B
for s in A B; do
  wait_for $s 1 "M a i n   M e n u" || fail "$s: main menu"
  keys $s w
  wait_for $s 6 "View Records" || fail "$s: records menu"
done

# 1. The same record: A types into COMPANY, B then tries CONTACT and is refused (its keys do
#    not reach the field) until A is done; B's change goes onto the record as A left it.
keys A c
wait_for A 23 "Record 1 of 36" || fail "A: change"
keys A Down
keys A -l "Alpha Company"  # still in the field: the first key took the lock
wait_for A 3 "Alpha Company" || fail "A typing"
keys B c
wait_for B 23 "Record 1 of 36" || fail "B: change"
wait_for B 3 "COMPANY    : Acme Hardware Supply" || fail "B shows the record as stored"
keys B Down Down
keys B -l "Bravo Person"
wait_for B 24 "This record is in use in another session" || fail "B refused while A changes"
wait_for B 4 "CONTACT    : Ann Baxter" || fail "B's record as it was"
keys A Enter F10
wait_for A 6 "View Records" || fail "A: F10 writes"
keys B -l "Bravo Person"
keys B Enter
wait_for B 3 "COMPANY    : Alpha Company" || fail "B reads the record again before changing it"
keys B F10
wait_for B 6 "View Records" || fail "B: F10 writes"
[ "$(py "print(t[0]['COMPANY'] + '/' + t[0]['CONTACT'])")" = "Alpha Company/Bravo Person" ] ||
  fail "both changes kept: $(py "print(t[0]['COMPANY'] + '/' + t[0]['CONTACT'])")"

# 1b. A shows record 3 in the field editor, B changes that value meanwhile: A's first key reads
#     the record again, and what A typed onto the older copy is not stored.
keys A c
wait_for A 23 "Record 1 of 36" || fail "A: change again"
keys A PageDown PageDown
wait_for A 23 "Record 3 of 36" || fail "A: record 3"
keys A Down Down
wait_for A 24 "CONTACT: text" || fail "A on CONTACT"
keys B c
wait_for B 23 "Record 1 of 36" || fail "B: change again"
keys B PageDown PageDown
wait_for B 23 "Record 3 of 36" || fail "B: record 3"
keys B Down Down
keys B -l "From B"
keys B Enter F10
wait_for B 6 "View Records" || fail "B wrote record 3"
keys A End
keys A -l "X"
wait_for A 24 "This value was changed in another session: type it again" ||
  fail "A told its copy was older"
wait_for A 4 "CONTACT    : From B" || fail "A shows B's value"
keys A -l "From A"
keys A Enter F10
wait_for A 6 "View Records" || fail "A wrote record 3"
[ "$(py "print(t[2]['CONTACT'])")" = "From A" ] || fail "A's value typed again: $(py "print(t[2]['CONTACT'])")"

# 2. Both entering records: every record typed is kept, each in a slot of its own.
keys A e; keys B e
wait_for A 23 "New record" || fail "A: enter"
wait_for B 23 "New record" || fail "B: enter"
keys A -l "90001"; keys A Enter; keys A -l "From A one"; keys A PageDown
wait_for A 23 "(37 in the file)" || fail "A's first record appended"
keys B -l "90002"; keys B Enter; keys B -l "From B"; keys B PageDown
wait_for B 23 "(38 in the file)" || fail "B's record appended after A's"
keys A -l "90003"; keys A Enter; keys A -l "From A two"; keys A F10
wait_for A 6 "View Records" || fail "A: F10 after entering"
keys B F10
wait_for B 6 "View Records" || fail "B: F10 after entering"
[ "$(py "print(len(t), ','.join(r['COMPANY'] for r in t[36:]))")" = "39 From A one,From B,From A two" ] ||
  fail "the entered records: $(py "print(len(t), [r['COMPANY'] for r in t[36:]])")"

# 3. Both storing memos (A in record 1, B in record 2, the memo files opened at the same size).
keys A c; keys B c
wait_for A 23 "Record 1 of 39" || fail "A: change for the memo"
wait_for B 23 "Record 1 of 39" || fail "B: change for the memo"
keys B PageDown
wait_for B 23 "Record 2 of 39" || fail "B: record 2"
tabs A 12; tabs B 12
wait_for A 24 "NOTES: memo" || fail "A on the memo"
wait_for B 24 "NOTES: memo" || fail "B on the memo"
keys A Enter; keys B Enter
wait_for A 1 "M e m o" || fail "A: memo window"
wait_for B 1 "M e m o" || fail "B: memo window"
keys A -l "Memo typed in A"; keys A F10
keys B -l "Memo typed in B"; keys B F10
keys A F10
wait_for A 6 "View Records" || fail "A: memo stored"
keys B F10
wait_for B 6 "View Records" || fail "B: memo stored"
# The text is typed in front of record 1's old memo.
[ "$(py "print(t[0]['NOTES'].startswith('Memo typed in APays within'), t[1]['NOTES'])")" = "True Memo typed in B" ] ||
  fail "each record its own memo: $(py "print(repr(t[0]['NOTES']), repr(t[1]['NOTES']))")"

# 4. The builder, started from B's main menu, refuses to reconfigure while A works with the
#    records, and goes on once A has left them.
keys A v
wait_for A 23 "Record 1 of 39" || fail "A: view"
keys B Escape
wait_for B 1 "M a i n   M e n u" || fail "B: main menu"
keys B d
wait_for B 1 "R e c o n f i g u r e   D a t a b a s e" || fail "B: the builder"
wait_for B 6 "Reconfigure Current Database" || fail "B: the builder's menu"
kvprint || fail "kvprint beside a session in the records: $(cat "$tmp/err")"
keys B r
wait_for B 24 "This database is in use in another session" || fail "the builder refused"
keys B Enter
wait_for B 6 "Reconfigure Current Database" || fail "B: back on the builder's menu"
keys A Escape
wait_for A 6 "View Records" || fail "A: leaves the records"
keys B r
wait_for B 3 "CUSTNO" || fail "the builder goes on to the field list"
keys A c
wait_for A 6 "This database is in use in another session" || fail "A refused while B reconfigures"
kvprint && fail "kvprint while B reconfigures"
grep -qF "This database is in use in another session" "$tmp/err" || fail "kvprint said: $(cat "$tmp/err")"
keys A Enter
wait_for A 6 "View Records" || fail "A: back on the records menu"
keys B Escape
for _ in 1 2 3; do
  wait_for B 1 "M a i n   M e n u" && break
  keys B y  # the builder's question whether to leave the changes
done
wait_for B 1 "M a i n   M e n u" || fail "B: back in kvmenu after the builder"
keys B w
wait_for B 6 "View Records" || fail "B: records menu again"

# 5. A session killed while it holds a record lock blocks nobody.
keys A c
wait_for A 23 "Record 1 of 39" || fail "A: change once more"
keys A Down; keys A -l "Killed While Typing"; keys A Enter
pane="$(tmux -L "$sock" list-panes -t A -F '#{pane_pid}')"
kvpid="$(ps -o pid= --ppid "$pane" | tr -d ' ' | head -1)"
[ -n "$kvpid" ] || fail "A's process"
kill -9 "$kvpid"
keys B c
wait_for B 23 "Record 1 of 39" || fail "B: change after the kill"
keys B Down; keys B -l "After The Kill"; keys B Enter
keys B F10
wait_for B 6 "View Records" || fail "B writes the record A held"
[ "$(py "print(t[0]['COMPANY'])")" = "After The Kill" ] || fail "B's change after the kill"
echo "two sessions e2e: ok"
