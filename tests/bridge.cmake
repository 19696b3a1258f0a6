# The message bridge through its real JNI entry on a real JVM: a Java harness
# loads a test build of the JNI library (the same entries, JNI_OnLoad and native
# init hook, plus the natives that drive the main loop). Not under sanitizers (a JVM and ASan do
# not mix).
if(NOT TT_SANITIZE AND NOT TT_TSAN AND NOT CMAKE_CROSSCOMPILING)
  find_package(Java COMPONENTS Development)
  if(Java_JAVAC_EXECUTABLE AND Java_JAVA_EXECUTABLE)
    set(bridge_classes ${CMAKE_BINARY_DIR}/java-bridge-classes)
    tt_java_classes(bridge_harness_classes ${bridge_classes} tt/bridgetest/BridgeHarness
      ${CMAKE_SOURCE_DIR}/java/test/bridge/tt/bridgetest/BridgeHarness.java
      ${CMAKE_SOURCE_DIR}/java/net/kelpoworks/TinyTownTales/AndroidNDKHelper.java)

    tt_jni_library(tt_bridge_harness ${CMAKE_SOURCE_DIR}/java/test/bridge/native/BridgeHarnessNative.cpp)
    target_link_libraries(tt_bridge_harness PRIVATE tt::jansson)
    add_dependencies(tt_bridge_harness bridge_harness_classes)

    # run.sh keeps standard error to check that loading the library ran the native init hook.
    set(bridge_err ${CMAKE_CURRENT_BINARY_DIR}/jni_bridge.stderr)
    add_test(NAME jni_bridge
      COMMAND sh ${CMAKE_SOURCE_DIR}/java/test/bridge/run.sh ${Java_JAVA_EXECUTABLE}
              ${CMAKE_LIBRARY_OUTPUT_DIRECTORY} ${bridge_classes} ${bridge_err})
    set_tests_properties(jni_bridge PROPERTIES TIMEOUT 120 LABELS nosan)
  endif()
endif()
