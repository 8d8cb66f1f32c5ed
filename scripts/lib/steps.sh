# Sourced by the scripts that run in CI: `step NAME COMMAND...` runs a
# command as a named step, and on exit, pass or fail, the script prints how
# long each step took, so that a later run sees where the minutes go.
STEPS=()
step_start=$SECONDS
current_step=""
step() {
  local name=$1
  shift
  step_start=$SECONDS
  current_step=$name
  "$@"
  STEPS+=("$(printf '%-14s %5d s' "$name" $((SECONDS - step_start)))")
  current_step=""
}
steps_report() {
  local status=$?
  if [ -n "$current_step" ]; then
    STEPS+=("$(printf '%-14s %5d s (failed)' "$current_step" $((SECONDS - step_start)))")
  fi
  echo "$STEPS_TITLE: time of each step"
  if [ ${#STEPS[@]} -gt 0 ]; then
    printf '  %s\n' "${STEPS[@]}"
  fi
  printf '  %-14s %5d s\n' total "$SECONDS"
  ccache_report
  exit $status
}
# The compiler cache's hits and misses over this script's run, beside the
# step times: a counter of the cache's own statistics read at the start and
# at the end (nothing is reset, so runs side by side still add up).
ccache_counts() {
  command -v ccache >/dev/null 2>&1 || return 0
  ccache --print-stats 2>/dev/null | awk -F'\t' '
    $1 == "direct_cache_hit" || $1 == "preprocessed_cache_hit" { hit += $2 }
    $1 == "cache_miss" { miss += $2 }
    $1 == "could_not_use_precompiled_header" { nopch += $2 }
    END { print hit + 0, miss + 0, nopch + 0 }'
}
# Before setup has installed ccache, its statistics start from nothing.
ccache_at_start=$(ccache_counts)
ccache_at_start=${ccache_at_start:-0 0 0}
ccache_report() {
  command -v ccache >/dev/null 2>&1 || return 0
  local now h0 m0 p0 h1 m1 p1 hits misses total
  now=$(ccache_counts)
  read -r h0 m0 p0 <<<"$ccache_at_start"
  read -r h1 m1 p1 <<<"$now"
  hits=$((h1 - h0))
  misses=$((m1 - m0))
  total=$((hits + misses))
  if [ "$total" -gt 0 ]; then
    printf '  %-14s %d hits, %d misses (%d%% hits)' ccache "$hits" "$misses" $((100 * hits / total))
    if [ $((p1 - p0)) -gt 0 ]; then printf ', %d precompiled headers not usable' $((p1 - p0)); fi
    printf '\n'
  else
    printf '  %-14s no compilation\n' ccache
  fi
}
trap steps_report EXIT
