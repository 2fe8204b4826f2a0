#!/usr/bin/env bash
# Lists the include lines of src/ that break the layering, and exits 1 when there are any:
# - an include of a higher layer. Layers, lowest first (a file may include its own layer and
#   lower ones):
#     util < model < platform < store < engine, detect < sampler < program
#       < commands, audio, menubar, update, context < shell < app < main.cpp
# - platform/linux/ outside platform/, and the headers of the desktop's services (GLib, GIO, GTK,
#   WebKitGTK, PulseAudio, libcurl) outside platform/ and shell/: the rest of the program asks
#   for those through platform/*.h.
# - the operating system's own headers (POSIX and Linux: unistd.h, sys/…, netinet/… ) in engine/
#   and detect/, which interpret what platform/ measured and are tested on records alone.
# Prints nothing when the tree keeps the rules.
set -euo pipefail
cd "$(dirname "$0")/../src"

grep -rn --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' . |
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
      if (path ~ /^(commands|audio|menubar|update|context)\//) return 7
      if (path ~ /^shell\//) return 8
      if (path ~ /^app\//) return 9
      return 10
    }
    {
      split($0, parts, ":")
      file = parts[1]; sub(/^\.\//, "", file)
      target = $0
      if (target ~ /#[[:space:]]*include[[:space:]]*</) {
        sub(/^[^<]*</, "", target); sub(/>.*$/, "", target)
        if (target ~ /^(glib|gio|gobject|gtk|gdk|gdk-pixbuf|webkit2|libsoup|pulse|curl)([-/.]|$)/ && file !~ /^(platform|shell)\//) {
          print "src/" file ":" parts[2] ": <" target ">"; found = 1
        }
        if (file ~ /^(engine|detect)\// && (target ~ /^(sys|arpa|netinet|net|linux)\// ||
            target ~ /^(unistd|fcntl|poll|dirent|pwd|grp|signal|spawn|dlfcn|pthread|sched|termios|netdb|ifaddrs|glob|fnmatch|libgen|mntent|syslog)\.h$/)) {
          print "src/" file ":" parts[2] ": <" target ">"; found = 1
        }
        next
      }
      sub(/^[^"]*"/, "", target); sub(/".*$/, "", target)
      if (layer(target) > layer(file) || (target ~ /^platform\/linux\// && file !~ /^platform\//)) {
        print "src/" file ":" parts[2] ": " target; found = 1
      }
    }
    END {
      if (found) {
        print "includes across the layers found (the rules are at the top of scripts/check_layers.sh)" > "/dev/stderr"
        exit 1
      }
    }'
