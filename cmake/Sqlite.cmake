# SQLite, built from its amalgamation as a static library of the project
# (target lm_sqlite3): every program that uses SQLite links this one, never the
# system's shared library, whose older versions lose commits at a crash in the
# ways the store's writer and checkpoint thread meet (a rollback to a
# savepoint after the cache spilled; a checkpoint racing a commit that
# restarts the log).
#
# scripts/setup fetches the two files (sqlite3.c, sqlite3.h) and checks their
# digests into .cache/sqlite-<version>/ of the checkout, outside git;
# LM_SQLITE_DIR points elsewhere.
set(LM_SQLITE_VERSION 3.54.1)
set(LM_SQLITE_DIR ${PROJECT_SOURCE_DIR}/.cache/sqlite-${LM_SQLITE_VERSION}
    CACHE PATH "Folder holding the SQLite amalgamation (sqlite3.c, sqlite3.h)")
if(NOT EXISTS ${LM_SQLITE_DIR}/sqlite3.c OR NOT EXISTS ${LM_SQLITE_DIR}/sqlite3.h)
  message(FATAL_ERROR "No SQLite amalgamation in ${LM_SQLITE_DIR}: run scripts/setup")
endif()
# The oldest release without the log's known faults at a crash.
file(STRINGS ${LM_SQLITE_DIR}/sqlite3.h lm_sqlite_number REGEX "^#define SQLITE_VERSION_NUMBER ")
string(REGEX REPLACE "[^0-9]" "" lm_sqlite_number "${lm_sqlite_number}")
if(lm_sqlite_number LESS 3051003)
  message(FATAL_ERROR "SQLite in ${LM_SQLITE_DIR} is ${lm_sqlite_number}; 3.51.3 or later needed")
endif()

add_library(lm_sqlite3 STATIC ${LM_SQLITE_DIR}/sqlite3.c)
# Third-party code, compiled once per tree: optimised in every build type,
# without the sanitizers' instrumentation (they check our code, and the
# store's tests would crawl) and without our warnings.
set_property(TARGET lm_sqlite3 PROPERTY COMPILE_OPTIONS "")
target_compile_options(lm_sqlite3 PRIVATE -O2 -w)
# Threads: connections are used from several threads (each by one at a time:
# they open with SQLITE_OPEN_NOMUTEX), which needs the library's own locks.
# No extensions are loaded. fdatasync is enough for SQLite's syncs on Linux
# (without it SQLite calls fsync).
target_compile_definitions(lm_sqlite3 PRIVATE
    SQLITE_THREADSAFE=1 SQLITE_OMIT_LOAD_EXTENSION HAVE_FDATASYNC=1)
target_include_directories(lm_sqlite3 SYSTEM PUBLIC ${LM_SQLITE_DIR})
target_link_libraries(lm_sqlite3 PUBLIC Threads::Threads m)
