# The generalised LR parser of the source language. nvglr is the parser itself;
# the parser object's members that drive it join nvengine, declared after this
# file, once the folder is read.
add_library(nvglr STATIC ${CMAKE_CURRENT_LIST_DIR}/Glr.cpp)
target_link_libraries(nvglr PUBLIC nvtextattr nvfoundation)

cmake_language(DEFER CALL target_sources nvengine PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ParseGlr.cpp)
cmake_language(DEFER CALL target_link_libraries nvengine PUBLIC nvglr)
