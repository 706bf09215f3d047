# Writes OUTPUT, the definitions of build_id.h, from the git commit of SOURCE
# (or COMMIT when given, for a tree without git), only when they change, so
# that a build from the same commit relinks nothing.
set(commit "${COMMIT}")
# A look that takes no lock: builds run beside other git commands.
set(ENV{GIT_OPTIONAL_LOCKS} 0)
if(NOT commit)
  find_program(git git)
  if(git)
    execute_process(COMMAND ${git} -C ${SOURCE} describe --always --dirty --abbrev=12 --exclude=*
                    OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE failed ERROR_QUIET)
    if(failed)
      set(commit "")
    endif()
  endif()
endif()
if(NOT commit)
  set(commit unknown)
endif()
# It is a column of the stats file: a word, no comma or quote.
if(NOT commit MATCHES "^[0-9A-Za-z._+-]+$")
  message(FATAL_ERROR "COLONY_SOURCE_COMMIT: '${commit}' is not a word of letters, digits and ._+-")
endif()
string(CONCAT text "// Written by cmake/build_id.cmake.\n#include \"platform/runtime/build_id.h\"\n\n"
         "namespace platform {\n\nconst char kVersion[] = \"${VERSION}\";\n"
         "const char kSourceCommit[] = \"${commit}\";\n\n}  // namespace platform\n")
file(WRITE ${OUTPUT}.new "${text}")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
