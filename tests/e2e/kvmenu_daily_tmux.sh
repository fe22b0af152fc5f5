#!/usr/bin/env bash
# kvmenu under tmux at 80 x 25 on a copy of the sample: a record deleted in Browse and hidden by
# the Settings, Pack with its question, the main menu's count after it, and Open Database of a
# second copy chosen from the F1 list; python3-dbfread reads the packed file.
# Arguments: the build directory and the source directory.
set -u
bin="$1"; src="$2"
. "$src/tests/e2e/kvmenu_session.bash" daily
py() { /usr/bin/python3 -c "import dbfread; t=dbfread.DBF('$tmp/CUSTOMER.DBF'); $1"; }
cp "$src/samples/CUSTOMER.DBF" "$tmp/OTHER.DBF"
cp "$src/samples/CUSTOMER.DBT" "$tmp/OTHER.DBT"

wait_for 1 "M a i n   M e n u" || fail "main menu"
wait_for 3 "Records: 36" || fail "the count before"
keys w
wait_for 6 "View Records" || fail "records menu"
keys b
wait_for 1 "B r o w s e   R e c o r d s" || fail "browse"
keys F9
keys F10
wait_for 6 "View Records" || fail "F10 leaves browse"
keys s
wait_for 1 "R e c o r d   S e t t i n g s" || fail "settings"
keys y F10
wait_for 6 "View Records" || fail "F10 keeps the settings"
keys v
wait_for 23 "Record 2 of 36" || fail "the deleted record 1 is passed over"
keys Escape
wait_for 6 "View Records" || fail "back from view"
keys p
wait_for 24 "Remove the 1 deleted records for good? (Y/N)" || fail "the Pack question"
keys y
wait_for 6 "1 record removed for good; 35 records kept." || fail "the Pack notice"
[ "$(py "print(len(list(t)), len(list(t.deleted)))")" = "35 0" ] || fail "dbfread reads the packed file"
keys Enter Escape
wait_for 3 "Records: 35" || fail "the count after Pack"

keys o
wait_for 24 "Database file :" || fail "the Open Database question"
keys F1
wait_for 1 "D a t a b a s e   F i l e s" || fail "the list"
keys Down Enter
wait_for 3 "OTHER   Records: 36" || fail "the other database opened"
echo "kvmenu daily e2e: ok"
