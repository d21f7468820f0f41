# The in-process server that the activation tests register, create and unload.
add_library(nvtestserver MODULE ${CMAKE_CURRENT_LIST_DIR}/fixtures/TestServer.cpp)
set_target_properties(nvtestserver PROPERTIES PREFIX "" SUFFIX ".so" CXX_VISIBILITY_PRESET hidden
                      LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/fixtures)
target_link_libraries(nvtestserver PRIVATE nvplatform)
add_dependencies(platform_tests nvtestserver nvsettings nvregsvr nvsettings-seed)
target_compile_definitions(platform_tests PRIVATE NVTEST_SERVER_MODULE="$<TARGET_FILE:nvtestserver>"
                           NVTEST_BIN_DIR="${NOLVEX_BIN_DIR}")
