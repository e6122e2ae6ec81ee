# Sourced by the build scripts from the checkout's root. The compiler cache rewrites paths under the
# checkout to relative ones and leaves the working folder out of its hash (debug info names the build folder
# as "."), so a clone in any other folder hits what this one compiled.
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=1
