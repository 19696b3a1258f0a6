# Game assets: tools/assetc.py compiles assets/ into ${CMAKE_BINARY_DIR}/assets.
# The step reruns only when a source or the tool changed; the tool itself
# redoes only the outputs whose inputs changed.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
file(GLOB_RECURSE TT_ASSET_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/assets/*.svg ${CMAKE_SOURCE_DIR}/assets/*.lay
  ${CMAKE_SOURCE_DIR}/assets/*.plist ${CMAKE_SOURCE_DIR}/assets/*.fsh
  ${CMAKE_SOURCE_DIR}/assets/*.vsh ${CMAKE_SOURCE_DIR}/assets/*.txt)
# Premultiplies every rendered picture and marks it, so the game skips that at load.
add_executable(tt_pngprep ${CMAKE_SOURCE_DIR}/tools/pngprep.cpp)
target_include_directories(tt_pngprep PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(tt_pngprep PRIVATE pbengine)
set(TT_ASSETS_DIR ${CMAKE_BINARY_DIR}/assets)
set(TT_ASSETS_STAMP ${CMAKE_BINARY_DIR}/assets.stamp)
add_custom_command(
  OUTPUT ${TT_ASSETS_STAMP}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/assetc.py
          --src ${CMAKE_SOURCE_DIR}/assets --out ${TT_ASSETS_DIR}
          --pngprep $<TARGET_FILE:tt_pngprep>
  # The sounds are measured before the stamp: a level or loop fault fails the build.
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/audio_check.py
          --src ${CMAKE_SOURCE_DIR}/assets --out ${TT_ASSETS_DIR}
  COMMAND ${CMAKE_COMMAND} -E touch ${TT_ASSETS_STAMP}
  DEPENDS ${TT_ASSET_SOURCES} ${CMAKE_SOURCE_DIR}/tools/assetc.py ${CMAKE_SOURCE_DIR}/tools/layoutc.py
          ${CMAKE_SOURCE_DIR}/tools/sounds.py ${CMAKE_SOURCE_DIR}/tools/audio_check.py
          ${CMAKE_SOURCE_DIR}/tools/imageprep.py ${CMAKE_SOURCE_DIR}/tools/buildjobs.py tt_pngprep
  COMMENT "Compiling game assets"
  VERBATIM)
add_custom_target(assets ALL DEPENDS ${TT_ASSETS_STAMP})
