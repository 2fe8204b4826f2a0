#!/usr/bin/env bash
# Lists the include lines of src/ that point to a higher layer, and exits 1 when there are any.
# Layers, lowest first (a file may include its own layer and lower ones):
#   util < model < platform < store < engine, detect < sampler < program
#     < commands, audio, desktop, context < shell < app < main.cpp
set -euo pipefail
cd "$(dirname "$0")/../src"

grep -rn --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' . |
  awk '
    function layer(path) {
      sub(/^\.\//, "", path)
      if (path ~ /^util\//) return 0
      if (path ~ /^model\//) return 1
      if (path ~ /^platform\//) return 2
      if (path ~ /^store\//) return 3
      if (path ~ /^(engine|detect)\//) return 4
      if (path ~ /^sampler\//) return 5
      if (path ~ /^program\//) return 6
      if (path ~ /^(commands|audio|desktop|context)\//) return 7
      if (path ~ /^shell\//) return 8
      if (path ~ /^app\//) return 9
      return 10
    }
    {
      split($0, parts, ":")
      file = parts[1]; sub(/^\.\//, "", file)
      target = $0; sub(/^[^"]*"/, "", target); sub(/".*$/, "", target)
      if (layer(target) > layer(file)) { print "src/" file ":" parts[2] ": " target; found = 1 }
    }
    END {
      if (found) {
        print "upward includes found (the layer order is at the top of scripts/check_layers.sh)" > "/dev/stderr"
        exit 1
      }
      print "layers: no upward includes"
    }'
