#!/usr/bin/env bash
# Lists the C++ files of the tree that differ from .clang-format, and exits 1 when there are any
# (clang-format -i on a file puts it right).
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z '*.cpp' '*.h' | xargs -0 -r -n 64 -P "$(nproc)" clang-format --dry-run -Werror
