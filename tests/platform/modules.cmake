# A small module for the loading tests, built beside the test programs.
add_library(nvtest_module SHARED ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/test_module.cpp)
set_target_properties(nvtest_module PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
add_dependencies(platform_tests nvtest_module)
target_compile_definitions(platform_tests PRIVATE NVTEST_MODULE_PATH="$<TARGET_FILE:nvtest_module>")
