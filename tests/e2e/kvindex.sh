#!/usr/bin/env bash
# kvindex from the command line: exit statuses, create / check / seek / list / reindex on a copy
# of the sample, names found in any case and under a long name's alias, a damaged index refused,
# and what Perl XBase reads of an index we wrote.
set -u
bin="$1"
src="$2"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cp "$src/samples/CUSTOMER.DBF" "$src/samples/CUSTOMER.DBT" "$src/tests/print/fixtures/CUSTOMER.LBA" "$tmp/"
export KV_DRIVE_C="$tmp" KV_TODAY=1990-06-15
k() { "$bin/kvindex" --db "$tmp/CUSTOMER.DBF" "$@"; }

# expect STATUS WORDS -- ARGS...: exit status and a line of stderr.
expect() {
  local want="$1" words="$2"; shift 3
  k "$@" >/dev/null 2>"$tmp/err"
  local rc=$?
  [ "$rc" = "$want" ] || fail "kvindex $* exited $rc, expected $want: $(cat "$tmp/err")"
  grep -qF -- "$words" "$tmp/err" || fail "kvindex $* said: $(cat "$tmp/err") (expected \"$words\")"
}
expect 2 "--create, --reindex, --check, --list or --seek is needed" --
expect 2 "--create needs --key" -- --create A.NDX
expect 2 "one of --create" -- --list --check A.NDX
expect 2 "--key and --unique are for --create" -- --check A.NDX --unique
expect 1 "\"NOSUCH+1\" does not compile for this database" -- --create A.NDX --key "NOSUCH+1"
expect 1 "\"ACTIVE\" is not a character, numeric or date value" -- --create A.NDX --key ACTIVE
expect 1 "there is no such file beside the database" -- --check NONE.NDX
[ -e "$tmp/A.NDX" ] && fail "a refused create left a file"
"$bin/kvindex" --help | grep -q "^usage: kvindex --db" || fail "--help"
"$bin/kvindex" --version | grep -q "^kvindex " || fail "--version"

k --create company --key "UPPER(COMPANY)" >/dev/null || fail "create COMPANY"
[ -f "$tmp/COMPANY.NDX" ] || fail "COMPANY.NDX is not there"
k --create since.ndx --key SINCE >/dev/null || fail "create SINCE"
k --create STATES --key STATE --unique >/dev/null || fail "create STATES"
k --check Company.Ndx > "$tmp/out" || fail "check of a new index: $(cat "$tmp/out")"
grep -q "clean, 36 entries" "$tmp/out" || fail "check said $(cat "$tmp/out")"
[ "$(k --seek COMPANY AC)" = 1 ] || fail "seek AC: $(k --seek COMPANY AC)"
k --seek COMPANY ZZZ >/dev/null && fail "seek of no key succeeded"
k --list > "$tmp/list"
grep -q "^COMPANY.NDX  key UPPER(COMPANY)  type C 30  entries 36  clean" "$tmp/list" || fail "list: $(cat "$tmp/list")"
grep -q "^SINCE.NDX  key SINCE  type D  entries 36  clean" "$tmp/list" || fail "list: $(cat "$tmp/list")"
grep -q "^STATES.NDX  key STATE  type C 2 unique" "$tmp/list" || fail "list: $(cat "$tmp/list")"

# Perl XBase reads the index we wrote: the companies in key order, each with its record.
if perl -MXBase::Index -e 1 2>/dev/null; then
  perl -MXBase::Index -e '$i = XBase::Index->new(shift) or die; $i->prepare_select;
    while (($k, $v) = $i->fetch) { $k =~ s/\s+$//; print "$v\n" }' "$tmp/COMPANY.NDX" > "$tmp/perl"
  /usr/bin/python3 - "$tmp/CUSTOMER.DBF" > "$tmp/want" <<'PY' || fail "python reader"
import sys, struct
d = open(sys.argv[1], 'rb').read()
n, hl, rl = struct.unpack('<IHH', d[4:12])
recs = [(d[hl + i * rl + 6: hl + i * rl + 36].upper(), i + 1) for i in range(n)]  # COMPANY follows CUSTNO (N 5)
for k, r in sorted(recs): print(r)
PY
  cmp -s "$tmp/perl" "$tmp/want" || fail "Perl XBase reads another order: $(diff "$tmp/want" "$tmp/perl" | head -5)"
fi

# kvprint in key order: labels two across, Acme (record 1) then Apex (record 27).
"$bin/kvprint" --db "$tmp/CUSTOMER.DBF" --labels A --index company | head -1 > "$tmp/labels"
grep -qx "Acme Hardware Supply      Apex Plumbing" "$tmp/labels" || fail "labels in key order: $(cat "$tmp/labels")"
# CSV in key order: Acme, Apex, Bayside ...
"$bin/kvprint" --db "$tmp/CUSTOMER.DBF" --format csv --fields COMPANY --index company | sed -n 2,4p > "$tmp/csv"
[ "$(tr -d '\r' < "$tmp/csv" | tr '\n' '|')" = "Acme Hardware Supply|Apex Plumbing|Bayside Marine|" ] ||
  fail "csv in key order: $(cat "$tmp/csv")"
"$bin/kvprint" --db "$tmp/CUSTOMER.DBF" --labels A --index NOSUCH >/dev/null 2>"$tmp/err" && fail "kvprint of no index"
grep -q "index NOSUCH: there is no such file" "$tmp/err" || fail "kvprint said $(cat "$tmp/err")"

# A long host name is found under its alias and under its own name in another case.
cp "$tmp/COMPANY.NDX" "$tmp/company names.ndx"
k --check "COMPANY NAMES.NDX" >/dev/null || fail "a long name in another case"
alias="$(k --list | grep -o '^[A-Z]*~[0-9]*\.NDX')"
[ -n "$alias" ] && { k --check "$alias" >/dev/null || fail "the alias $alias"; } || fail "no alias listed"
rm "$tmp/company names.ndx"

# A record changed behind the index's back is named; reindex mends it.
/usr/bin/python3 - "$tmp/CUSTOMER.DBF" <<'PY'
import sys, struct
f = open(sys.argv[1], 'r+b'); d = f.read(12)
n, hl, rl = struct.unpack('<IHH', d[4:12])
f.seek(hl + 4 * rl + 6); f.write(b'Zz Top Company                ')
PY
k --check COMPANY > "$tmp/out"; rc=$?
[ "$rc" = 1 ] || fail "check of a stale index exited $rc"
grep -q "record 5 " "$tmp/out" || fail "check did not name record 5: $(cat "$tmp/out")"
k --reindex COMPANY >/dev/null || fail "reindex"
k --check COMPANY >/dev/null || fail "check after reindex"
[ "$(k --seek COMPANY 'ZZ TOP')" = 5 ] || fail "the changed record under its new key"

# Damaged: a truncated index gives one message and status 1; reindex mends it from its header.
head -c 1500 "$tmp/COMPANY.NDX" > "$tmp/CUT.NDX"
expect 1 "CUT.NDX: the file is shorter than its pages" -- --check CUT.NDX
k --reindex CUT >/dev/null || fail "reindex of a truncated index"
k --check CUT >/dev/null || fail "check after mending"
printf 'garbage' > "$tmp/JUNK.NDX"
expect 1 "JUNK.NDX" -- --seek JUNK A
k --list | grep -q "^JUNK.NDX  not usable" || fail "list of a damaged index"

[ "$failures" = 0 ] || exit 1
echo "kvindex: all checks passed"
