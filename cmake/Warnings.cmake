# Warnings are errors in every build of the project's own code.
add_compile_options(-Wall -Wextra -Werror)

# g++ 12 reports false -Wrestrict positives inside std::string at -O3
# (its own inlined code, not ours); silence it there rather than
# fail optimised builds or bury real output.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options($<$<CONFIG:Release>:-Wno-restrict>)
endif()
