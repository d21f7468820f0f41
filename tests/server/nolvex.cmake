# The translation object, the host, and the server across processes.

# The stand-in dictionary service the tests (and the benchmark) register.
if(NOT TARGET nvteststubdic)
  add_library(nvteststubdic MODULE ${CMAKE_SOURCE_DIR}/tests/server/StubDic.cpp)
  set_target_properties(nvteststubdic PROPERTIES PREFIX "" OUTPUT_NAME stubdic SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests CXX_VISIBILITY_PRESET hidden)
  target_link_libraries(nvteststubdic PRIVATE nvfoundation)
endif()

nolvex_test(nolvex_object_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/nolvex_object_test.cpp
  LIBS nvnolvexcore)
target_compile_definitions(nolvex_object_tests PRIVATE NV_STUBDIC_PATH="$<TARGET_FILE:nvteststubdic>")
add_dependencies(nolvex_object_tests nvteststubdic)

nolvex_test(nolvex_remote_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/nolvex_remote_test.cpp
  LIBS nvnolvexps nvfoundation)
target_compile_definitions(nolvex_remote_tests PRIVATE NV_STUBDIC_PATH="$<TARGET_FILE:nvteststubdic>")
# The tests start the real programs.
add_dependencies(nolvex_remote_tests nvteststubdic Nolvex nolvex-translate nvsettings-seed nvsettings)
