#!/usr/bin/env bash
# The web interface: unit tests, the production build, and the end-to-end run in Debian's
# Chromium on the built page (demo backend, and the web host's transport played by the test).
# When a built `brevolin` is found, the page is also checked against the live program.
set -euo pipefail
cd "$(dirname "$0")/../../web"

stamp=node_modules/.package-lock.json
if [[ ! -f "$stamp" || package-lock.json -nt "$stamp" ]]; then
  timeout 600 npm ci --no-audit --no-fund --loglevel=error
fi
timeout 300 npx vitest run
# The linter has its own install beside its rules (see tools/lint/eslint.config.js).
lint_stamp=tools/lint/node_modules/.package-lock.json
if [[ ! -f "$lint_stamp" || tools/lint/package-lock.json -nt "$lint_stamp" ]]; then
  timeout 600 npm --prefix tools/lint ci --no-audit --no-fund --loglevel=error
fi
timeout 300 tools/lint/node_modules/.bin/eslint -c tools/lint/eslint.config.js .
timeout 300 npm run build
# Many pages, some against the live program: give a slow two-core machine room, and let a larger
# one run two files side by side (each has its own browser, program and ports; more than two
# stretch the live pages' timings).
jobs="${BREVOLIN_JOBS:-$(nproc)}"
side_by_side=$((jobs >= 4 ? 2 : 1))
timeout 2400 node --test --test-concurrency="$side_by_side" --test-timeout=180000 e2e/
