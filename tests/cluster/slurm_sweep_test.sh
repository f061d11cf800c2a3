#!/usr/bin/env bash
# A real single-node Slurm cluster on this machine (munged, slurmctld, slurmd,
# everything in a temporary folder): scripts/slurm-sweep.sh on three small
# setups, one of them stopped in the middle, once by the time-limit warning and
# once by scancel; each sweep's table compared with a sequential zpr-run. The
# daemons are stopped by their process ids, also on failure.
#   slurm_sweep_test.sh ZPR_RUN MAKE_SETUPS SCRIPTS_DIR
set -euo pipefail
ZPR_RUN=$1 MAKE_SETUPS=$2 SCRIPTS=$3

if [[ $(id -u) -ne 0 ]]; then
  echo "SKIP: the single-node cluster runs its daemons as root"
  exit 77
fi
for tool in munged slurmctld slurmd sbatch scontrol sinfo; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/install-deps.sh"; exit 1; }
done

WORK=$(mktemp -d /tmp/zpr-slurm-sweep.XXXXXX)
chmod 755 "$WORK"
pids=()
stop_daemons() {
  local status=$? i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  if ((status != 0)); then
    for log in "$WORK"/*.log; do echo "--- $log"; tail -n 30 "$log"; done
  fi
  rm -rf "$WORK"
}
trap stop_daemons EXIT

# munge: a key of its own and a socket in the temporary folder.
mkdir -m 755 "$WORK/munge"
chown munge: "$WORK/munge" 2>/dev/null || true
dd if=/dev/urandom of="$WORK/munge.key" bs=1024 count=1 status=none
chmod 600 "$WORK/munge.key"
socket=$WORK/munge/munge.socket.2
munged --foreground --force --key-file="$WORK/munge.key" --socket="$socket" \
  --pid-file="$WORK/munged.pid" --log-file="$WORK/munged.log" --seed-file="$WORK/munged.seed" &>"$WORK/munged.console.log" &
pids+=($!)
for _ in $(seq 50); do [[ -S $socket ]] && break; sleep 0.1; done
[[ -S $socket ]] || { echo "munged did not start"; exit 1; }

# Slurm: this host as its only node with its cores and memory; ports of its own.
host=$(hostname -s)
cpus=$(nproc)
mem_mb=$(($(awk '/^MemTotal:/ {print $2}' /proc/meminfo) / 1024 - 1024))
port=$((20000 + $$ % 20000))
mkdir -p "$WORK/state" "$WORK/spool"
export SLURM_CONF=$WORK/slurm.conf
cat >"$SLURM_CONF" <<CONF
ClusterName=zprtest
SlurmctldHost=$host
SlurmctldPort=$port
SlurmdPort=$((port + 1))
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$socket
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
SchedulerType=sched/backfill
MpiDefault=none
ReturnToService=2
StateSaveLocation=$WORK/state
SlurmdSpoolDir=$WORK/spool
SlurmctldPidFile=$WORK/slurmctld.pid
SlurmdPidFile=$WORK/slurmd.pid
SlurmctldLogFile=$WORK/slurmctld.log
SlurmdLogFile=$WORK/slurmd.log
NodeName=$host CPUs=$cpus RealMemory=$mem_mb State=UNKNOWN
PartitionName=sweep Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF
slurmctld -D -i -f "$SLURM_CONF" &>"$WORK/slurmctld.console.log" &
pids+=($!)
slurmd -D -f "$SLURM_CONF" &>"$WORK/slurmd.console.log" &
pids+=($!)
for _ in $(seq 120); do
  state=$(sinfo -h -N -o %t 2>/dev/null || true)
  [[ $state == idle ]] && break
  sleep 0.5
done
[[ $state == idle ]] || { echo "the node did not become idle: '$state'"; exit 1; }
echo "single-node cluster up: $host, $cpus CPUs, $mem_mb MB"

source "$(dirname "$0")/sweep_common.sh"
make_setups LONG
long=2  # the task of the long setup
long_name=$(basename "$(ls "$WORK"/setups/*.stp | sed -n 3p)" .stp)

# One core per run: two runs at once on this machine; the memory one run needs.
submit() {
  ZPR_RUN=$ZPR_RUN ZPR_CPUS_PER_TASK=1 ZPR_MEM_PER_TASK=3G "$SCRIPTS/slurm-sweep.sh" "$WORK/setups" "$1"
}
field() { awk -v k="$1" '$1 == k {print $2}' <<<"$2"; }

# Until the collecting job has ended: its state.
await_collect() {
  local info
  for _ in $(seq 600); do
    info=$(scontrol -o show job "$1" 2>/dev/null || true)
    case $info in
      *JobState=COMPLETED*) echo COMPLETED; return ;;
      *JobState=FAILED* | *JobState=CANCELLED*) echo FAILED; return ;;
      *DependencyNeverSatisfied*) echo NEVER; return ;;
    esac
    sleep 1
  done
  echo "TIMEOUT: $info"
}

# Until the long task's zpr-run has shown two refreshes in its log.
await_progress() {
  local log=$1 lines
  for _ in $(seq 300); do
    lines=$(grep -c 'run time' "$log" 2>/dev/null) || lines=0
    ((lines >= 2)) && return
    sleep 1
  done
  echo "the long task made no progress: $log"
  exit 1
}

# 1. The time-limit warning, sent as --signal=B:USR1 sends it (to the task's
# shell alone): zpr-run writes a checkpoint and ends, the task requeues itself,
# continues from the checkpoint, and the sweep completes on its own.
ids=$(submit "$WORK/out")
echo "$ids"
array=$(field array "$ids") collect=$(field collect "$ids")
[[ -n $array && -n $collect ]] || { echo "no job ids"; exit 1; }
await_progress "$WORK/out/slurm/${array}_$long.out"
scancel --batch --signal=USR1 "${array}_$long"
state=$(await_collect "$collect")
cat "$WORK/out/slurm/${array}_$long.out"
[[ $state == COMPLETED ]] || { echo "collecting job: $state"; cat "$WORK"/out/slurm/*.out; exit 1; }
grep -q 'requeued (restart 1 ' "$WORK/out/slurm/${array}_$long.out" || { echo "the warned task did not requeue itself"; exit 1; }
compare_with_sequential "$WORK/out"
echo "slurm sweep: a task warned of its time limit requeued itself; same table and test files as the sequential run"

# 2. A task cancelled in the middle (SIGTERM to its processes): the sweep ends
# without its row, a checkpoint beside its outputs; the same command again
# submits only that task, which continues, and the table is the sequential one.
ids=$(submit "$WORK/again")
array=$(field array "$ids") collect=$(field collect "$ids")
await_progress "$WORK/again/slurm/${array}_$long.out"
scancel "${array}_$long"
state=$(await_collect "$collect")
[[ $state == FAILED ]] || { echo "collecting job after a cancelled task: $state"; exit 1; }
[[ ! -e $WORK/again/$long_name.row ]] || { echo "the cancelled task has its row"; exit 1; }
checkpoint=$(find "$WORK/again" -maxdepth 1 -name "$long_name.checkpoint.tst")
[[ -n $checkpoint ]] || { echo "no checkpoint of the cancelled task: $(ls "$WORK/again")"; exit 1; }
ids=$(submit "$WORK/again")
array=$(field array "$ids") collect=$(field collect "$ids")
state=$(await_collect "$collect")
[[ $state == COMPLETED ]] || { echo "collecting job of the sweep submitted again: $state"; cat "$WORK"/again/slurm/*.out; exit 1; }
logs=$(cd "$WORK/again/slurm" && echo "${array}"_*.out)
[[ $logs == "${array}_$long.out" ]] || { echo "the sweep submitted again ran more than the missing task: $logs"; exit 1; }
compare_with_sequential "$WORK/again"
echo "slurm sweep: a cancelled task continued by the same command again; same table and test files as the sequential run"
