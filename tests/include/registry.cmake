# A module that the registration tests place beside (or without) a type library.
add_library(nvemptymodule MODULE ${CMAKE_CURRENT_LIST_DIR}/fixtures/EmptyModule.cpp)
set_target_properties(nvemptymodule PROPERTIES PREFIX "" SUFFIX ".so"
                      LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/fixtures)
add_dependencies(foundation_tests nvemptymodule)
target_compile_definitions(foundation_tests PRIVATE NVTEST_EMPTY_MODULE="$<TARGET_FILE:nvemptymodule>")
