#!/usr/bin/env bash
# Builds the libFuzzer targets (tests/fuzz) with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz/, makes their starting corpora
# and runs every target for a fixed time.
#
#   scripts/fuzz.sh [SECONDS_PER_TARGET]       (default 16)
#   KEL_FUZZ_ONLY="packudp layouts" scripts/fuzz.sh 600
#   KEL_FUZZ_RUNS=10000000 KEL_FUZZ_SEED=0 scripts/fuzz.sh
#   KEL_FUZZ_RUNS=10000000 KEL_FUZZ_SEED=0 KEL_FUZZ_JOBS=2 scripts/fuzz.sh
#
# KEL_FUZZ_RUNS runs each target for that many executions instead of a
# time. Such long runs start from the corpus the earlier runs grew, at the
# lowest priority, and each one adds a line to build-fuzz/fuzz-ledger.txt
# (date, commit, target, executions, rate, seconds, result): the ledger is
# what the campaign has done so far, also when it was stopped and resumed.
# KEL_FUZZ_JOBS splits a long run of a target over that many processes at
# once, one per core: they share the corpus (libFuzzer rereads it every
# second, so what one finds the others build on), each runs its share of
# the executions, and the ledger line counts them all.
#
# The mutation seed is fixed (KEL_FUZZ_SEED, default 1) so that a run on a
# fresh checkout walks the same inputs each time: the short run guards what
# the long runs (KEL_FUZZ_SEED=0 picks a random seed) have already searched.
# Corpora grow in build-fuzz/corpus/<target>; an input that crashes a
# target is kept as build-fuzz/crashes/<target>-crash-<hash> and fails the
# run. Reproduce one with: build-fuzz/fuzz/fuzz_<target> <file>
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
seconds="${1:-16}"
seed="${KEL_FUZZ_SEED:-1}"
runs_each="${KEL_FUZZ_RUNS:-}"
if [[ -n $runs_each ]]; then
  [[ $runs_each =~ ^[1-9][0-9]*$ ]] || { echo "KEL_FUZZ_RUNS must be a count of executions" >&2; exit 2; }
  # At the lowest priority a run can wait its turn for seconds while the
  # machine builds: an input is called hung only after a minute.
  limit=(-runs="$runs_each" -timeout=60)
  lower=(nice -n 19)
  jobs="${KEL_FUZZ_JOBS:-1}"
  [[ $jobs =~ ^[1-9][0-9]*$ ]] || { echo "KEL_FUZZ_JOBS must be a count of processes" >&2; exit 2; }
else
  [[ -z ${KEL_FUZZ_JOBS:-} ]] || { echo "KEL_FUZZ_JOBS needs KEL_FUZZ_RUNS" >&2; exit 2; }
  jobs=1
  limit=(-max_total_time="$seconds" -timeout=10)
  lower=()
fi
commit=$(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)
out="$root/build-fuzz"

echo "== fuzz targets (clang, AddressSanitizer + UndefinedBehaviorSanitizer)"
CC=clang CXX=clang++ scripts/build.sh "$out" -DKEL_FUZZ=ON -- \
  fuzz_targets protocol_layout_tests protocol_chat_layout_tests

# Starting corpora: what fuzz_make_seeds writes, the hand-written bytes of
# the layout tests and the installation's own INI files.
seeds="$out/seeds"
rm -rf "$seeds"
"$out/fuzz/fuzz_make_seeds" "$seeds"
for t in protocol_layout_tests protocol_chat_layout_tests; do
  KEL_SEED_DIR="$seeds/layouts" "$out/tests/$t" --gtest_brief=1 >/dev/null
done
"$out/fuzz/fuzz_make_seeds" --server "$seeds"
mkdir -p "$seeds/ini"
cp data/Config.ini data/UserLevel.ini data/audioconfig.ini "$seeds/ini/"
cp data/Skin/Skin.ini "$seeds/ini/Skin.ini"

targets=()
for f in "$out"/fuzz/fuzz_*; do
  t="${f##*/fuzz_}"
  [[ $t == make_seeds ]] && continue
  if [[ -n ${KEL_FUZZ_ONLY:-} && " $KEL_FUZZ_ONLY " != *" $t "* ]]; then continue; fi
  targets+=("$t")
done

mkdir -p "$out/crashes"
failed=()
summary=()
start=$SECONDS
for t in "${targets[@]}"; do
  mkdir -p "$out/corpus/$t" "$seeds/$t"
  log="$out/fuzz-$t.log"
  began=$SECONDS
  # One process per job, each with its share of the executions and, when
  # the seed is fixed, a seed of its own so that they do not walk the same
  # inputs; the job logs are put together into the target's log.
  pids=()
  for ((j = 0; j < jobs; j++)); do
    share=$((runs_each / jobs + (j < runs_each % jobs ? 1 : 0)))
    job_limit=("${limit[@]}")
    ((jobs == 1)) || job_limit[0]="-runs=$share"
    job_seed=$seed
    ((seed == 0)) || job_seed=$((seed + j))
    "${lower[@]}" "$out/fuzz/fuzz_$t" "${job_limit[@]}" -seed="$job_seed" -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$out/crashes/$t-" "$out/corpus/$t" "$seeds/$t" >"$log.$j" 2>&1 &
    pids+=($!)
  done
  result=ok
  for p in "${pids[@]}"; do wait "$p" || result=FAILED; done
  for ((j = 0; j < jobs; j++)); do cat "$log.$j"; rm -f "$log.$j"; done >"$log"
  [[ $result == ok ]] || failed+=("$t")
  # Executions and rates add up over the jobs.
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | awk '{n += $1} END {if (NR) print n}')
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | awk '{n += $1} END {if (NR) print n}')
  summary+=("$(printf '%-12s %10s runs %8s/s  %s' "$t" "${runs:-?}" "${rate:-?}" "$result")")
  if [[ -n $runs_each ]]; then
    printf '%s %s %-14s %10s runs %8s/s %7s s  %s\n' "$(date '+%F %H:%M')" "$commit" "$t" "${runs:-?}" \
      "${rate:-?}" "$((SECONDS - began))" "$result" >>"$out/fuzz-ledger.txt"
  fi
  echo "${summary[-1]}"
done
echo "== fuzz stage: ${#targets[@]} targets in $((SECONDS - start)) s"
if ((${#failed[@]})); then
  for t in "${failed[@]}"; do
    echo "== fuzz_$t failed (build-fuzz/fuzz-$t.log):"
    grep -m1 -B2 -A30 -E "ERROR|fuzz check failed|runtime error" "$out/fuzz-$t.log" || tail -40 "$out/fuzz-$t.log"
  done
  exit 1
fi
