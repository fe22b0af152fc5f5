#!/usr/bin/env bash
# kvmenu -> kvltrdsn in a real terminal under tmux, on a copy of the sample database: create a
# letter, type two paragraphs that wrap, insert a field and a conditional, cut and insert a
# block, save, and open the letter again. Arguments: the build directory and the source directory.
set -u
bin="$1"; src="$2"
. "$src/tests/e2e/kvmenu_session.bash" ltr

wait_for 1 "M a i n   M e n u" || fail "main menu"
keys L
wait_for 1 "F o r m   L e t t e r   O p t i o n s" || fail "kvltrdsn started from the main menu"
keys C
wait_for 24 "Enter name for Form Letter file: CUSTOMER" || fail "the new name offered"
keys Enter
wait_for 25 "F10Save" || fail "editor legend"
keys -l "Dear customer, this first paragraph is long enough to wrap at the right margin of the letter."
keys Enter
keys -l "The second paragraph also wraps, since it holds more than seventy-two characters of text."
wait_for 4 "characters of text." || fail "second paragraph wrapped onto line 4"
wait_for 1 "Dear customer, this first paragraph is long enough to wrap at the right" || fail "first line wrapped"
wait_for 2 "margin of the letter.¶" || fail "the paragraph mark"
keys Enter
# F1: COMPANY (second in the list), left-justified, no delete, default width.
keys F1
wait_for 25 "Select field :" || fail "field list"
keys Down Enter
wait_for 25 "Select justification" || fail "justification question"
keys Enter Enter
wait_for 5 "<COMPANY>" || fail "field inserted"
keys Enter
# F2, Conditional, IF, ACTIVE.
keys F2
wait_for 25 "Select option :  Equation  ?-prompted  Conditional  Include file  Print commands" || fail "option line"
keys C
wait_for 25 "Select conditional :" || fail "conditional list"
keys Enter
wait_for 24 "Equation:" || fail "equation entry"
keys -l "ACTIVE"
keys Enter
wait_for 6 "<.IF ACTIVE>¶" || fail "IF line"
# Cut the first word of line 1 (Dear and its blank) and insert it at the start of line 3.
keys C-PgUp
keys F3
wait_for 25 "Use cursor keys to position to end of block." || fail "marking legend"
keys Right Right Right Right Enter
wait_for 23 "Cut:  1" || fail "cut indicator"
wait_for 1 "customer, this first paragraph" || fail "the block cut out"
keys Down Down Home F5
wait_for 3 "Dear The second paragraph also wraps, since it holds more than" || fail "the block inserted"
wait_for 4 "seventy-two characters of text.¶" || fail "the paragraph wrapped again"
keys F10
wait_for 1 "M a i n   M e n u" || fail "back in the main menu after the save"

f="$tmp/CUSTOMER.LTR"
[ -f "$f" ] || fail "letter file written"
expected="$tmp/expected"
printf '%s\r\n' \
  "customer, this first paragraph is long enough to wrap at the right" \
  "margin of the letter." "" \
  "Dear The second paragraph also wraps, since it holds more than" \
  "seventy-two characters of text." "" \
  "<COMPANY>" "" \
  "<.IF ACTIVE>" "" > "$expected"
cmp "$f" "$expected" || { od -c "$f" | head -40; fail "letter file bytes"; }

# Modify: the file list, the letter loaded back, then Esc and Y back to the main menu.
keys L
wait_for 1 "F o r m   L e t t e r   O p t i o n s" || fail "options menu again"
keys M
wait_for 4 "CUSTOMER.LTR" || fail "the letter listed"
keys Enter
wait_for 6 "<.IF ACTIVE>¶" || fail "the letter loaded back"
wait_for 23 "Line:   1" || fail "cursor on line 1"
keys Escape
wait_for 25 "Are you sure you want to lose all changes" || fail "abandon question"
keys y
wait_for 1 "M a i n   M e n u" || fail "main menu after the abandon question"
cmp "$f" "$expected" || fail "the letter file unchanged by modify and Esc"
echo "kvltrdsn e2e: ok"
