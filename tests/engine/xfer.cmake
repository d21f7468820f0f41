# Transfer, template expansion and generation: the test modules over the test
# dictionary, sentence by sentence and whole pages through the HTML scanner.
nolvex_test(xfer_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/xfer_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/xfer_parse_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/xfer_page_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/xfer_shipped_test.cpp
  LIBS nvengine_fixtures nvscanner)
add_dependencies(xfer_tests enparse ptparse enpttransfer)

# A page through the translation object and its worker, with the test modules
# and the test dictionary served by the dictionary service.
if(TARGET nvnolvexcore)
  nolvex_test(xfer_server_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/xfer_server_test.cpp
    LIBS nvnolvexcore nvengine_fixtures)
  target_compile_definitions(xfer_server_tests PRIVATE NV_STUBDIC_PATH="")
  add_dependencies(xfer_server_tests wordbank nvsettings)
endif()
