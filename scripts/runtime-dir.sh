# Sourced by the scripts that start Qt programs (scripts/run-till.sh, scripts/demo.sh). Without a login session (a
# remote shell, a container) no XDG_RUNTIME_DIR is set, and Qt then warns at every start that it falls back to
# ${TMPDIR:-/tmp}/runtime-USER. That same folder is made and named here, when it is this user's own; one of another
# user's is left alone, for Qt to refuse and report.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    runtime="${TMPDIR:-/tmp}/runtime-$(id -un)"
    mkdir -p -m 700 -- "$runtime" 2>/dev/null || true
    if [ -d "$runtime" ] && [ ! -L "$runtime" ] && [ -O "$runtime" ] && chmod 700 -- "$runtime"; then
        export XDG_RUNTIME_DIR="$runtime"
    fi
    unset runtime
fi
