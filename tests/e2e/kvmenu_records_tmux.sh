#!/usr/bin/env bash
# kvmenu -> Work with Records in a real terminal under tmux at 80 x 25, on a copy of the sample
# database: a change written when the record is left, a memo typed, a record entered, a page of
# the browse table, a kill while typing; python3-dbfread reads every change.
# Arguments: the build directory and the source directory.
set -u
bin="$1"; src="$2"
. "$src/tests/e2e/kvmenu_session.bash" rec
py() { /usr/bin/python3 -c "import dbfread; t=list(dbfread.DBF('$tmp/CUSTOMER.DBF')); $1"; }

wait_for 1 "M a i n   M e n u" || fail "main menu"
keys w
wait_for 6 "View Records" || fail "records menu"
keys c
wait_for 23 "Record 1 of 36" || fail "change on record 1"
wait_for 3 "COMPANY    : Acme Hardware Supply" || fail "the default form"
keys Down
keys -l "Zenith Supply"
keys Enter
keys PageDown
wait_for 23 "Record 2 of 36" || fail "PgDn to record 2"
# The memo of record 2: the last item, Enter opens the window.
for _ in 1 2 3 4 5 6 7 8 9 10 11 12; do keys Tab; done
wait_for 24 "NOTES: memo" || fail "on the memo item"
keys Enter
wait_for 1 "M e m o   E d i t o r" || fail "memo window"
keys -l "Typed under tmux"
keys F10
wait_for 14 "Typed under tmux" || fail "the memo shown in its window on the form"
keys F10
wait_for 6 "View Records" || fail "F10 back to the records menu"
[ "$(py "print(t[0]['COMPANY'])")" = "Zenith Supply" ] || fail "dbfread reads the change"
[ "$(py "print(t[1]['NOTES'])")" = "Typed under tmux" ] || fail "dbfread reads the memo"

keys e
wait_for 23 "New record" || fail "enter mode"
keys -l "99999"
keys Enter
keys -l "Tmux Traders"
keys F10
wait_for 6 "View Records" || fail "F10 after entering"
[ "$(py "print(len(t), t[-1]['COMPANY'])")" = "37 Tmux Traders" ] || fail "the entered record"

keys b
wait_for 1 "B r o w s e   R e c o r d s" || fail "browse"
keys PageDown
wait_for 23 "Record 21 of 37" || fail "browse page down"
wait_for 22 "99999 Tmux Traders" || fail "the last page of rows, full"
keys Escape
wait_for 6 "View Records" || fail "Esc leaves browse"

# A kill while a record is being typed loses that record only.
keys e
wait_for 23 "New record" || fail "enter mode again"
keys -l "88888"
keys Enter
keys -l "Before The Kill"
keys PageDown
wait_for 23 "(38 in the file)" || fail "the record appended before the next is typed"
keys -l "77777"
wait_for 2 "77777" || fail "typing the record that is lost"
pane="$(tmux -L "$sock" list-panes -t kv -F '#{pane_pid}')"
kvpid="$(ps -o pid= --ppid "$pane" | tr -d ' ' | head -1)"
[ -n "$kvpid" ] || fail "kvmenu's process"
kill -9 "$kvpid"
sleep 0.5
[ "$(py "print(len(t), t[-1]['COMPANY'])")" = "38 Before The Kill" ] || fail "the file after the kill"
echo "kvmenu records e2e: ok"
