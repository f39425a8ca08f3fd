#!/usr/bin/env bash
# Runs every test stage: the warnings-as-errors build with all unit and
# end-to-end tests, the same under AddressSanitizer and UndefinedBehaviorSanitizer,
# ThreadSanitizer, fuzzing, the ARM builds under qemu, the Windows build under
# wine with the Microsoft-ABI hosts, and the release packages.
#
#   bash tools/test.sh              every stage
#   bash tools/test.sh tsan fuzz    the named stages only
#   bash tools/test.sh --list       the stage names
#
# Stages that do not depend on each other run at the same time, each with its
# share of the cores (ONSTEP_JOBS inside the stage) and its output in
# build/ci-logs/STAGE.log. A failed stage is named and the end of its log
# shown; a table of every stage's wall time, CPU time and result closes the run.
# Environment: ONSTEP_CI_PARALLEL (stages at once; default two thirds of the cores, 2 at least),
# ONSTEP_STAGE_TIMEOUT (seconds a stage may take, default 2400).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
cores=$(nproc 2>/dev/null || echo 2)
run_start=$SECONDS

# One line a stage: name, share of the cores, the stages it waits for ("-":
# none), then the command. Adding a stage is adding a line. Every other
# tools/test-*.sh must be named in helper_scripts (a part of a stage, which
# runs it with its arguments), or the run stops before it starts: a script
# that runs nowhere is a test that is silently lost.
stage_table=(
  "build    4  -        bash tools/test-build.sh"
  "asan     5  -        bash tools/test-asan.sh"
  "tsan     4  -        bash tools/test-tsan.sh"
  "fuzz     2  -        bash tools/test-fuzz.sh 10"
  "arm      3  -        bash tools/test-arm.sh"
  "windows  3  -        bash tools/test-windows.sh"
  "windows32 3 -        bash tools/test-windows32.sh"
  # The package stage shares the Windows stages' builds with them, one build
  # at a time (a lock in each folder). Its own five builds run at the same
  # time, so it has the largest share.
  "package  6  -        bash tools/test-package.sh"
  "readme   2  -        bash tools/test-readme-build.sh"
  "macos    2  -        bash tools/test-macos.sh"
)

helper_scripts=(
  tools/test-plugin-install.sh   # the package stage runs it on the packages' programs
)

declare -A weight=() after=() command=() listed=()
order=()
add_stage() {  # name share after command...
  local name=$1 share=$2 deps=$3
  shift 3
  order+=("$name")
  weight[$name]=$share
  after[$name]=${deps#-}
  command[$name]="$*"
}
for line in "${stage_table[@]}"; do
  read -r name share deps cmd <<<"$line"
  add_stage "$name" "$share" "$deps" "$cmd"
  for word in $cmd; do listed[$word]=1; done
done
for script in "${helper_scripts[@]}"; do listed[$script]=1; done
for script in tools/test-*.sh; do
  [[ -e $script && -z ${listed[$script]:-} ]] || continue
  echo "tools/test.sh: $script is neither a stage of the table nor a helper script: name it in one" >&2
  exit 2
done

if [[ ${1:-} == --list ]]; then
  printf '%s\n' "${order[@]}"
  exit 0
fi
selected=("${order[@]}")
if (($#)); then
  for name in "$@"; do
    [[ -n ${command[$name]:-} ]] || { echo "no stage $name (stages: ${order[*]})" >&2; exit 2; }
  done
  selected=("$@")
fi
declare -A chosen=()
for name in "${selected[@]}"; do chosen[$name]=1; done

logs=$root/build/ci-logs
rm -rf "$logs"
mkdir -p "$logs"

# ---- Every compiler through ccache, its cache inside the build tree: a clean
# clone starts cold, and builds that compile alike share the work.
export CCACHE_DIR=${CCACHE_DIR:-$root/build/ccache}
# Depend mode hashes the headers the compiler names instead of running the
# preprocessor once more: a cold cache then costs next to nothing.
export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=1 CCACHE_DEPEND=1 CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-4G}
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache

# ---- Packages: installed once before the stages start, so that no two stages
# wait on apt's lock. A stage run alone installs what it needs itself.
packages=(ccache time clang)
cross_deps= cross_deps_armhf=
if ((${#selected[@]} > 1)); then
  packages+=(libclang-rt-14-dev lld llvm python3 wine64 wine wine32:i386 googletest nsis
             g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
             g++-mingw-w64-i686-posix binutils-mingw-w64-i686
             g++-aarch64-linux-gnu g++-arm-linux-gnueabihf qemu-user binutils
             help2man dpkg-dev fakeroot zip unzip lintian man-db bash-completion dash zsh)
  # The arm64 libraries that the ARM and the package stage both link, and the
  # armhf ones of the package stage.
  [[ -n ${chosen[arm]:-}${chosen[package]:-} ]] && cross_deps=$root/build/arm/aarch64-deps
  [[ -n ${chosen[package]:-} ]] && cross_deps_armhf=$root/build/arm/armhf-deps
fi
echo "== packages"
prep_failed() { cat "$logs/packages.log"; echo "FAILED: packages (log: $logs/packages.log)"; exit 1; }
[[ -x /usr/bin/time ]] || bash tools/deps.sh time >"$logs/packages.log" 2>&1 </dev/null || prep_failed
# 32-bit wine comes from the i386 architecture of the same archive.
if [[ " ${packages[*]} " == *:i386* ]] && ! grep -qx i386 <<<"$(dpkg --print-foreign-architectures)"; then
  dpkg --add-architecture i386 >>"$logs/packages.log" 2>&1 || prep_failed
fi
/usr/bin/time -f '%e %U %S' -o "$logs/packages.time" bash -c '
    set -euo pipefail
    bash tools/deps.sh "${@:3}"
    [[ -z $1 ]] || bash tools/cross-deps.sh "$1" arm64
    [[ -z $2 ]] || bash tools/cross-deps.sh "$2" armhf' _ "$cross_deps" "$cross_deps_armhf" "${packages[@]}" \
  >>"$logs/packages.log" 2>&1 </dev/null || prep_failed

# ---- Shares of the cores. Stages wait on tests and on real time part of the
# while, so the shares add up to more than the cores.
# Two at least: on 2 cores a stage that waits (tests on real time, wine,
# qemu) leaves the cores to the other's compiler.
parallel=${ONSTEP_CI_PARALLEL:-$(( cores * 2 / 3 > 2 ? cores * 2 / 3 : 2 ))}
total_weight=0
for name in "${selected[@]}"; do total_weight=$((total_weight + weight[$name])); done
jobs_of() {
  local share
  if ((parallel == 1 || ${#selected[@]} == 1)); then
    echo "$cores"
    return
  fi
  share=$(( (cores * weight[$1] * 3 / 2 + total_weight / 2) / total_weight ))
  share=$((share < 2 ? 2 : share))
  echo $((share > cores ? cores : share))
}

declare -A state=() pid_of=() started=() wall=() cpu=() result=()
for name in "${selected[@]}"; do state[$name]=waiting; done
limit=${ONSTEP_STAGE_TIMEOUT:-2400}

stop_stages() {
  local name
  for name in "${!pid_of[@]}"; do
    [[ ${state[$name]} != running ]] || kill -TERM "${pid_of[$name]}" 2>/dev/null || true
  done
}
trap stop_stages EXIT
trap 'echo "interrupted"; exit 130' INT TERM

cpu_minutes() {  # a /usr/bin/time file: user plus system time in minutes
  awk 'END {printf "%.1f", ($2 + $3) / 60}' "$1" 2>/dev/null || echo 0
}

start_stage() {
  local name=$1 jobs
  jobs=$(jobs_of "$name")
  echo "== start $name ($jobs jobs): ${command[$name]}"
  # timeout runs the stage in a process group of its own and ends the whole
  # group when the stage outlasts its limit.
  ONSTEP_JOBS=$jobs timeout --kill-after=30 "$limit" \
    /usr/bin/time -f '%e %U %S' -o "$logs/$name.time" \
    bash -c "${command[$name]}" >"$logs/$name.log" 2>&1 </dev/null &
  pid_of[$name]=$!
  started[$name]=$SECONDS
  state[$name]=running
}

finish_stage() {  # name exit-status
  local name=$1 code=$2
  state[$name]=done
  wall[$name]=$((SECONDS - started[$name]))
  cpu[$name]=$(cpu_minutes "$logs/$name.time")
  if ((code == 0)); then
    result[$name]=passed
    echo "== passed $name in ${wall[$name]} s (${cpu[$name]} CPU-min)"
    return
  fi
  result[$name]="FAILED (exit $code)"
  ((code == 124 || code == 137)) && result[$name]="FAILED (timed out after $limit s)"
  echo
  echo "== FAILED $name ${result[$name]#FAILED }: the end of $logs/$name.log"
  tail -n 150 "$logs/$name.log" | sed "s/^/$name| /"
  echo "== end of $name's log"
}

# deps_of NAME: "ready" when every chosen stage it waits for has passed,
# "failed" when one has not, "waiting" otherwise.
deps_of() {
  local dep
  for dep in ${after[$1]}; do
    [[ -n ${chosen[$dep]:-} ]] || continue
    case ${state[$dep]} in
      done) [[ ${result[$dep]} == passed ]] || { echo failed; return; } ;;
      skipped) echo failed; return ;;
      *) echo waiting; return ;;
    esac
  done
  echo ready
}

while :; do
  running=0 waiting=0
  for name in "${selected[@]}"; do
    [[ ${state[$name]} == running ]] && running=$((running + 1))
  done
  for name in "${selected[@]}"; do
    [[ ${state[$name]} == waiting ]] || continue
    case $(deps_of "$name") in
      failed)
        state[$name]=skipped
        result[$name]="skipped: ${after[$name]// /, } did not pass"
        echo "== skipped $name: ${after[$name]} did not pass" ;;
      ready)
        if ((running < parallel)); then
          start_stage "$name"
          running=$((running + 1))
        else
          waiting=$((waiting + 1))
        fi ;;
      *) waiting=$((waiting + 1)) ;;
    esac
  done
  ((running > 0)) || break
  finished=
  if wait -n -p finished; then code=0; else code=$?; fi
  for name in "${selected[@]}"; do
    [[ ${state[$name]} == running && ${pid_of[$name]} == "$finished" ]] && finish_stage "$name" "$code"
  done
done
trap - EXIT

# ---- The table: wall time, CPU time (user and system, with every process the
# stage waited for) and result of each stage.
echo
row() { printf '%-10s %8s %9s  %s\n' "$@"; }
row stage "wall s" "CPU min" result
row packages "$(awk 'END {printf "%d", $1}' "$logs/packages.time")" "$(cpu_minutes "$logs/packages.time")" done
passed=0 failed=0
total_cpu=$(cpu_minutes "$logs/packages.time")
for name in "${selected[@]}"; do
  if [[ ${result[$name]:-} == passed ]]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
  row "$name" "${wall[$name]:--}" "${cpu[$name]:--}" "${result[$name]:-not run}"
  total_cpu=$(awk -v a="$total_cpu" -v b="${cpu[$name]:-0}" 'BEGIN {printf "%.1f", a + b}')
done
row all "$((SECONDS - run_start))" "$total_cpu" "$( ((failed == 0)) && echo passed || echo FAILED)"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $cores cores; logs in $logs"
# What each stage's ctest counted.
for name in "${selected[@]}"; do
  grep -h 'tests passed, .* tests failed out of' "$logs/$name.log" 2>/dev/null | sed "s/^/  $name: /" || true
done
echo
echo "stages: $passed passed, $failed failed"
((failed == 0)) || exit 1
echo "All tests passed."
