# JNI round trip through a real JVM: a Java harness loads the shipped
# libtinytown (its JNI_OnLoad runs in a real VM) and a small test library with
# its own copy of the engine's JniHelper (the shipped library exports nothing
# but its entries) that calls back into Java. A JVM and the address sanitizer do not mix, so this
# runs in the plain build only.
if(NOT TT_SANITIZE AND NOT TT_TSAN AND NOT CMAKE_CROSSCOMPILING)
  find_package(Java COMPONENTS Development)
  if(Java_JAVAC_EXECUTABLE AND Java_JAVA_EXECUTABLE)
    set(jni_classes ${CMAKE_BINARY_DIR}/java-test-classes)
    tt_java_classes(jni_harness_classes ${jni_classes} tt/jnitest/Harness
      ${CMAKE_SOURCE_DIR}/java/test/tt/jnitest/Harness.java)

    add_library(tt_jni_harness SHARED ${CMAKE_SOURCE_DIR}/java/test/native/HarnessNative.cpp)
    target_link_libraries(tt_jni_harness PRIVATE pb_platform)
    target_link_options(tt_jni_harness PRIVATE -Wl,--undefined=JNI_OnLoad)
    add_dependencies(tt_jni_harness tinytown_jni)
    add_dependencies(tt_jni_harness jni_harness_classes)

    add_test(NAME jni_round_trip
      COMMAND ${Java_JAVA_EXECUTABLE} -Xcheck:jni -Djava.library.path=${CMAKE_LIBRARY_OUTPUT_DIRECTORY}
              -cp ${jni_classes} tt.jnitest.Harness)
    set_tests_properties(jni_round_trip PROPERTIES TIMEOUT 120)

    # The launch sequence through the shipped library's lifecycle entries.
    set(lifecycle_classes ${CMAKE_BINARY_DIR}/java-lifecycle-classes)
    tt_java_classes(lifecycle_harness_classes ${lifecycle_classes} tt/lifecycle/LifecycleHarness
      ${CMAKE_SOURCE_DIR}/java/test/tt/lifecycle/LifecycleHarness.java
      ${CMAKE_SOURCE_DIR}/java/net/kelpoworks/TinyTownTales/AndroidNDKHelper.java
      ${CMAKE_SOURCE_DIR}/java/net/kelpoworks/TinyTownTales/TinyTownNative.java)
    add_test(NAME jni_lifecycle
      COMMAND ${Java_JAVA_EXECUTABLE} -Xcheck:jni -Djava.library.path=${CMAKE_LIBRARY_OUTPUT_DIRECTORY}
              -Dtt.assets=${TT_ASSET_DIR}/ -cp ${lifecycle_classes} tt.lifecycle.LifecycleHarness)
    set_tests_properties(jni_lifecycle PROPERTIES TIMEOUT 120 LABELS nosan)
  endif()
endif()

# The shipped library exports only its entries and needs no desktop library.
add_test(NAME jni_library_exports
  COMMAND ${CMAKE_COMMAND} -E env NM=${CMAKE_NM} READELF=${CMAKE_READELF}
          sh ${CMAKE_SOURCE_DIR}/java/test/check_exports.sh $<TARGET_FILE:tinytown_jni>)
