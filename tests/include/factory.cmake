nolvex_test(factory_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/factory/Factory_test.cpp LIBS nvfactory)
