# Sourced by the Windows scripts: where the per-machine MinGW cache lives.
# ZEVRA_MINGW_CACHE may be set to move it; the default is shared by every checkout on the machine.
if [ -z "${ZEVRA_MINGW_CACHE:-}" ]; then
    if [ -w /var/cache ] || { [ -d /var/cache/zevra-mingw ] && [ -w /var/cache/zevra-mingw ]; }; then
        ZEVRA_MINGW_CACHE=/var/cache/zevra-mingw
    else
        ZEVRA_MINGW_CACHE="${XDG_CACHE_HOME:-$HOME/.cache}/zevra-mingw"
    fi
fi
# The libraries are keyed by the cross compiler's package version, so a compiler upgrade rebuilds them.
# (Sourced by scripts running with "set -e -o pipefail": a missing package must not end them.)
_zevra_gcc_version="$(dpkg-query -W -f='${Version}' gcc-mingw-w64-x86-64-posix 2>/dev/null | tr -c 'A-Za-z0-9.\n' '_' || true)"
ZEVRA_MINGW_PREFIX="$ZEVRA_MINGW_CACHE/libs-gcc-${_zevra_gcc_version:-none}"
export ZEVRA_MINGW_CACHE ZEVRA_MINGW_PREFIX
unset _zevra_gcc_version
