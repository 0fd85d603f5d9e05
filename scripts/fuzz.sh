#!/usr/bin/env bash
# Builds the libFuzzer targets (tests/fuzz) with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz/, makes their starting corpora
# and runs every target for a fixed time.
#
#   scripts/fuzz.sh [SECONDS_PER_TARGET]       (default 16)
#   KEL_FUZZ_ONLY="packudp layouts" scripts/fuzz.sh 600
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
  if "$out/fuzz/fuzz_$t" -max_total_time="$seconds" -seed="$seed" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$out/crashes/$t-" "$out/corpus/$t" "$seeds/$t" >"$log" 2>&1; then
    result=ok
  else
    result=FAILED
    failed+=("$t")
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  summary+=("$(printf '%-12s %10s runs %8s/s  %s' "$t" "${runs:-?}" "${rate:-?}" "$result")")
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
