#!/usr/bin/env bash
# Installs the Debian 12 packages the build needs; with --tests also those the tests need.
# Packages already present are left alone, so a prepared machine installs nothing.
set -euo pipefail

# libfftw3-dev provides libfftw3f.so, which the plug-in loads at run time for its transforms;
# fonts-dejavu-core the sans-serif face that the editor's text is set in; libcurl4-gnutls-dev the
# libcurl that the update check fetches its feed with over HTTPS.
packages=(juce-modules-source cmake g++ pkg-config ninja-build libfftw3-dev fonts-dejavu-core libcurl4-gnutls-dev)
if [[ "${1:-}" == "--tests" ]]; then
    # xvfb gives the window tests a display; libxtst-dev lets them click and type in it.
    packages+=(libgtest-dev ccache xvfb xauth libxtst-dev)
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if (( ${#missing[@]} == 0 )); then
    exit 0
fi

as_root=()
if [[ $(id -u) -ne 0 ]]; then
    as_root=(sudo)
fi

echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
