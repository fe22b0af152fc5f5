#!/usr/bin/env bash
# kvprint from the command line: exit statuses, text and PDF outputs of the quick-setup report of
# the sample, and no half-written output after a failure.
set -u
bin="$1"
src="$2"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
command -v pdfinfo >/dev/null && command -v pdftotext >/dev/null || { echo "poppler-utils missing"; exit 77; }

cp "$src/samples/CUSTOMER.DBF" "$src/samples/CUSTOMER.DBT" "$src/tests/print/fixtures/CUSTOMER.RPA" \
   "$src/tests/print/fixtures/CUSTOMER.LBA" "$src/tests/print/fixtures/CUSTOMER.IFA" "$tmp/"
export KV_DRIVE_C="$tmp" KV_TODAY=1990-06-15
p() { "$bin/kvprint" --db "$tmp/CUSTOMER.DBF" "$@"; }

# expect STATUS WORDS -- ARGS...: exit status and the one stderr line.
expect() {
  local want="$1" words="$2"; shift 3
  p "$@" >/dev/null 2>"$tmp/err"
  local rc=$?
  [ "$rc" = "$want" ] || fail "kvprint $* exited $rc, expected $want: $(cat "$tmp/err")"
  grep -qF -- "$words" "$tmp/err" || fail "kvprint $* said: $(cat "$tmp/err") (expected \"$words\")"
}
expect 2 "--report, --labels, --form or --letter is needed" --
expect 2 "name one of" -- --report A --labels A
expect 2 "--answer is for --letter" -- --report A --answer X=1
expect 2 "are for --labels" -- --form A --start-at 2
expect 2 "bad --records" -- --report A --records 9-3
expect 2 "unknown code page" -- --report A --codepage 1253
expect 2 "--format is text, pdf or csv" -- --report A --format doc
expect 1 "report Q does not exist" -- --report Q
expect 1 "There is no record 37: the numbers run from 1 to 36" -- --report A --records 37-40
expect 1 "There is no record 99: the numbers run from 1 to 36" -- --report A --records 2-99
expect 1 "There is no record 40: the numbers run from 1 to 36" -- --form A --records 40-
expect 1 "the condition does not compile" -- --report A --where "BALANCE >"
"$bin/kvprint" --help | grep -q "^usage: kvprint --db" || fail "--help"
"$bin/kvprint" --version | grep -q "^kvprint " || fail "--version"

p --report a > "$tmp/out.txt" || fail "text to stdout"
cmp -s "$tmp/out.txt" "$src/tests/print/fixtures/customer_quick.txt" || fail "text differs from the expected file"
p --report A --output "$tmp/report.txt" || fail "text to a file"
cmp -s "$tmp/report.txt" "$tmp/out.txt" || fail "the file differs from stdout"
p --report A --records 1-3 --encoding cp437 --output "$tmp/report.txt" || fail "cp437 text"
[ "$(grep -c Springfield "$tmp/report.txt")" = 1 ] || fail "--records 1-3"

# Labels two across (CUSTOMER.LBA: company, address, city ", " state, suppressed blanks) and
# records through a form three to a page (CUSTOMER.IFA), as text and PDF.
p --labels A --records 1-3 > "$tmp/labels.txt" || fail "labels"
printf '%s\n' "Acme Hardware Supply      Bayside Marine" "1200 Main Street          44 Harbor Road" \
  "Springfield, IL           Portland, ME" "" "Cedar Valley Farms" "RR 2 Box 118" "Ames, IA" "" > "$tmp/labels.want"
cmp -s "$tmp/labels.txt" "$tmp/labels.want" || fail "labels differ: $(diff "$tmp/labels.want" "$tmp/labels.txt")"
p --labels A --start-at 2 --records 1-1 | head -1 | grep -qx "                          Acme Hardware Supply" || fail "--start-at 2"
p --labels A --test-pattern | head -3 | tail -1 | grep -qx "XXXXXXXXXXXXXXXX, XX      XXXXXXXXXXXXXXXX, XX" || fail "test pattern"
p --form A --records 1-4 > "$tmp/form.txt" || fail "form"
[ "$(grep -c '^Record ' "$tmp/form.txt")" = 4 ] || fail "form: four records"
[ "$(tr -cd '\f' < "$tmp/form.txt" | wc -c)" = 1 ] || fail "form: three records a page"
grep -qx "Customer: Delta Office Product" "$tmp/form.txt" || fail "form: a value cut to its length"
# The form's PDF is set for its page length (66 lines: 10.9 points, a word's box 12.7 tall), not
# for the longest page its records could make.
p --form A --records 1-3 --format pdf --output "$tmp/form.pdf" || fail "form pdf"
height="$(pdftotext -bbox "$tmp/form.pdf" - | awk -F'"' '/<word/ {print $8 - $4; exit}')"
awk -v h="$height" 'BEGIN {exit !(h >= 12.2 && h <= 13.2)}' || fail "form pdf: glyphs $height points tall"
p --form A --records 1-8 --page-length 30 > "$tmp/form30.txt" || fail "form --page-length"
awk 'BEGIN {RS="\f"} {n = split($0, l, "\n"); if (n - 1 > 30) bad = 1} END {exit bad}' "$tmp/form30.txt" ||
  fail "form: a page longer than --page-length 30"
p --labels A --format pdf --output "$tmp/labels.pdf" || fail "labels pdf"
pdftotext -layout -f 1 -l 1 "$tmp/labels.pdf" - | grep -q "Springfield, IL" || fail "labels pdf text"
expect 1 "CUSTOMER.IFQ" -- --form Q --output "$tmp/none.txt"
[ -e "$tmp/none.txt" ] && fail "a refused print left an output file"

# A form letter with a condition and a prompted field, one letter a page.
printf 'Dear <CONTACT>,\r\n\r\n<.IF BALANCE > 1000>\r\n\r\nYou owe <BALANCE.L$:10>.\r\n\r\n<.ENDIF>\r\n\r\nSigned, <?Signer>\r\n\r\n' > "$tmp/dun.ltr"
p --letter "$tmp/DUN" --records 1-2 --answer Signer=Jo > "$tmp/letter.txt" || fail "letter"
printf '%s\n' "Dear Ann Baxter," "You owe \$1523.75  ." "Signed, Jo" > "$tmp/letter.want"
printf '\f%s\n' "Dear Carl Dunning," >> "$tmp/letter.want"
printf '%s\n' "Signed, Jo" >> "$tmp/letter.want"
cmp -s "$tmp/letter.txt" "$tmp/letter.want" || fail "letter differs: $(diff "$tmp/letter.want" "$tmp/letter.txt")"
expect 1 'answer it with --answer' -- --letter "$tmp/dun.ltr"
printf '<.IF ACTIVE>\r\n\r\nOpen\r\n\r\n' > "$tmp/open.ltr"
expect 1 "open.ltr line 1: .IF without .ENDIF" -- --letter "$tmp/open.ltr"

# Output never replaces a file of the database or the letter being printed; a device or a FIFO
# is written into and stays what it is.
cp "$tmp/CUSTOMER.DBF" "$tmp/dbf.before"
for f in CUSTOMER.DBF customer.dbt CUSTOMER.RPA CUSTOMER.DRF INDEX.NDX; do
  expect 1 "is a file of the database CUSTOMER" -- --report A --output "$tmp/$f"
done
cmp -s "$tmp/CUSTOMER.DBF" "$tmp/dbf.before" || fail "the data file was written over"
[ -e "$tmp/CUSTOMER.DRF" ] && fail "a settings file was made by the output"
expect 1 "is read by this print" -- --letter "$tmp/dun.ltr" --answer Signer=Jo --output "$tmp/dun.ltr"
grep -q "Signed, <?Signer>" "$tmp/dun.ltr" || fail "the letter was written over"
p --report A --output /dev/null || fail "output to /dev/null"
[ -c /dev/null ] || fail "/dev/null is no longer a device"
mkfifo "$tmp/pipe"
timeout 30 cat "$tmp/pipe" > "$tmp/piped" &
p --report A --output "$tmp/pipe" || fail "output to a FIFO"
wait
[ -p "$tmp/pipe" ] || fail "the FIFO was replaced"
cmp -s "$tmp/piped" "$tmp/out.txt" || fail "the FIFO did not carry the report"
rm -f "$tmp/pipe" "$tmp/piped" "$tmp/dbf.before"

# Only files on a drive are read: the database is checked before it is opened (a damaged file
# outside any drive is refused for where it is, not for what it holds), and so are the letter
# and what it includes, links followed. A letter far larger than any letter is refused.
outside="$(mktemp -d)"
printf 'not a database' > "$outside/BAD.DBF"
printf 'Secret <CONTACT>\r\n' > "$outside/secret.ltr"
"$bin/kvprint" --db "$outside/BAD.DBF" --report A >/dev/null 2>"$tmp/err"
grep -q "not on any drive" "$tmp/err" || fail "a database outside the drives: $(cat "$tmp/err")"
if command -v strace >/dev/null; then
  strace -f -e trace=open,openat -o "$tmp/trace" "$bin/kvprint" --db "$outside/BAD.DBF" --report A >/dev/null 2>&1
  grep -q "BAD.DBF" "$tmp/trace" && fail "the database outside the drives was opened: $(grep BAD.DBF "$tmp/trace")"
  strace -f -e trace=open,openat -o "$tmp/trace" "$bin/kvprint" --db "$tmp/CUSTOMER.DBF" --letter "$outside/secret.ltr" \
    >/dev/null 2>&1
  grep -q "$outside" "$tmp/trace" && fail "the letter outside the drives was opened: $(grep "$outside" "$tmp/trace")"
  rm -f "$tmp/trace"
fi
expect 1 "not on any drive" -- --letter "$outside/secret.ltr"
ln -s "$outside/secret.ltr" "$tmp/inc.ltr"
printf 'Dear <CONTACT>,\r\n\r\n<.INCLUDE INC>\r\n\r\n' > "$tmp/withinc.ltr"
expect 1 "INC: not on any drive" -- --letter "$tmp/withinc.ltr"
head -c 300000 /dev/zero | tr '\0' 'x' > "$tmp/big.ltr"
expect 1 "big.ltr: larger than 256 KiB, not a letter" -- --letter "$tmp/big.ltr"
rm -rf "$outside" "$tmp/inc.ltr" "$tmp/withinc.ltr" "$tmp/big.ltr"
# A design file far larger than any design, or an endless device, is damaged: said at once.
ln -s /dev/zero "$tmp/CUSTOMER.RPZ"
head -c 300000 /dev/zero | tr '\0' ' ' > "$tmp/CUSTOMER.LBZ"
for k in report:report labels:label; do
  timeout 20 "$bin/kvprint" --db "$tmp/CUSTOMER.DBF" "--${k%:*}" Z >/dev/null 2>"$tmp/err"
  grep -q "${k#*:} Z is damaged" "$tmp/err" || fail "--${k%:*} Z on a huge file: $(cat "$tmp/err")"
done
rm -f "$tmp/CUSTOMER.RPZ" "$tmp/CUSTOMER.LBZ"

# A failing print leaves the old file and no temporary file.
p --report A --where "CITY" --output "$tmp/report.txt" 2>/dev/null && fail "a text condition was taken"
[ "$(ls -A "$tmp" | grep -c '^\.')" = 0 ] || fail "a temporary file was left: $(ls -A "$tmp")"
grep -q Springfield "$tmp/report.txt" || fail "the old output was touched"

p --report A --format pdf --output "$tmp/report.pdf" || fail "pdf"
pages="$(pdfinfo "$tmp/report.pdf" | awk '/^Pages:/ {print $2}')"
[ "$pages" = 1 ] || fail "pdf pages: $pages"
pdfinfo "$tmp/report.pdf" | grep -q "Page size: *612 x 792" || fail "letter portrait"
pdftotext -layout -f 1 -l 1 "$tmp/report.pdf" "$tmp/page1.txt"
grep -q "Acme Hardware Supply *Springfield *1523.75 *02-11-1984" "$tmp/page1.txt" || fail "pdf text of page 1"
grep -q "80153.19" "$tmp/page1.txt" || fail "pdf total"
p --report A --format pdf --paper a4 --page-length 20 --output "$tmp/a4.pdf" || fail "a4 pdf"
pages="$(pdfinfo "$tmp/a4.pdf" | awk '/^Pages:/ {print $2}')"
# 5 lines of headers and 3 of footer leave 12 a page: 36 records, then the summary.
[ "$pages" = 4 ] || fail "a4 pdf pages of 20 lines: $pages"
pdfinfo "$tmp/a4.pdf" | grep -q "Page size: *595.* x 841.*" || fail "a4 portrait"
pdftotext -f 4 -l 4 "$tmp/a4.pdf" - | grep -q "PAGE: 4" || fail "page 4 of the a4 pdf"
pdftotext -f 4 -l 4 "$tmp/a4.pdf" - | grep -q "80153.19" || fail "the total on page 4"

[ "$failures" = 0 ] || exit 1
echo "kvprint: all checks passed"
