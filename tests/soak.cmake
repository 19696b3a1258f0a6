# Random play soaked through every activity (tests/soak). Each case is its own
# CTest entry so they run in parallel; label "soak": the plain pass of the test
# command leaves them out and the sanitizer pass runs them.
if(TARGET tinytown)
  add_executable(soak_tests ${CMAKE_CURRENT_SOURCE_DIR}/soak/soak_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/support/TestMain.cpp)
  target_include_directories(soak_tests PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(soak_tests PRIVATE tinygame GTest::gtest)
  target_compile_definitions(soak_tests PRIVATE
    TT_SOURCE_DIR="${CMAKE_SOURCE_DIR}" TT_BINARY_DIR="${CMAKE_BINARY_DIR}" TT_ASSET_DIR="${TT_ASSET_DIR}"
    TT_HOST_BIN="$<TARGET_FILE:tinytown>")
  add_dependencies(soak_tests tinytown)
  gtest_discover_tests(soak_tests DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300 LABELS soak ENVIRONMENT "TINYTOWN_DRAW_WHEN_NEEDED=1" ${TT_GL_SAN_PROPS})
endif()
