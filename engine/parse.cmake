# The parser object that the translation server's worker drives.
add_library(nvparse STATIC ${CMAKE_CURRENT_LIST_DIR}/Parse.cpp)
target_link_libraries(nvparse PUBLIC nvtextattr nvfoundation)
