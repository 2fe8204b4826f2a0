#!/usr/bin/env bash
# Installs what is missing, builds Brevolin and runs it. Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh default
exec build/default/brevolin "$@"
