# One static library per src/ folder; every target shares the same precompiled Qt headers.
function(quorvin_pch target)
  target_precompile_headers(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src/pch.h)
endfunction()

function(quorvin_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  target_compile_options(${name} PRIVATE -Wall -Wextra)
  target_compile_definitions(${name} PUBLIC QUORVIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                           QUORVIN_SHARE_DIR="${QUORVIN_SHARE_DIR}")
  quorvin_pch(${name})
endfunction()
