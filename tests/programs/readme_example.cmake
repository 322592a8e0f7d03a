# The README's own-program example, built from the README's text itself (the
# source and the one line of its NAME.cmake) under the name readme_hello, so
# that what the README shows is what builds.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/README.md)
file(READ ${CMAKE_SOURCE_DIR}/README.md readme)
string(REGEX MATCH "```cpp\n// demos/own/HELLO.cpp\n([^`]*)```" found "${readme}")
set(readme_source "${CMAKE_MATCH_1}")
string(REGEX MATCH "```cmake\n(kelm_add_program\\(HELLO [^\n]*\\))\n```" found "${readme}")
set(readme_line "${CMAKE_MATCH_1}")
if(readme_source STREQUAL "" OR readme_line STREQUAL "")
  message(FATAL_ERROR "README.md: the own-program example (demos/own/HELLO.cpp and its kelm_add_program line) is not found")
endif()
set(KELM_DIR ${CMAKE_BINARY_DIR}/gen/readme_example)
file(WRITE ${KELM_DIR}/HELLO.cpp.in "${readme_source}")
configure_file(${KELM_DIR}/HELLO.cpp.in ${KELM_DIR}/HELLO.cpp COPYONLY)
string(REPLACE "kelm_add_program(HELLO " "kelm_add_program(readme_hello " readme_line "${readme_line}")
cmake_language(EVAL CODE "${readme_line}")
