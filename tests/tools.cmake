# The sound tools: the rules and measurements of tools/audio_check.py and the loop,
# length and manifest steps of tools/sounds.py (they need sox and lame).
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  add_test(NAME tools_sound_tests
           COMMAND ${Python3_EXECUTABLE} -m unittest -v sound_tools_test
           WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/tools)
  set_tests_properties(tools_sound_tests PROPERTIES TIMEOUT 300
                       ENVIRONMENT "TT_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endif()
