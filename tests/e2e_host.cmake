# The host's script parser and player are unit-tested in e2e_tests, and the
# end-to-end tests run the host binary itself.
if(TARGET e2e_tests AND TARGET tinytown)
  file(GLOB tt_host_lib CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/host/desktop/*.cpp)
  list(FILTER tt_host_lib EXCLUDE REGEX "/main\\.cpp$")
  target_sources(e2e_tests PRIVATE ${tt_host_lib})
  add_dependencies(e2e_tests tinytown)
  target_compile_definitions(e2e_tests PRIVATE TT_HOST_BIN="$<TARGET_FILE:tinytown>")
endif()
