# Two ways to spend less compiler time, both off by default; the test script turns them on for its builds.
#
# ZARVO_LINE_TABLES: debug info holds only line tables, enough for backtraces and sanitizer reports to name files
# and lines. Full debug info (variables, types) costs a third of an optimised compilation and is only wanted in
# a debugger.
#
# ZARVO_UNITY: each target's sources compile in batches of eight, so the Qt and library headers that every file
# reads are parsed once per batch (the till's own build, scripts/build-till.sh, uses it too). A batch hides a file's
# missing include that an earlier file of the batch supplied, and a build configured without options compiles
# without batches, so the test script compiles every header and every batched source file of src/ alone after it
# (scripts/compile-alone.py).
option(ZARVO_LINE_TABLES "Debug info with line tables only" OFF)
option(ZARVO_UNITY "Compile each target's sources in batches" OFF)

if(ZARVO_LINE_TABLES)
    # After the build type's -g on the command line, so this one counts.
    add_compile_options(-g1)
endif()

if(ZARVO_UNITY)
    set(CMAKE_UNITY_BUILD ON)
    set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
    # A batch includes its files by their full path, so __FILE__ (in Qt's logging and assertions) would name this
    # checkout and no other clone would hit the compiler cache; this writes it from the checkout's root instead.
    add_compile_options("-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=")
    # A file included into a batch is a header to GCC, which then flags the coroutine frames and closures that
    # hold types of the file's own anonymous namespace.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        add_compile_options(-Wno-subobject-linkage)
    endif()
endif()
