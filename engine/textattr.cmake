# The inline-tag runs that words carry through reading, parsing and transfer.
add_library(nvtextattr STATIC ${CMAKE_CURRENT_SOURCE_DIR}/TextAttr.cpp)
target_link_libraries(nvtextattr PUBLIC nvfoundation)
