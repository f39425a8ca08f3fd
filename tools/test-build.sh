#!/usr/bin/env bash
# The plain stage: a warnings-as-errors build of everything, with every unit,
# host, simulator, command-line, end-to-end and reliability test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
# Line tables are debug information enough for a failing test's backtrace,
# and take a fraction of the time that full debug information takes.
exec bash tools/build-and-test.sh build/ci "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
