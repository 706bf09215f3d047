# The web build's page: index.html, colony.js and colony.wasm side by side,
# static files that any web server can serve.
set(COLONY_WEB_DIR ${CMAKE_BINARY_DIR}/web CACHE PATH "Where the page's files are put")

# Link-time optimisation across the program's files, as natively (CMake's
# check does not know emscripten's): as fast, and less to load. Nothing asks
# a type at run time (no dynamic_cast, no typeid) and nothing catches: no
# RTTI and no exceptions. All but the carriers' steps and the tick loop is
# optimised for size: they keep the speed of -O3 (bench/web.mjs weighs the
# page and times it flat out; docs/figures.md has what each choice costs).
set(COLONY_NODE ${NODE_JS_EXECUTABLE} CACHE FILEPATH "The node the page's build runs terser with")
foreach(target colony_platform colony_core colony_main colony)
  target_compile_options(${target} PRIVATE -flto -fno-rtti -fno-exceptions)
endforeach()
foreach(target colony_platform colony_main colony)
  target_compile_options(${target} PRIVATE -Oz)
endforeach()
set_source_files_properties(src/colony/field.cpp src/colony/frozen.cpp TARGET_DIRECTORY colony_core
  PROPERTIES COMPILE_OPTIONS -Oz)
target_link_options(colony PRIVATE -flto)

# ASYNCIFY lets the blocking tick loop give the browser its turns. Indirect
# calls are taken not to lead to one: none does, the sleep and the turn at the
# keyboard are direct calls (web/clock.cpp), so only what leads to them is
# instrumented, and the carriers' steps (whose random draw has a test's seam
# behind a std::function) stay free of its bookkeeping, which is most of the
# module and slows it flat out (docs/figures.md). The page tests fail where an
# indirect call does lead to one: a run flat out that no key ends.
# The link optimises for size too: flat out the page measured no slower.
target_link_options(colony PRIVATE
  -Oz
  -sASYNCIFY
  -sASYNCIFY_IGNORE_INDIRECT
  -sEXIT_RUNTIME=1
  -sENVIRONMENT=web
  # The page hands the module these and calls nothing on it.
  -sINCOMING_MODULE_JS_API=arguments,print,printErr,onExit,onAbort
  -sEXPORTED_RUNTIME_METHODS=[]
  # Every browser the page runs in has a TextDecoder.
  -sTEXTDECODER=2
  # A larger --field takes 5 bytes a pixel here (the surface and its
  # picture's RGBA): memory grows to what it asks for.
  -sALLOW_MEMORY_GROWTH=1
  # Nothing reads or writes files in a page (no standard input, files
  # refused, snapshots downloaded): no file system.
  -sFILESYSTEM=0
  # The program allocates ten carriers and some strings: the small allocator.
  -sMALLOC=emmalloc
  # The files are held by the page outside this memory (download.cpp), but
  # up to 10,000 carriers and 50,000 loads, and whatever else a run asks
  # for, may pass the 16 MB it starts with: it grows instead of aborting.
  -sALLOW_MEMORY_GROWTH=1)
# The link's files, which the page's are made from.
set(colony_linked ${CMAKE_BINARY_DIR}/linked)
set_target_properties(colony PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${colony_linked})

# The page as served: without its indentation and its comment lines, its
# script shortened by terser after colony.js, whose names it keeps clear of.
# Read again whenever it changes.
file(READ src/page/index.html colony_page)
string(REGEX REPLACE "\n[ ]+" "\n" colony_page "${colony_page}")
string(REGEX REPLACE "\n//[^\n]*" "" colony_page "${colony_page}")
string(REGEX REPLACE "\n/\\*[^\n]*\\*/" "" colony_page "${colony_page}")
# The page says the colony's own numbers, read from where the colony has them.
foreach(name TickDelayMs CarrierCount ScatterBound)
  file(STRINGS src/colony/colony_run.h colony_line REGEX "constexpr std::uint(16|32)_t k${name} = [0-9]+")
  string(REGEX REPLACE ".* k${name} = ([0-9]+).*" "\\1" colony_value "${colony_line}")
  if(NOT colony_value MATCHES "^[0-9]+$")
    message(FATAL_ERROR "no k${name} in src/colony/colony_run.h for the page")
  endif()
  string(REPLACE "@k${name}@" "${colony_value}" colony_page "${colony_page}")
endforeach()
# And the fastest rate, the tick path's own (its digits grouped with ').
file(STRINGS src/platform/tick/pace.h pace_line REGEX "constexpr std::uint32_t kMaxRate = [0-9']+")
string(REGEX REPLACE ".* kMaxRate = ([0-9']+).*" "\\1" pace_value "${pace_line}")
string(REPLACE "'" "" pace_value "${pace_value}")
if(NOT pace_value MATCHES "^[0-9]+$")
  message(FATAL_ERROR "no kMaxRate in src/platform/tick/pace.h for the page")
endif()
string(REPLACE "@kMaxRate@" "${pace_value}" colony_page "${colony_page}")
file(WRITE ${CMAKE_BINARY_DIR}/index.html "${colony_page}")

# The page's files, from the link's: Binaryen's optimiser once more over the
# module, its control flow rebuilt first, till nothing changes; emscripten's JavaScript and the page's script
# shortened by terser (minify.mjs), each around the names the other declares.
find_program(COLONY_WASM_OPT wasm-opt REQUIRED)
file(MAKE_DIRECTORY ${COLONY_WEB_DIR})
set(colony_minify ${CMAKE_CURRENT_SOURCE_DIR}/src/page/minify.mjs)
add_custom_command(OUTPUT ${COLONY_WEB_DIR}/colony.wasm
  COMMAND ${COLONY_WASM_OPT} --flatten --rereloop -Oz -Oz --converge ${colony_linked}/colony.wasm
    -o ${COLONY_WEB_DIR}/colony.wasm
  DEPENDS colony VERBATIM)
add_custom_command(OUTPUT ${COLONY_WEB_DIR}/colony.js
  COMMAND ${COLONY_NODE} ${colony_minify} colony.js ${colony_linked}/colony.js
    ${COLONY_WEB_DIR}/colony.js ${CMAKE_BINARY_DIR}/index.html
  DEPENDS colony ${CMAKE_BINARY_DIR}/index.html ${colony_minify} VERBATIM)
add_custom_command(OUTPUT ${COLONY_WEB_DIR}/index.html
  COMMAND ${COLONY_NODE} ${colony_minify} page ${CMAKE_BINARY_DIR}/index.html
    ${COLONY_WEB_DIR}/index.html ${COLONY_WEB_DIR}/colony.js
  DEPENDS ${CMAKE_BINARY_DIR}/index.html ${COLONY_WEB_DIR}/colony.js ${colony_minify} VERBATIM)
add_custom_target(page ALL DEPENDS ${COLONY_WEB_DIR}/colony.wasm ${COLONY_WEB_DIR}/colony.js
  ${COLONY_WEB_DIR}/index.html)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS src/page/index.html
  src/colony/colony_run.h src/platform/tick/pace.h)
