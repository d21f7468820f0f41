# The byte pipes, the character scanner and the HTML scanner.
add_library(nvscanner STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/Pipe.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Scan.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/HtmlEntities.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/HtmlTags.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ScanHtml.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ScanHtmlTag.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ScanHtmlWrite.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ScanHtmlLink.cpp)
target_link_libraries(nvscanner PUBLIC nvtextattr nvfoundation Threads::Threads)
