# cmake --install into a scratch prefix: the host, its assets, the JNI library
# and the bridge's Java class land there, and the installed host finds its
# assets without --assets.
if(TARGET tinytown AND TARGET assets AND TARGET bridge_java_class)
  add_test(NAME install_layout
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/install_test.sh ${CMAKE_COMMAND} ${CMAKE_BINARY_DIR}
            ${CMAKE_CURRENT_BINARY_DIR}/install-prefix)
  set_tests_properties(install_layout PROPERTIES TIMEOUT 300)
endif()
