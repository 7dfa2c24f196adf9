#!/usr/bin/env bash
# The programs in real terminal emulators on a virtual X display, with real
# key presses and mouse clicks (xdotool): in xterm, rxvt-unicode, st and a
# VTE-based terminal (sakura), and in kitty and alacritty where they start
# with software rendering.
#
#   run_emulators.sh TERMINAL_PROBE QLSETUP
#
# In each terminal the probe logs the PC key it decodes for every key the
# programs use, a click and a wheel step, and ends on Ctrl-C with exit code
# 255. In st the data path field is edited with Delete, Insert and
# Ctrl+Delete, saved, and QL3.DAT checked. Every wait is for a condition,
# with a deadline; nothing sleeps a fixed long time.
set -uo pipefail

probe=$(realpath "$1")
qlsetup=$(realpath "$2")
required=(xterm urxvt stterm sakura)
optional=(kitty alacritty)
# EMULATORS="xterm kitty" runs only those (for a closer look at one).
if [ -n "${EMULATORS:-}" ]; then
  read -ra only <<<"$EMULATORS"
  keep() { local n; for n in "$@"; do [[ " ${only[*]} " == *" $n "* ]] && echo "$n"; done; }
  mapfile -t required < <(keep "${required[@]}")
  mapfile -t optional < <(keep "${optional[@]}")
fi

for tool in Xvfb xdotool "${required[@]}"; do
  if ! command -v "$tool" >/dev/null; then
    echo "FAIL: $tool is not installed (scripts/install-deps test installs it)"
    exit 1
  fi
done

work=$(mktemp -d)
xvfb_pid=
term_pid=
cleanup() {
  [ -n "$term_pid" ] && kill "$term_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  if [ -n "${KEEP_WORK:-}" ]; then echo "work folder kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -ge "$deadline" ] && return 1
    sleep 0.05
  done
}

# A display of our own.
for n in $(seq 90 140); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
    display=:$n
    break
  fi
done
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
if ! wait_for 20 test -S "/tmp/.X11-unix/X${display#:}"; then
  echo "FAIL: Xvfb did not start"; cat "$work/xvfb.log"; exit 1
fi
unset WAYLAND_DISPLAY
export LIBGL_ALWAYS_SOFTWARE=1

# Starts terminal $1 running the script $2 (which must not need quoting).
# The terminal is the background job itself, so that $term_pid is its
# process and the window can be found by it.
start_terminal() {
  local name=$1 script=$2 command
  case $name in
    xterm) command=(xterm -geometry 80x25 -xrm 'XTerm*metaSendsEscape: true' -e "$script") ;;
    urxvt) command=(urxvt -geometry 80x25 -e "$script") ;;
    stterm) command=(stterm -g 80x25 -e "$script") ;;
    sakura) command=(sakura --columns 80 --rows 25 -e "$script") ;;
    kitty) command=(kitty -o initial_window_width=80c -o initial_window_height=25c -o remember_window_size=no "$script") ;;
    alacritty) command=(alacritty -o window.dimensions.columns=80 -o window.dimensions.lines=25 -e "$script") ;;
  esac
  "${command[@]}" >"$work/$name.out" 2>&1 &
  term_pid=$!
}

# Ends the terminal and waits until its window is gone, so that the next
# terminal's window is the only one.
stop_terminal() {
  if [ -n "$term_pid" ]; then
    kill "$term_pid" 2>/dev/null
    wait "$term_pid" 2>/dev/null
    wait_for 10 no_window
  fi
  term_pid=
}
no_window() { [ -z "$(xdotool search --onlyvisible --name '.' 2>/dev/null)" ]; }

lines() { [ -f "$1" ] && wc -l <"$1" || echo 0; }
grown() { [ "$(lines "$1")" -gt "$2" ]; }
wheeled_up() {
  local now
  now=$(grep '^MOUSE' "$1" | tail -1 | cut -d' ' -f2)
  [ "$now" -le $(($2 - 2)) ] && [ $((($2 - now) % 2)) -eq 0 ]
}
has_line() { [ -f "$1" ] && grep -qx -- "$2" "$1"; }

# The window of the running terminal; the pointer is put in it, so that the
# keys go to it (with no window manager the focus follows the pointer).
window=
find_window() {
  window=$(xdotool search --onlyvisible --pid "$term_pid" 2>/dev/null | tail -1)
  [ -n "$window" ] || window=$(xdotool search --onlyvisible --name '.' 2>/dev/null | tail -1)
  [ -n "$window" ] || return 1
  xdotool mousemove --window "$window" 200 150
  xdotool windowfocus --sync "$window" 2>/dev/null
  focused
}
focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ]; }

# Key name for xdotool, and the key word the probe must decode.
keys=(
  Up 4800 Down 5000 Left 4B00 Right 4D00 Home 4700 End 4F00 Prior 4900 Next 5100
  Insert 5200 Delete 5300 ctrl+Delete 9300 BackSpace 0008 Tab 0009 Return 000D Escape 001B
  F1 3B00 F2 3C00 F3 3D00 F4 3E00 F5 3F00 F6 4000 F7 4100 F8 4200 F9 4300 F10 4400
  alt+x 2D00 alt+5 7C00
)

failures=0
ran=()
skipped=()
fail() {
  echo "FAIL [$1]: $2"
  failures=$((failures + 1))
}

# Every key, a click, a wheel step and Ctrl-C through the probe in terminal $1.
probe_in() {
  local name=$1 dir=$work/$1
  mkdir -p "$dir"
  local log=$dir/probe.log
  # The shell outlives the Ctrl-C (a trapped signal is the default again in
  # the probe) to write the status.
  printf '#!/bin/sh\ntrap : INT\necho "$TERM" >%s/term\nPROBE_LOG=%s %s\necho $? >%s/status\n' \
    "$dir" "$log" "$probe" "$dir" >"$dir/run"
  chmod +x "$dir/run"
  start_terminal "$name" "$dir/run"
  if ! wait_for 30 has_line "$log" READY; then
    if [[ " ${optional[*]} " == *" $name "* ]]; then
      echo "SKIP [$name]: it does not start here with software rendering:"
      sed 's/^/  /' "$work/$name.out" | tail -5
      skipped+=("$name")
      stop_terminal
      return
    fi
    fail "$name" "the probe did not start"; sed 's/^/  /' "$work/$name.out" | tail -5
    stop_terminal
    return
  fi
  ran+=("$name")
  if ! wait_for 10 find_window; then
    fail "$name" "no window"; stop_terminal; return
  fi
  local i
  for ((i = 0; i < ${#keys[@]}; i += 2)); do
    local key=${keys[i]} want=${keys[i + 1]} before
    before=$(lines "$log")
    xdotool key --clearmodifiers "$key"
    if ! wait_for 5 grown "$log" "$before"; then
      fail "$name" "$key gave no key"
      continue
    fi
    local got
    got=$(grep '^KEY ' "$log" | tail -1)
    [ "$got" = "KEY $want" ] || fail "$name" "$key gave $got, want KEY $want"
  done

  # A click, then a wheel step up: two rows up.
  xdotool click 1
  if wait_for 5 grep -q '^MOUSE [0-9]* [0-9]* 1$' "$log"; then
    wait_for 2 grep -q '^MOUSE [0-9]* [0-9]* 0$' "$log"
    local row=$(grep '^MOUSE' "$log" | tail -1 | cut -d' ' -f2)
    xdotool click 4
    # Two rows a notch; some terminals send more than one notch a step.
    wait_for 5 wheeled_up "$log" "$row" || fail "$name" "the wheel did not move the pointer two rows up"
  else
    fail "$name" "the click was not reported"
  fi

  xdotool key --clearmodifiers ctrl+c
  wait_for 5 test -s "$dir/status" || fail "$name" "Ctrl-C did not end the probe"
  [ "$(cat "$dir/status" 2>/dev/null)" = 255 ] || fail "$name" "exit status $(cat "$dir/status" 2>/dev/null), want 255"
  has_line "$log" BREAK || fail "$name" "no break"
  echo "ran [$name] TERM=$(cat "$dir/term" 2>/dev/null): $(grep -c '^KEY' "$log") keys"
  stop_terminal
}

# The data path field in st, whose entry describes the keypad's application
# mode: Ctrl+Delete, Delete and Insert edit it, and the save keeps it.
data_path_in_st() {
  local dir=$work/st-data
  mkdir -p "$dir/DATA"
  printf '#!/bin/sh\ncd %s\n%s\necho $? >%s/status\n' "$dir" "$qlsetup" "$dir" >"$dir/run"
  chmod +x "$dir/run"
  start_terminal stterm "$dir/run"
  if ! wait_for 30 test -s "$dir/QL3.DAT"; then
    fail st-data "qlsetup did not write QL3.DAT at its start"
    sed 's/^/  /' "$work/stterm.out" | tail -5; stop_terminal; return
  fi
  if ! wait_for 10 find_window; then
    fail st-data "no focused window (windows: $(xdotool search --onlyvisible --name '.' 2>/dev/null | tr '\n' ' '))"
    stop_terminal; return
  fi
  local step
  # Past the first-start notice, into the field; JUNK then Ctrl+Delete;
  # XDATQ, Home, Delete (DATQ), End, Left, Insert (overwrite), A: DATA.
  for step in "key space" "key Down" "key Return" "type JUNK" "key ctrl+Delete" "type XDATQ" "key Home" \
              "key Delete" "key End" "key Left" "key Insert" "type A" "key Return" "type S" "key Escape"; do
    sleep 0.3  # one screen after the other: the program reads keys as it is ready for them
    xdotool ${step%% *} --clearmodifiers "${step#* }"
  done
  wait_for 10 test -s "$dir/status" || fail st-data "qlsetup did not end"
  [ "$(cat "$dir/status" 2>/dev/null)" = 0 ] || fail st-data "exit status $(cat "$dir/status" 2>/dev/null)"
  # The data path: a counted string at offset 557.
  local path
  path=$(dd if="$dir/QL3.DAT" bs=1 skip=558 count=5 2>/dev/null)
  [ "$path" = 'DATA\' ] || fail st-data "QL3.DAT holds the data path '$path', want 'DATA\\'"
  [ "$(od -An -tu1 -j557 -N1 "$dir/QL3.DAT" | tr -d ' ')" = 5 ] || fail st-data "the data path's length is not 5"
  echo "ran [st] data path field: '$path'"
  stop_terminal
}

for name in "${required[@]}"; do probe_in "$name"; done
for name in "${optional[@]}"; do
  if command -v "$name" >/dev/null; then
    probe_in "$name"
  else
    echo "SKIP [$name]: not installed"
    skipped+=("$name")
  fi
done
data_path_in_st

echo "terminals run: ${ran[*]}; skipped: ${skipped[*]:-none}"
[ "$failures" -eq 0 ] || { echo "$failures failures"; exit 1; }
