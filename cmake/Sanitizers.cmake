# Sanitizer and fuzzing builds, for CI (scripts/sanitize.sh, scripts/fuzz.sh).
#
#   -DCULL_SANITIZE=address,undefined   AddressSanitizer + UBSan
#   -DCULL_SANITIZE=thread              ThreadSanitizer
#   -DCULL_FUZZ=ON (clang only)         the libFuzzer targets; CULL_SANITIZE
#                                       then defaults to fuzzer-no-link,address,undefined
#
# The flags apply to every target of the project, tests included, so each
# sanitizer gets a build folder of its own. Every finding ends the process
# (-fno-sanitize-recover), so a test that meets one fails.
set(CULL_SANITIZE "" CACHE STRING "Sanitizers for -fsanitize= (empty: none)")
option(CULL_FUZZ "Build the libFuzzer targets (needs clang)" OFF)

if(CULL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "CULL_FUZZ needs clang (for example CXX=clang++-14)")
  endif()
  if(NOT CULL_SANITIZE)
    set(CULL_SANITIZE "fuzzer-no-link,address,undefined")
  endif()
endif()

if(CULL_SANITIZE)
  add_compile_options(-fsanitize=${CULL_SANITIZE} -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${CULL_SANITIZE})
endif()
