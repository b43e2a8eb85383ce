# Writes the commit the program is built from, run at every build before the
# version library compiles (internal/CMakeLists.txt), so that a build after a
# new commit or an edit names it:
#   cmake -DSOURCE_DIR=<korvel's source folder> -DOUTPUT=<header> -P BuildCommit.cmake
# The commit is the HEAD of SOURCE_DIR's own checkout, marked modified when a
# tracked file differs from it; there is none when SOURCE_DIR is no checkout
# of its own (a tarball, or a folder inside another project's repository).
# The header is rewritten only when the commit or the mark changes, with the
# time of that build, so that an unchanged tree relinks nothing.

set(commit "")
set(modified 0)
find_program(GIT_EXECUTABLE git)
if(GIT_EXECUTABLE)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} rev-parse --show-toplevel
    OUTPUT_VARIABLE toplevel OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
  file(REAL_PATH "${SOURCE_DIR}" source_dir)
  if(NOT failed AND NOT toplevel STREQUAL "")
    file(REAL_PATH "${toplevel}" toplevel)
  endif()
  if(NOT failed AND toplevel STREQUAL source_dir)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} rev-parse --verify HEAD
      OUTPUT_VARIABLE head OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
    if(NOT failed AND head MATCHES "^[0-9a-f]+$")
      set(commit "${head}")
      # --no-optional-locks: a build never takes the index lock from the
      # developer's own git commands.
      execute_process(COMMAND ${GIT_EXECUTABLE} --no-optional-locks -C ${SOURCE_DIR} status --porcelain
              --untracked-files=no
        OUTPUT_VARIABLE changes ERROR_QUIET RESULT_VARIABLE failed)
      if(failed OR NOT changes STREQUAL "")
        set(modified 1)
      endif()
    endif()
  endif()
endif()

set(state "#define KORVEL_BUILD_COMMIT \"${commit}\"\n#define KORVEL_BUILD_MODIFIED ${modified}\n")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} written)
  string(FIND "${written}" "${state}" found)
  if(NOT found EQUAL -1)
    return()
  endif()
endif()
string(TIMESTAMP now "%Y-%m-%dT%H:%M:%SZ" UTC)
file(WRITE ${OUTPUT} "// Written by cmake/BuildCommit.cmake: the commit of this build and when it was first built.
${state}#define KORVEL_BUILD_DATE \"${now}\"
")
