# Every library comes from Debian packages (scripts/install-deps). The SDK's
# come first; the others only for the parts that are built.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(fmt REQUIRED)
find_package(simdjson REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
pkg_check_modules(UTF8PROC REQUIRED IMPORTED_TARGET libutf8proc)

# The fuzz tree builds the command line's libraries that its targets link.
if(KORVEL_BUILD_CLI OR KORVEL_FUZZ)
  # nlohmann-json: the local service's JSON and the tests'; the SDK and the command line read and write through
  # the SDK's own.
  find_package(nlohmann_json REQUIRED)
  find_library(JQ_LIBRARY jq REQUIRED)
  find_path(JQ_INCLUDE_DIR jq.h REQUIRED)
  add_library(korvel_jq INTERFACE)
  target_include_directories(korvel_jq SYSTEM INTERFACE ${JQ_INCLUDE_DIR})
  target_link_libraries(korvel_jq INTERFACE ${JQ_LIBRARY})
  pkg_check_modules(CMARK_GFM REQUIRED IMPORTED_TARGET libcmark-gfm)
  pkg_check_modules(SPNG REQUIRED IMPORTED_TARGET spng)
  # jemalloc: the korvel binary's allocator (not the library's: a program chooses its own).
  pkg_check_modules(JEMALLOC REQUIRED IMPORTED_TARGET jemalloc)
endif()

if(KORVEL_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(KORVEL_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
if(KORVEL_BUILD_TESTS OR KORVEL_BUILD_BENCH)
  # cpp-httplib: used only by the local service, the test servers and the benchmarks.
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  add_library(korvel_httplib INTERFACE)
  target_link_libraries(korvel_httplib INTERFACE PkgConfig::HTTPLIB Threads::Threads)
endif()
