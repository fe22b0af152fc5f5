#!/usr/bin/env bash
# kvmenu -> kvfrmdsn: a form with text, a box and three fields on two pages, saved; the form
# designer started again, the form edited and saved. In a real terminal under tmux, on a copy of
# the sample database. Arguments: the build directory and the source directory.
set -u
bin="$1"; src="$2"
. "$src/tests/e2e/kvmenu_session.bash" frm
mark=$'\u25ac'  # the item cells (CP437 22)

wait_for 1 "M a i n   M e n u" || fail "main menu"
keys F
wait_for 1 "F o r m   O p t i o n s" || fail "kvfrmdsn started from the main menu"
keys C
wait_for 6 "Enter Form to create" || fail "letter dialog"
keys A Enter
wait_for 6 "Enter Form Description" || fail "description screen"
keys -l "Customers"
keys Enter
wait_for 23 "Page : 1   Row :  1   Col :  1" || fail "editor status row"
wait_for 25 "F10Save" || fail "editor legend"

# Page 1: text and COMPANY behind it, SINCE with its name two rows down, a box below.
keys -l "Company: "
keys F1
wait_for 5 "COMPANY" || fail "field list"
keys Down Enter
wait_for 1 "Company: $mark$mark$mark" || fail "COMPANY placed"
keys Enter Enter F2
wait_for 4 "CUSTNO" || fail "field list again"
for _ in 1 2 3 4 5 6 7 8; do keys Down; done
keys Enter
wait_for 3 "SINCE:$mark" || fail "SINCE placed with its name"
keys C-Home Down Down Down Down Down F7
wait_for 25 "Select line type" || fail "line types"
keys a Down Down Down Down
for _ in 1 2 3 4 5 6 7 8 9 10; do keys Right; done
keys Enter
wait_for 6 $'\u250c\u2500\u2500' || fail "box drawn"
wait_for 10 $'\u2514' || fail "box corner"
# Page 2: BALANCE.
keys PgDn
wait_for 23 "Page : 2" || fail "page 2"
keys -l "Balance "
keys F1
wait_for 4 "CUSTNO" || fail "field list on page 2"
keys Up Up Up Enter
wait_for 6 "Balance $mark" || fail "BALANCE placed on page 2"
keys F10
wait_for 1 "M a i n   M e n u" || fail "back in the main menu after the save"

f="$tmp/CUSTOMER.IFA"
[ -f "$f" ] || fail "form file written"
lines() { tr -d '\r' < "$f"; }
[ "$(lines | sed -n 1p)" = "Customers" ] || fail "description line"
[ "$(lines | sed -n 3p)" = " 3 " ] || fail "three items"
lines | sed -n '4,12p' | grep -qx "1,1,10,2,30,30,0,0" || fail "COMPANY item line"
lines | grep -qx "SINCE" || fail "SINCE named"
lines | grep -qx "2,6,9,9,10,10,2,2" || fail "BALANCE item on page 2 (right, 2 decimals)"
[ "$(lines | sed -n 13p)" = " 2 " ] || fail "two pages"
[ "$(lines | sed -n 14p)" = "!Company: " ] || fail "row 1 text"
lines | sed -n 19p | od -An -tx1 | grep -q "21 da c4" || fail "box top row encoded"
[ "$(lines | sed -n 41p)" = "!Balance " ] || fail "page 2 row 6"
[ "$(lines | sed -n 58p)" = "1,0,1,2,0,1,1" ] || fail "print definition of a new form"
[ "$(lines | wc -l)" -eq 61 ] || fail "line count"
tail -c 2 "$f" | od -An -tx1 | grep -q "0d 0a" || fail "last line ends in CR LF"
grep -q '"active_form_letter": *"A"' "$tmp/shared.json" || fail "active_form_letter A in the shared block"

# The form designer again: the form is read back, edited and saved.
keys F
wait_for 1 "F o r m   O p t i o n s" || fail "kvfrmdsn started again"
keys C
wait_for 4 "Customers" || fail "the form listed with its description"
keys A
wait_for 6 "Enter Form Description : Customers" || fail "description read back"
keys Enter
wait_for 1 "Company: $mark" || fail "page 1 read back"
wait_for 3 "SINCE:$mark" || fail "SINCE read back"
wait_for 6 $'\u250c' || fail "box read back"
keys Down Down Down Down Down Down Down Down Down Down Down Down Down Down
keys -l "Edited"
wait_for 15 "Edited" || fail "typed on row 15"
keys F10
wait_for 1 "M a i n   M e n u" || fail "back in the main menu after the second save"
[ "$(lines | sed -n 3p)" = " 3 " ] || fail "still three items"
[ "$(lines | sed -n 28p)" = "!Edited" ] || fail "the edit saved on row 15"
echo "kvfrmdsn e2e: ok"
