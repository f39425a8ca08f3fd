#!/usr/bin/env bash
# The plain stage: a warnings-as-errors build of everything, with every unit,
# host, simulator, command-line, end-to-end and reliability test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
exec bash tools/build-and-test.sh build/ci
