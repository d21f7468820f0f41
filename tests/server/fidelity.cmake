# Every page of tests/server/pages/ through the installed translator: markup,
# characters and attributes come out as they went in, and no text is lost.
if(TARGET nolvex_data)
  nolvex_test(page_fidelity_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/page_fidelity_test.cpp)
  # The pages are listed when the tests are, before the test main has run.
  target_compile_definitions(page_fidelity_tests PRIVATE NV_PAGES_DIR="${CMAKE_CURRENT_LIST_DIR}/pages")
  add_dependencies(page_fidelity_tests nolvex_data enparse ptparse enpttransfer Nolvex nolvex-translate
    nvsettings-seed nvsettings nvregsvr wordbank uilocale)
endif()
