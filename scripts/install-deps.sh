#!/bin/sh
# Installs what building, running and testing Zorvane needs on Debian 12:
# a fixed list of Debian packages and the frontend's npm packages. Does
# nothing for what is already there, so `make run` and `make test` can call
# it every time.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)

packages="
build-essential cmake ninja-build pkg-config git
g++ clang libclang-rt-14-dev
libgtest-dev libgmock-dev googletest libbenchmark-dev
libfmt-dev nlohmann-json3-dev libicu-dev
libgtk-3-dev libwebkit2gtk-4.1-dev
libx11-dev libxtst-dev
libbrotli-dev portaudio19-dev libasound2-dev libsndfile1-dev
libcurl4-openssl-dev libzip-dev libcpp-httplib-dev libssl-dev libplist-dev
python3 afl++
xvfb xauth x11-utils xdotool xclip openbox
pulseaudio pulseaudio-utils libasound2-plugins espeak-ng sox
chromium
fonts-noto-cjk fonts-noto-color-emoji
"

# Node.js may come from Debian or be preinstalled; only ask Debian for it
# when there is none.
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
    packages="$packages nodejs npm"
fi

missing=""
for package in $packages; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
    [ "$status" = "installed" ] || missing="$missing $package"
done

if [ -n "$missing" ]; then
    sudo=""
    if [ "$(id -u)" != 0 ]; then
        sudo="sudo"
    fi
    echo "install-deps: installing$missing"
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    # shellcheck disable=SC2086
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
fi

# The frontend's packages, exactly as locked.
frontend="$root/desktop/frontend"
if [ -f "$frontend/package-lock.json" ]; then
    stamp="$frontend/node_modules/.zorvane-lock"
    if [ ! -f "$stamp" ] || ! cmp -s "$frontend/package-lock.json" "$stamp"; then
        echo "install-deps: npm ci in desktop/frontend"
        (cd "$frontend" && npm ci --no-audit --no-fund --loglevel=error)
        cp "$frontend/package-lock.json" "$stamp"
    fi
fi
