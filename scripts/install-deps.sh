#!/bin/sh
# Installs what building, running and testing Zorvane needs on Debian 12:
# a fixed list of Debian packages, the frontend's npm packages and the Codex
# command-line tool the app-server tests run against. Does
# nothing for what is already there, so `make run` and `make test` can call
# it every time.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)

packages="
build-essential cmake ninja-build pkg-config git mold
g++ clang libclang-rt-14-dev
libgtest-dev libgmock-dev googletest libbenchmark-dev
libfmt-dev nlohmann-json3-dev libicu-dev
libgtk-3-dev libwebkit2gtk-4.1-dev
libx11-dev libxtst-dev
libbrotli-dev portaudio19-dev libasound2-dev libsndfile1-dev
libcurl4-openssl-dev libzip-dev libcpp-httplib-dev libssl-dev libplist-dev
python3 afl++ stress-ng
iproute2 util-linux mount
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

# npm packages exactly as locked, installed again only when the lock
# changed: the frontend's, and the Codex tool (tools/codex) that the
# app-server tests start.
npm_ci() {
    dir="$root/$1"
    [ -f "$dir/package-lock.json" ] || return 0
    stamp="$dir/node_modules/.zorvane-lock"
    if [ ! -f "$stamp" ] || ! cmp -s "$dir/package-lock.json" "$stamp"; then
        echo "install-deps: npm ci in $1"
        (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
        cp "$dir/package-lock.json" "$stamp"
    fi
}
npm_ci desktop/frontend
npm_ci tools/codex
