#!/usr/bin/env bash
# Installs the Debian packages the build needs, skipping the ones already present, and the
# browser test's npm packages.
# Usage: tools/setup.sh [extra-package ...]
set -euo pipefail
cd "$(dirname "$0")/.."

# The renderer and the window: GLFW, the GL loader, the stb headers (text, PNG files) and
# the font. The render tests draw on Mesa's software GL under Xvfb; python3 runs the world's
# generator, whose output a test compares with assets/. The web build:
# Emscripten (with node-acorn, which its JavaScript optimiser needs) and fonttools, which
# cuts the page's font down to the characters the game draws; the browser test runs the
# page in Chromium from Node.js; bench/page_logic.mjs counts the binary's CPU time with GNU time.
packages=(cmake make g++ pkg-config libglm-dev nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev
          libglfw3-dev libepoxy-dev libstb-dev fonts-dejavu-core libopenal-dev
          xvfb xauth libgl1-mesa-dri libglx-mesa0
          emscripten node-acorn fonttools chromium nodejs python3 time "$@")
# npm comes with some builds of Node.js and is a package of its own in others.
command -v npm >/dev/null || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  as_root=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null; then
      as_root=(sudo)
    else
      echo "These packages are missing and this user cannot install them: ${missing[*]}" >&2
      exit 1
    fi
  fi
  export DEBIAN_FRONTEND=noninteractive
  # Try straight away; refresh the package lists only when that fails (a fresh machine).
  if ! "${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"; then
    "${as_root[@]}" apt-get update
    "${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
  fi
fi

# The browser test's npm packages (and the closure compiler, with which the web build
# shrinks the page's script), exactly as tests/e2e/package-lock.json has them, when they
# are missing or older than the lock file.
e2e=tests/e2e
if [ ! -f "$e2e/node_modules/.package-lock.json" ] ||
   [ "$e2e/package-lock.json" -nt "$e2e/node_modules/.package-lock.json" ]; then
  echo "Installing the browser test's npm packages"
  (cd "$e2e" && npm ci --no-audit --no-fund)
fi
