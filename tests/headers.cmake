# Every header compiles on its own: one generated source per header that
# includes only it, built with the rest (a header that leans on what its
# includer happened to include first fails the build here).
file(GLOB_RECURSE tt_headers RELATIVE ${CMAKE_SOURCE_DIR} CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/engine/*.h ${CMAKE_SOURCE_DIR}/game/*.h ${CMAKE_SOURCE_DIR}/host/*.h
  ${CMAKE_SOURCE_DIR}/fuzz/*.h)
# Backends this configuration does not build.
if(NOT TT_DESKTOP)
  list(FILTER tt_headers EXCLUDE REGEX "^engine/(renderer|platform/audio)/sdl/")
endif()
if(NOT TT_HEADLESS_EGL)
  list(FILTER tt_headers EXCLUDE REGEX "^engine/renderer/egl/")
endif()
if(NOT TT_CURL)
  list(FILTER tt_headers EXCLUDE REGEX "^engine/platform/network/curl/")
endif()
if(NOT TT_HOST)
  list(FILTER tt_headers EXCLUDE REGEX "^host/")
endif()
set(tt_header_tus)
foreach(h ${tt_headers})
  set(tu ${CMAKE_BINARY_DIR}/header_check/${h}.cpp)
  file(CONFIGURE OUTPUT ${tu} CONTENT "#include \"${h}\"\n" @ONLY)
  list(APPEND tt_header_tus ${tu})
endforeach()
add_library(header_check OBJECT ${tt_header_tus})
target_include_directories(header_check PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(header_check PRIVATE tinygame pbengine)
foreach(dep sdl2 sdl2_mixer egl gles curl sqlite3 jansson box2d pugixml png jni)
  if(TARGET tt::${dep})
    target_link_libraries(header_check PRIVATE tt::${dep})
  endif()
endforeach()

# Each test file includes the header it tests first (the check says which
# files do not).
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  add_test(NAME test_includes_header_first
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/check-test-includes.py ${CMAKE_SOURCE_DIR})
  add_test(NAME tools_include_check_tests
           COMMAND ${Python3_EXECUTABLE} -m unittest -v check_test_includes_test
           WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/tools)
  set_tests_properties(test_includes_header_first tools_include_check_tests PROPERTIES
                       TIMEOUT 60 LABELS nosan ENVIRONMENT "TT_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endif()
