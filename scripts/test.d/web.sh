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
timeout 300 npm run build
timeout 900 node --test --test-concurrency=1 --test-timeout=120000 e2e/
