# Precompiled headers: the standard, Qt and library headers that nearly every file includes are parsed once per
# kind of target instead of once per file. Only library headers go in, never the project's own, so a change to
# the project's code rebuilds no header; and only in angle brackets, so the generated header holds no path of
# this checkout and the compiler cache serves a clone in any other folder (scripts/ccache-env.sh sets the
# sloppiness the cache needs for them). A file that forgets one of these includes compiles with them.
# Off by default: with GCC the project's files spend their time generating code rather than reading headers,
# and every compilation maps the whole precompiled header (150 to 210 MB), so on a loaded machine the saved
# parsing (a sixth of the compiler's user time) is eaten by the system time of mapping it.
option(ZARVO_PCH "Precompile the standard, Qt and library headers" OFF)

# Only what nearly every file of a kind includes anyway: the compiler maps the whole header into every
# compilation, so a header that most files do without costs more than it saves (the JSON library, painting).
set(ZARVO_PCH_CORE <functional> <map> <memory> <optional> <string> <vector>
    <QDateTime> <QDebug> <QHash> <QObject> <QString> <QVariant>)
set(ZARVO_PCH_WIDGETS <QBoxLayout> <QCoreApplication> <QDialog> <QFrame> <QImage> <QLabel> <QPointer>
    <QPushButton> <QWidget> <QCoroTask>)
set(ZARVO_PCH_TEST <gtest/gtest.h> <QCoreApplication> <QDir> <QFile> <QTemporaryDir>)
set(ZARVO_PCH_BENCH <benchmark/benchmark.h> <QCoreApplication> <QDir> <QFile> <QGuiApplication>)

# zarvo_precompile(<target> <kind>...): gives the target a precompiled header of the named kinds (CORE,
# WIDGETS, TEST, BENCH).
function(zarvo_precompile target)
    if(NOT ZARVO_PCH)
        return()
    endif()
    set(headers)
    foreach(kind IN LISTS ARGN)
        list(APPEND headers ${ZARVO_PCH_${kind}})
    endforeach()
    target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# zarvo_precompile_shared(<target> <group> <kind>...): programs of one group share one precompiled header,
# built by the group's first program. A precompiled header serves only compilations with the same flags, so
# a group holds programs that link the same libraries (the compiler refuses a mismatch: -Winvalid-pch is an
# error in this build).
function(zarvo_precompile_shared target group)
    if(NOT ZARVO_PCH)
        return()
    endif()
    get_property(owner GLOBAL PROPERTY ZARVO_PCH_OWNER_${group})
    if(owner)
        target_precompile_headers(${target} REUSE_FROM ${owner})
    else()
        zarvo_precompile(${target} ${ARGN})
        set_property(GLOBAL PROPERTY ZARVO_PCH_OWNER_${group} ${target})
    endif()
endfunction()

# GCC reads a precompiled header only through the preprocessor's output when the compiler cache runs it.
if(ZARVO_PCH AND CMAKE_CXX_COMPILER_LAUNCHER AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-fpch-preprocess)
endif()
