#!/usr/bin/env bash
# CSV out and in from the command line: kvprint --format csv and kvimport, their exit statuses
# and messages, rows that do not fit, and files left exactly as they were when nothing is
# appended, also when the disk fills part way (a file size limit).
set -u
bin="$1"
src="$2"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
[ -x "$bin/kvimport" ] || { echo "kvimport not built"; exit 77; }

cp "$src/samples/CUSTOMER.DBF" "$src/samples/CUSTOMER.DBT" "$tmp/"
export KV_DRIVE_C="$tmp" KV_TODAY=1990-06-15
db="$tmp/CUSTOMER.DBF"

# expect STATUS WORDS -- ARGS...: exit status and a line of stderr.
expect() {
  local want="$1" words="$2"; shift 3
  "$bin/kvimport" "$@" >/dev/null 2>"$tmp/err"
  local rc=$?
  [ "$rc" = "$want" ] || fail "kvimport $* exited $rc, expected $want: $(cat "$tmp/err")"
  grep -qF -- "$words" "$tmp/err" || fail "kvimport $* said: $(cat "$tmp/err") (expected \"$words\")"
}
expect 2 "--db is needed" --
expect 2 "--csv is needed" -- --db "$db"
expect 2 "unknown option --sikp-bad" -- --db "$db" --csv x --sikp-bad
expect 2 "unknown code page: 1253" -- --db "$db" --csv x --codepage 1253
expect 2 "usage: kvimport --db FILE.DBF --csv FILE.CSV" -- --db "$db"
expect 1 "cannot be read" -- --db "$db" --csv "$tmp/missing.csv"
"$bin/kvimport" --help | grep -q "^usage: kvimport --db" || fail "--help"
"$bin/kvimport" --version | grep -qx "kvimport [0-9.]*" || fail "--version"
"$bin/kvprint" --db "$db" --format csv --report A >/dev/null 2>&1; [ $? = 2 ] || fail "kvprint csv took --report"
"$bin/kvprint" --db "$db" --format csv --fields COMPANY,NOPE >/dev/null 2>"$tmp/err"
[ $? = 1 ] && grep -qx "kvprint: NOPE is not a field of CUSTOMER" "$tmp/err" || fail "kvprint --fields NOPE: $(cat "$tmp/err")"

# Out and in again: the database then holds every record twice.
"$bin/kvprint" --db "$db" --format csv --output "$tmp/all.csv" || fail "kvprint --format csv"
[ "$(head -c 26 "$tmp/all.csv")" = "CUSTNO,COMPANY,CONTACT,ADD" ] || fail "the header row: $(head -1 "$tmp/all.csv")"
"$bin/kvimport" --db "$db" --csv "$tmp/all.csv" > "$tmp/out" || fail "kvimport of kvprint's CSV"
grep -qx "36 records appended; the database has 72" "$tmp/out" || fail "kvimport said: $(cat "$tmp/out")"
"$bin/kvprint" --db "$db" --format csv --records 37- --output "$tmp/again.csv"
cmp -s <(tail -n +2 "$tmp/all.csv") <(tail -n +2 "$tmp/again.csv") || fail "the appended records differ"

# Rows that do not fit: listed, nothing appended; with --skip-bad the others are.
printf 'company,since,balance,colour\r\nFits,2024-01-02,1,red\r\n"Too, Late",2024-02-30,2,\r\nNo Number,,12x,\r\n' > "$tmp/bad.csv"
cp "$db" "$tmp/before.dbf"
"$bin/kvimport" --db "$db" --csv "$tmp/bad.csv" >"$tmp/out" 2>"$tmp/err"
[ $? = 1 ] || fail "rows that do not fit: exit status"
cmp -s "$db" "$tmp/before.dbf" || fail "rows that do not fit: the data file changed"
printf '%s\n' "kvimport: note: column 4 (colour) is not a field of CUSTOMER: ignored" \
  "kvimport: line 3, column 2 (SINCE): not a date (YYYY-MM-DD or MM/DD/YYYY): 2024-02-30" \
  "kvimport: line 4, column 3 (BALANCE): not a number: 12x" \
  "kvimport: 2 rows of 3 do not fit: nothing appended (--skip-bad appends the others)" > "$tmp/err.want"
cmp -s "$tmp/err" "$tmp/err.want" || fail "the listing: $(diff "$tmp/err.want" "$tmp/err")"
"$bin/kvimport" --db "$db" --csv "$tmp/bad.csv" --skip-bad >"$tmp/out" 2>/dev/null || fail "--skip-bad"
grep -qx "1 record appended, 2 rows left out; the database has 73" "$tmp/out" || fail "--skip-bad said: $(cat "$tmp/out")"

# A file size limit that the appends reach part way: both files exactly as before.
{ echo "company,notes"; for i in $(seq 1 20000); do echo "Firm $i,\"a memo of firm $i\""; done; } > "$tmp/big.csv"
cp "$db" "$tmp/before.dbf"; cp "$tmp/CUSTOMER.DBT" "$tmp/before.dbt"
(ulimit -f 2048; trap '' XFSZ; exec "$bin/kvimport" --db "$db" --csv "$tmp/big.csv") >/dev/null 2>"$tmp/err"
[ $? = 1 ] || fail "a full disk: exit status $(cat "$tmp/err")"
grep -q "nothing appended" "$tmp/err" || fail "a full disk said: $(cat "$tmp/err")"
cmp -s "$db" "$tmp/before.dbf" || fail "a full disk: the data file changed"
cmp -s "$tmp/CUSTOMER.DBT" "$tmp/before.dbt" || fail "a full disk: the memo file changed"

# dbfread reads what kvimport wrote.
if /usr/bin/python3 -c 'import dbfread' 2>/dev/null; then
  n=$(/usr/bin/python3 -c "import dbfread,sys; t=dbfread.DBF(sys.argv[1], encoding='cp437'); print(len(list(t)), list(t)[-1]['COMPANY'])" "$db")
  [ "$n" = "73 Fits" ] || fail "dbfread read: $n"
fi

# The indexes beside the database take the new records; one of another database is named.
"$bin/kvindex" --db "$db" --create COMPANY.NDX --key "UPPER(COMPANY)" >/dev/null || fail "kvindex --create"
cp "$src/tests/fixtures/dbf/ndx-num.ndx" "$tmp/OTHER.NDX"
printf 'company\nAaa New\nZzz New\n' > "$tmp/two.csv"
"$bin/kvimport" --db "$db" --csv "$tmp/two.csv" >/dev/null 2>"$tmp/err" || fail "the import with indexes: $(cat "$tmp/err")"
grep -q "OTHER.NDX" "$tmp/err" || fail "the index of another database was not named: $(cat "$tmp/err")"
"$bin/kvindex" --db "$db" --check COMPANY.NDX >/dev/null 2>&1 || fail "the index missed the new records"

[ "$failures" = 0 ] || exit 1
echo "kvimport: all checks passed"
