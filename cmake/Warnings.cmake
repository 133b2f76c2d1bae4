# Warnings for the project's own targets, as errors when FILESTESTO_WERROR
# is on: in the presets and CI only, never by default.
function(filesTesto_warnings target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow)
    if(FILESTESTO_WERROR)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
  endif()
endfunction()
