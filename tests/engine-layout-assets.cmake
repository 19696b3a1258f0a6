# The layout tests read the character rigs from the asset build.
if(TARGET assets AND TARGET engine_layout_tests)
  add_dependencies(engine_layout_tests assets)
endif()
