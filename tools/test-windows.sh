#!/usr/bin/env bash
# The plug-in as a 64-bit Windows DLL: cross build, export check, unit tests under wine.
set -euo pipefail
cd "$(dirname "$0")/.."
exec bash .ci/windows.sh
