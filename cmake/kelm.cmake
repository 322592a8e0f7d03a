# kelm_library(NAME DIR [DEPS ...]): a static library of every .cpp in DIR.
function(kelm_library name dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  if(NOT srcs)
    set(srcs ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} STATIC ${srcs})
  target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()

# kelm_add_program(NAME SOURCES src... [ABOUT "one line"] [MACHINE "key=value,..."] [KEYS "key ..."]
#                  [LIBS lib...] [DEFINES d...])
# A deliverable: its main() runs on the simulated controller with its default
# machine. ABOUT says what it is (./kelm list, ./kelm run NAME --help); KEYS
# names the machine keys that matter for it beyond those of its board.
function(kelm_add_program name)
  cmake_parse_arguments(P "" "MACHINE;ABOUT;KEYS" "SOURCES;LIBS;DEFINES" ${ARGN})
  set(gen ${CMAKE_BINARY_DIR}/gen/${name}_machine.cpp)
  set(about "${P_ABOUT}")
  string(REPLACE "\\" "\\\\" about "${about}")
  string(REPLACE "\"" "\\\"" about "${about}")
  file(WRITE ${gen}.in "extern const char kelm_program_name[] = \"${name}\";\n"
                       "extern const char kelm_default_machine[] = \"${P_MACHINE}\";\n"
                       "extern const char kelm_program_about[] = \"${about}\";\n"
                       "extern const char kelm_program_keys[] = \"${P_KEYS}\";\n")
  configure_file(${gen}.in ${gen} COPYONLY)
  add_executable(${name} ${P_SOURCES} ${gen})
  set_source_files_properties(${P_SOURCES} PROPERTIES COMPILE_DEFINITIONS "main=kelm_program_main")
  target_compile_definitions(${name} PRIVATE ${P_DEFINES})
  target_link_libraries(${name} PRIVATE ${P_LIBS} kelm_runtime)
  set_property(GLOBAL APPEND PROPERTY KELM_PROGRAMS ${name})
  # Test-only programs (KELM_TEST_PROGRAMS set) run like the others but are not listed.
  if(KELM_TEST_PROGRAMS)
    set(kind test)
  else()
    set(kind program)
  endif()
  file(APPEND ${CMAKE_BINARY_DIR}/programs.txt "${name}\t${P_MACHINE}\t${P_ABOUT}\t${kind}\n")
endfunction()
