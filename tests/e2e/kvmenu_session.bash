# Sourced by the end-to-end scripts that drive kvmenu under tmux on a copy of the sample
# database, once `bin` and `src` are set: `. kvmenu_session.bash NAME` starts kvmenu in an
# 80 x 25 session on a tmux server of its own (socket kv-NAME-PID) and defines capture,
# wait_for ROW TEXT, keys and fail; the server and the copy go when the script ends. A script
# may set `kvmenu_args` (more options of kvmenu) and define `prepare_session`, run on the copy
# before kvmenu starts.
command -v tmux >/dev/null || { echo "tmux missing"; exit 77; }
tmp="$(mktemp -d)"; sock="kv-$1-$$"
cleanup() { tmux -L "$sock" kill-server 2>/dev/null; rm -rf "$tmp"; }
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- screen:"; cat "$tmp/screen" 2>/dev/null; exit 1; }

cp "$src/samples/CUSTOMER.DBF" "$src/samples/CUSTOMER.DBT" "$tmp/"
if declare -F prepare_session >/dev/null; then prepare_session; fi
tmux -L "$sock" new-session -d -s kv -x 80 -y 25 \
  "env TERM=xterm-256color KV_DRIVE_C=/ $bin/kvmenu --shared $tmp/shared.json --db $tmp/CUSTOMER.DBF ${kvmenu_args:-}; sleep 30"
capture() { tmux -L "$sock" capture-pane -t kv -p > "$tmp/screen"; }
wait_for() {  # wait_for ROW TEXT
  for _ in $(seq 1 200); do
    capture
    sed -n "${1}p" "$tmp/screen" | grep -qF -- "$2" && return 0
    sleep 0.1
  done
  return 1
}
keys() { tmux -L "$sock" send-keys -t kv "$@"; }
