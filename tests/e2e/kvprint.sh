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

cp "$src/samples/CUSTOMER.DBF" "$src/samples/CUSTOMER.DBT" "$src/tests/print/fixtures/CUSTOMER.RPA" "$tmp/"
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
expect 2 "--report is needed" --
expect 2 "bad --records" -- --report A --records 9-3
expect 2 "unknown code page" -- --report A --codepage 1253
expect 2 "--format is text or pdf" -- --report A --format doc
expect 1 "report Q does not exist" -- --report Q
expect 1 "the condition does not compile" -- --report A --where "BALANCE >"
"$bin/kvprint" --help | grep -q "^usage: kvprint --db" || fail "--help"
"$bin/kvprint" --version | grep -q "^kvprint " || fail "--version"

p --report a > "$tmp/out.txt" || fail "text to stdout"
cmp -s "$tmp/out.txt" "$src/tests/print/fixtures/customer_quick.txt" || fail "text differs from the expected file"
p --report A --output "$tmp/report.txt" || fail "text to a file"
cmp -s "$tmp/report.txt" "$tmp/out.txt" || fail "the file differs from stdout"
p --report A --records 1-3 --encoding cp437 --output "$tmp/report.txt" || fail "cp437 text"
[ "$(grep -c Springfield "$tmp/report.txt")" = 1 ] || fail "--records 1-3"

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
