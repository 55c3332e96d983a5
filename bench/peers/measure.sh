#!/usr/bin/env bash
# Measures the game side by side with two open driving games installed from
# Debian (apt-get install torcs supertuxkart) on the same machine in one run:
# headless simulation speed and peak memory, the first frame and the menu
# under Xvfb, peak memory with a window, and frames per second at 1280 x 720
# on the software renderer. Every figure is the median of --reps runs; the
# load average is printed with them. See bench/README.md ("Side by side").
#
#   bash bench/peers/measure.sh [--build DIR] [--reps N] [--only ours|peers|all] [--out FILE]
#
# The game is measured unpatched, through its own flags: --demo --headless
# --level 23 --graphics 5 (level 23 with all its traffic, the autopilot
# driving), --frame-log for its frame times; Mesa's GALLIUM_HUD=fps
# (dumped to a file) gives the same figure from the driver for every program.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=build/release
reps=3
only=all
out=""
while [[ $# -gt 0 ]]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --reps) reps="$2"; shift 2 ;;
    --only) only="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    *) echo "measure.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
game="$build/app/roadrules"
pixels="$build/bench/first_pixels"
for f in "$game" "$pixels"; do
  [[ -x "$f" ]] || { echo "measure.sh: $f is missing: cmake --preset release && cmake --build --preset release" >&2; exit 2; }
done
command -v xvfb-run >/dev/null || { echo "measure.sh: needs xvfb-run (apt-get install xvfb xauth)" >&2; exit 2; }
torcs=/usr/games/torcs
stk=/usr/games/supertuxkart
peers=1
if [[ "$only" != ours && ( ! -x "$torcs" || ! -x "$stk" ) ]]; then
  echo "measure.sh: torcs or supertuxkart is not installed (apt-get install torcs supertuxkart); measuring the game alone" >&2
  peers=0
fi
[[ "$only" == ours ]] && peers=0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SDL_AUDIODRIVER=dummy
xvfb() { xvfb-run -a -s "-screen 0 1280x720x24" "$@"; }

# median of the numbers on standard input
median() { sort -g | awk '{a[NR]=$1} END {if (NR == 0) print "n/a"; else if (NR % 2) print a[(NR+1)/2]; else print (a[NR/2]+a[NR/2+1])/2}'; }
# peak resident memory in MB from a /usr/bin/time -v report
peak_mb() { awk -F: '/Maximum resident set size/ {printf "%.0f\n", $2/1024}' "$1"; }
elapsed_s() { awk '/Elapsed \(wall clock\)/ {n=split($NF,p,":"); s=0; for(i=1;i<=n;i++) s=s*60+p[i]; print s}' "$1"; }
# Peak memory of a windowed run: starts the command, and after SECONDS adds up
# the peak resident memory (VmHWM) of it and every process under it (the
# peers start through shell scripts), the X server left out, then stops that
# tree. MB.
tree_peak_mb() {
  local secs=$1; shift
  "$@" >/dev/null 2>&1 &
  local top=$! t=0
  while ((t < secs * 10)) && kill -0 "$top" 2>/dev/null; do sleep 0.1; t=$((t + 1)); done
  local all=("$top") frontier=("$top") next kids
  while ((${#frontier[@]})); do
    next=()
    for p in "${frontier[@]}"; do
      kids=$(pgrep -P "$p" || true)
      for k in $kids; do next+=("$k"); all+=("$k"); done
    done
    frontier=("${next[@]}")
  done
  local kb=0
  for p in "${all[@]}"; do
    [[ "$(cat "/proc/$p/comm" 2>/dev/null)" == Xvfb ]] && continue  # the X server is not the program
    local h; h=$(awk '/VmHWM/ {print $2}' "/proc/$p/status" 2>/dev/null || true)
    [[ -n "$h" ]] && kb=$((kb + h))
  done
  for ((i = ${#all[@]} - 1; i >= 0; --i)); do kill "${all[$i]}" 2>/dev/null || true; done
  wait "$top" 2>/dev/null || true
  echo $((kb / 1024))
}
# mean of a GALLIUM_HUD dump file (one "value" a line, or "time value")
hud_fps() { [[ -f "$1" ]] && awk '{v=$NF; if (v+0 > 0) {s+=v; n++}} END {if (n) printf "%.1f\n", s/n}' "$1"; }

declare -A results
note() { results["$1"]+="$2"$'\n'; }

# ---- the game ----

ours_headless() {
  local store="$work/h.db" t="$work/time.txt" log="$work/h.out"
  rm -f "$store"
  /usr/bin/time -v -o "$t" "$game" --demo --headless --level 23 --graphics 5 --seconds 120 \
    --store "$store" --log-level warning >"$log" 2>/dev/null
  # "ran N frames (G s of game time) in W ms"
  local game_s wall_ms
  game_s=$(sed -n 's/.*(\([0-9.]*\) s of game time) in \([0-9.]*\) ms.*/\1/p' "$log")
  wall_ms=$(sed -n 's/.*(\([0-9.]*\) s of game time) in \([0-9.]*\) ms.*/\2/p' "$log")
  note ours_speed "$(awk -v g="$game_s" -v w="$wall_ms" 'BEGIN {printf "%.1f", g / (w / 1000)}')"
  note ours_speed_total "$(awk -v g="$game_s" -v e="$(elapsed_s "$t")" 'BEGIN {printf "%.1f", g / e}')"
  note ours_headless_mb "$(peak_mb "$t")"
}

ours_window() {
  local store="$work/w.db" j
  rm -f "$store"
  j=$(xvfb "$pixels" --after 9 --timeout 14 -- "$game" --store "$store" --screen 1280x720 \
      --log-level warning 2>/dev/null)
  local first change
  first=$(sed -n 's/.*"first_frame_s": \([0-9.]*\).*/\1/p' <<<"$j")
  change=$(sed -n 's/.*"change_after_s": \([0-9.]*\).*/\1/p' <<<"$j")
  note ours_first "$first"
  [[ -n "$change" && -n "$first" ]] && note ours_menu "$(awk -v c="$change" -v f="$first" 'BEGIN {printf "%.3f", c - f - 9}')"
  rm -f "$store"
  note ours_window_mb "$(tree_peak_mb 11 xvfb "$game" --store "$store" --screen 1280x720 --log-level warning)"
}

ours_fps() {
  local step=$1 store="$work/f.db" log="$work/frames$1.txt" hud="$work/hud$1"
  rm -rf "$store" "$hud"; mkdir -p "$hud"
  GALLIUM_HUD=fps GALLIUM_HUD_DUMP_DIR="$hud" xvfb "$game" --demo --level 23 --graphics "$step" \
    --seconds 25 --screen 1280x720 --store "$store" --frame-log "$log" --log-level warning \
    >/dev/null 2>&1 || true
  # "# frames N median X ms p95 Y ms longest Z ms"
  local s; s=$(tail -1 "$log" 2>/dev/null || true)
  note "ours_fps$step" "$(awk '{printf "%.1f", 1000 / $5}' <<<"$s")"
  note "ours_p95_$step" "$(awk '{print $8}' <<<"$s")"
  note "ours_longest_$step" "$(awk '{print $11}' <<<"$s")"
  note "ours_hud$step" "$(hud_fps "$hud/fps")"
}

# ---- the peers ----

# TORCS: a quick race of 8 robots in text mode (no window) for the headless
# figures; its menu with a window for the others.
torcs_race() {
  local home="$work/torcs" t="$work/ttime.txt"
  rm -rf "$home"; mkdir -p "$home"
  HOME="$home" "$torcs" -h >/dev/null 2>&1 || true  # makes ~/.torcs
  local race="$home/race.xml"
  {
    echo '<?xml version="1.0" encoding="UTF-8"?><!DOCTYPE params SYSTEM "params.dtd">'
    echo '<params name="Quick Race" type="param" mode="mw">'
    echo '<section name="Header"><attstr name="name" val="Quick Race"/><attnum name="priority" val="10"/></section>'
    echo '<section name="Tracks"><attnum name="maximum number" val="1"/><section name="1"><attstr name="name" val="g-track-1"/><attstr name="category" val="road"/></section></section>'
    echo '<section name="Races"><section name="1"><attstr name="name" val="Quick Race"/></section></section>'
    echo '<section name="Quick Race"><attnum name="distance" val="0"/><attstr name="type" val="race"/>'
    echo '<attstr name="starting order" val="drivers list"/><attstr name="restart" val="yes"/>'
    echo '<attstr name="display mode" val="results only"/><attnum name="laps" val="3"/></section>'
    echo '<section name="Drivers"><attnum name="maximum number" val="40"/><attstr name="focused module" val="berniw"/><attnum name="focused idx" val="1"/>'
    for i in 1 2 3 4 5 6 7 8; do
      echo "<section name=\"$i\"><attnum name=\"idx\" val=\"$i\"/><attstr name=\"module\" val=\"berniw\"/></section>"
    done
    echo '</section></params>'
  } >"$race"
  HOME="$home" /usr/bin/time -v -o "$t" "$torcs" -r "$race" >"$work/torcs.out" 2>&1 || true
  note torcs_headless_mb "$(peak_mb "$t")"
  # Simulated time: the last "Sim Time: S [s]" TORCS prints in text mode.
  local sim; sim=$(sed -n 's/^Sim Time: *\([0-9.]*\).*/\1/p' "$work/torcs.out" | tail -1)
  [[ -n "$sim" ]] && note torcs_speed "$(awk -v s="$sim" -v e="$(elapsed_s "$t")" 'BEGIN {printf "%.1f", s / e}')"
}

stk_race() {
  local home="$work/stk" t="$work/stime.txt"
  rm -rf "$home"; mkdir -p "$home"
  # 60 s of a race of 8 AI karts, driven as fast as the CPU allows.
  HOME="$home" /usr/bin/time -v -o "$t" "$stk" --no-graphics --profile-time=60 --numkarts=8 \
    --track=lighthouse >"$work/stk.out" 2>&1 || true
  note stk_headless_mb "$(peak_mb "$t")"
  note stk_speed "$(awk -v e="$(elapsed_s "$t")" 'BEGIN {if (e > 0) printf "%.1f", 60 / e}')"
}

peer_window() {
  local name=$1; shift
  local home="$work/$name-w" j
  rm -rf "$home"; mkdir -p "$home"
  j=$(HOME="$home" xvfb "$pixels" --timeout 20 -- "$@" 2>/dev/null)
  note "${name}_first" "$(sed -n 's/.*"first_frame_s": \([0-9.]*\).*/\1/p' <<<"$j")"
  rm -rf "$home"; mkdir -p "$home"
  note "${name}_window_mb" "$(HOME="$home" tree_peak_mb 11 xvfb "$@")"
}

stk_fps() {
  local home="$work/stkf" hud="$work/stkhud"
  rm -rf "$home" "$hud"; mkdir -p "$home" "$hud"
  # Bounded: under a heavy load its profile run can take minutes.
  HOME="$home" GALLIUM_HUD=fps GALLIUM_HUD_DUMP_DIR="$hud" xvfb timeout -k 5 90 "$stk" --profile-time=10 \
    --numkarts=8 --track=lighthouse --screensize=1280x720 >/dev/null 2>&1 || true
  note stk_hud "$(hud_fps "$hud/fps")"
}

for ((r = 1; r <= reps; ++r)); do
  echo "measure.sh: repetition $r of $reps, load $(cut -d' ' -f1-3 /proc/loadavg)" >&2
  note load "$(cut -d' ' -f1 /proc/loadavg)"
  if [[ "$only" != peers ]]; then
    ours_headless
    ours_window
    ours_fps 3
    ours_fps 5
  fi
  if ((peers)); then
    torcs_race
    stk_race
    peer_window torcs "$torcs"
    peer_window stk "$stk" --screensize=1280x720
    stk_fps
  fi
done

row() {  # label, key
  local v; v=$(printf '%s' "${results[$2]:-}" | grep -v '^$' | median)
  printf '| %s | %s |\n' "$1" "${v:-n/a}"
}
{
  echo "Medians of $reps repetitions on $(nproc) cores; load average at each start: $(printf '%s' "${results[load]}" | tr '\n' ' ')"
  echo
  echo "| figure | median |"
  echo "|---|---|"
  row "roadrules: simulated s per wall s, level 23, all traffic, autopilot (timed frames)" ours_speed
  row "roadrules: the same, start-up included" ours_speed_total
  row "roadrules: headless peak memory, MB" ours_headless_mb
  row "roadrules: first frame under Xvfb, s" ours_first
  row "roadrules: main menu after the splash's 9 s, s" ours_menu
  row "roadrules: peak memory at start with a window, MB" ours_window_mb
  row "roadrules: frames per second, step 3 (own frame log)" ours_fps3
  row "roadrules: 95th percentile frame, step 3, ms" ours_p95_3
  row "roadrules: longest frame, step 3, ms" ours_longest_3
  row "roadrules: frames per second, step 3 (GALLIUM_HUD)" ours_hud3
  row "roadrules: frames per second, step 5 (own frame log)" ours_fps5
  row "roadrules: 95th percentile frame, step 5, ms" ours_p95_5
  row "roadrules: frames per second, step 5 (GALLIUM_HUD)" ours_hud5
  if ((peers)); then
    row "TORCS: simulated s per wall s, 8 robots, results only" torcs_speed
    row "TORCS: headless peak memory, MB" torcs_headless_mb
    row "TORCS: first frame under Xvfb, s" torcs_first
    row "TORCS: peak memory with a window, MB" torcs_window_mb
    row "SuperTuxKart: simulated s per wall s, 8 AI karts, --no-graphics" stk_speed
    row "SuperTuxKart: headless peak memory, MB" stk_headless_mb
    row "SuperTuxKart: first frame under Xvfb, s" stk_first
    row "SuperTuxKart: peak memory with a window, MB" stk_window_mb
    row "SuperTuxKart: frames per second, 8 karts (GALLIUM_HUD)" stk_hud
  fi
} | if [[ -n "$out" ]]; then tee "$out"; else cat; fi
