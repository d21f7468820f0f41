# Pages through the translation server across processes, with 1 and 8 clients.
if(NOT TARGET nvteststubdic)
  add_library(nvteststubdic MODULE ${CMAKE_SOURCE_DIR}/tests/server/StubDic.cpp)
  set_target_properties(nvteststubdic PROPERTIES PREFIX "" OUTPUT_NAME stubdic SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests CXX_VISIBILITY_PRESET hidden)
  target_link_libraries(nvteststubdic PRIVATE nvfoundation)
endif()
nolvex_bench(server_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/server_bench.cpp LIBS nvnolvexps)
target_compile_definitions(server_bench PRIVATE NV_BENCH_BIN_DIR="${NOLVEX_BIN_DIR}"
                                                NV_STUBDIC_PATH="$<TARGET_FILE:nvteststubdic>")
add_dependencies(server_bench Nolvex nvsettings-seed nvregsvr nvteststubdic)
