# Sourced by the build scripts from the checkout's root. The compiler cache rewrites paths under the
# checkout to relative ones and leaves the working folder out of its hash (debug info names the build folder
# as "."), so a clone in any other folder hits what this one compiled.
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=1
# Precompiled headers (cmake/PrecompiledHeaders.cmake): the cache takes a freshly built one as an include
# file and accepts the macros and time stamps it records.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
