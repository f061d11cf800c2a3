#!/usr/bin/env bash
# One array task of scripts/slurm-sweep.sh: the setup on line
# SLURM_ARRAY_TASK_ID + 1 of the sweep's list, run with zpr-run --resume
# --rows-only, so that a task started again (requeued, or the sweep submitted
# again) skips a finished item and continues one that has a checkpoint.
# SIGUSR1 is the warning slurm-sweep.sh asks for before the time limit
# (--signal=B:USR1@...): zpr-run is told to stop (SIGTERM: it writes a
# checkpoint at its next refresh) and, once it has, the task puts itself back
# in the queue, at most ZPR_RUN_REQUEUES times.
set -uo pipefail
setup=$(sed -n "$((SLURM_ARRAY_TASK_ID + 1))p" "$ZPR_RUN_LIST")
# The multi-core solver uses the cores Slurm gave the task, no more.
export OMP_NUM_THREADS=${SLURM_CPUS_PER_TASK:-1}
# ZPR_RUN_ARGS: the sweep's options for each run (--until-settled [TOL],
# --checkpoint MINUTES), words without blanks.
read -r -a run_args <<<"${ZPR_RUN_ARGS:-}"

warned=false
child=
stop_run() {
  [[ -n $child ]] && kill -TERM "$child" 2>/dev/null
}
# The batch shell gets the warning alone; a cancel or a pre-emption also
# reaches zpr-run itself, and the shell passes it on in case it did not.
trap 'warned=true; echo "slurm-sweep-task: time limit near: zpr-run told to write a checkpoint" >&2; stop_run' USR1
trap stop_run TERM INT

"$ZPR_RUN_PROGRAM" --processor "$ZPR_RUN_PROCESSOR" "${run_args[@]}" --resume --rows-only --out "$ZPR_RUN_OUT" -- "$setup" &
child=$!
# A trapped signal ends the wait early; wait again until zpr-run has ended.
while :; do
  wait "$child"
  status=$?
  kill -0 "$child" 2>/dev/null || break
done
# That last wait may have been ended by a signal just as zpr-run ended.
if ((status > 128)); then
  wait "$child"
  again=$?
  ((again == 127)) || status=$again
fi

restarts=${SLURM_RESTART_COUNT:-0}
limit=${ZPR_RUN_REQUEUES:-5}
# 143: zpr-run ended on SIGTERM with its checkpoint written.
if $warned && ((status == 143)); then
  if ((restarts < limit)); then
    task=${SLURM_ARRAY_JOB_ID:-$SLURM_JOB_ID}${SLURM_ARRAY_JOB_ID:+_$SLURM_ARRAY_TASK_ID}
    if scontrol requeue "$task"; then
      echo "slurm-sweep-task: $task requeued (restart $((restarts + 1)) of at most $limit); it continues from the checkpoint" >&2
      exit 0
    fi
    echo "slurm-sweep-task: $task could not be requeued" >&2
  else
    echo "slurm-sweep-task: requeued $restarts times already (at most $limit, ZPR_REQUEUES): not again" >&2
  fi
  echo "slurm-sweep-task: submit the same sweep again to continue from the checkpoint" >&2
fi
exit "$status"
