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
  exit $status
}
trap steps_report EXIT
