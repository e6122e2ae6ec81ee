# Every library comes from Debian 12 packages; scripts/install-deps.sh installs them.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network Concurrent Svg Multimedia Charts Test)
find_package(QCoro6 REQUIRED COMPONENTS Core Network)
find_package(Qt6Keychain REQUIRED)
find_package(SQLiteCpp REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(GMPXX REQUIRED IMPORTED_TARGET gmpxx)
pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET libqrencode)
if(NOT WIN32)
    find_package(Cups REQUIRED)
endif()

# zint and http-parser ship neither a pkg-config file nor a CMake package.
find_path(ZINT_INCLUDE_DIR zint.h REQUIRED)
find_library(ZINT_LIBRARY zint REQUIRED)
add_library(zint::zint UNKNOWN IMPORTED)
set_target_properties(zint::zint PROPERTIES IMPORTED_LOCATION "${ZINT_LIBRARY}"
                      INTERFACE_INCLUDE_DIRECTORIES "${ZINT_INCLUDE_DIR}")

find_path(HTTP_PARSER_INCLUDE_DIR http_parser.h REQUIRED)
find_library(HTTP_PARSER_LIBRARY http_parser REQUIRED)
add_library(http_parser::http_parser UNKNOWN IMPORTED)
set_target_properties(http_parser::http_parser PROPERTIES IMPORTED_LOCATION "${HTTP_PARSER_LIBRARY}"
                      INTERFACE_INCLUDE_DIRECTORIES "${HTTP_PARSER_INCLUDE_DIR}")

if(ZARVO_TESTS)
    find_package(GTest REQUIRED)
    include(GoogleTest)
endif()
if(ZARVO_BENCH)
    find_package(benchmark REQUIRED)
endif()
