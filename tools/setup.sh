#!/usr/bin/env bash
# Installs the Debian packages the build needs, skipping the ones already present.
# Usage: tools/setup.sh [extra-package ...]
set -euo pipefail

# The renderer and the window: GLFW, the GL loader, the stb headers (text, PNG files) and
# the font. The render tests draw on Mesa's software GL under Xvfb.
packages=(cmake make g++ pkg-config libglm-dev nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev
          libglfw3-dev libepoxy-dev libstb-dev fonts-dejavu-core
          xvfb xauth libgl1-mesa-dri libglx-mesa0 "$@")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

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
