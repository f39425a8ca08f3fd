#!/usr/bin/env bash
# The plug-in as a 32-bit Windows DLL, for the host's x86 edition: the same
# checks as the 64-bit stage (exports and imports, interface tables and the
# thiscall convention, unit tests, DLL tests and the Microsoft-ABI host
# session), all under 32-bit wine.
set -euo pipefail
cd "$(dirname "$0")/.."
exec bash .ci/windows.sh 32
