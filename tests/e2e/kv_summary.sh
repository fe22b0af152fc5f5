#!/usr/bin/env bash
# ./kv's closing line counts skipped and disabled tests as skipped, a missing executable as
# failed. Arguments: the build directory and the source directory.
set -u
src="$2"
command -v cmake >/dev/null && command -v ctest >/dev/null || { echo "no cmake"; exit 77; }
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
cat > "$tmp/CMakeLists.txt" <<'CM'
cmake_minimum_required(VERSION 3.16)
project(summary NONE)
enable_testing()
add_test(NAME ok COMMAND true)
add_test(NAME ok2 COMMAND true)
add_test(NAME skip_code COMMAND sh -c "exit 77")
set_tests_properties(skip_code PROPERTIES SKIP_RETURN_CODE 77)
add_test(NAME skip_gtest COMMAND sh -c "echo '[  SKIPPED ] why'")
set_tests_properties(skip_gtest PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
add_test(NAME disabled COMMAND true)
set_tests_properties(disabled PROPERTIES DISABLED TRUE)
add_test(NAME missing COMMAND /nonexistent/program)
add_test(NAME bad COMMAND false)
CM
cmake -S "$tmp" -B "$tmp/b" >/dev/null || { echo "FAIL: cmake"; exit 1; }
(cd "$tmp/b" && ctest >"$tmp/ctest.log" 2>&1)
got="$("$src/kv" summary "$tmp/ctest.log")"
want="tests: 2 passed, 2 failed, 3 skipped"
[ "$got" = "$want" ] || { echo "FAIL: got '$got', want '$want'"; cat "$tmp/ctest.log"; exit 1; }
# Two logs add up; a log without ctest's summary (ctest itself failed) counts as one failure.
echo "no summary here" >"$tmp/broken.log"
got="$("$src/kv" summary "$tmp/ctest.log" "$tmp/ctest.log" "$tmp/broken.log")"
want="tests: 4 passed, 5 failed, 6 skipped"
[ "$got" = "$want" ] || { echo "FAIL: got '$got', want '$want'"; exit 1; }
echo ok
