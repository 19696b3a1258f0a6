# JNI round trip through a real JVM: a Java harness loads libtinytown (so
# JNI_OnLoad runs) and a small test library that calls back into Java through
# the engine's JniHelper. A JVM and the address sanitizer do not mix, so this
# runs in the plain build only.
if(NOT TT_SANITIZE)
  find_package(Java COMPONENTS Development)
  if(Java_JAVAC_EXECUTABLE AND Java_JAVA_EXECUTABLE)
    set(jni_classes ${CMAKE_BINARY_DIR}/java-test-classes)
    set(harness_src ${CMAKE_SOURCE_DIR}/java/test/tt/jnitest/Harness.java)
    add_custom_command(
      OUTPUT ${jni_classes}/tt/jnitest/Harness.class
      COMMAND ${Java_JAVAC_EXECUTABLE} -d ${jni_classes} ${harness_src}
      DEPENDS ${harness_src}
      COMMENT "Compiling the JNI test harness")
    add_custom_target(jni_harness_classes ALL DEPENDS ${jni_classes}/tt/jnitest/Harness.class)

    add_library(tt_jni_harness SHARED ${CMAKE_SOURCE_DIR}/java/test/native/HarnessNative.cpp)
    target_include_directories(tt_jni_harness PRIVATE ${CMAKE_SOURCE_DIR} ${JNI_INCLUDE_DIRS})
    target_link_libraries(tt_jni_harness PRIVATE tinytown_jni Threads::Threads)
    add_dependencies(tt_jni_harness jni_harness_classes)

    add_test(NAME jni_round_trip
      COMMAND ${Java_JAVA_EXECUTABLE} -Xcheck:jni -Djava.library.path=${CMAKE_LIBRARY_OUTPUT_DIRECTORY}
              -cp ${jni_classes} tt.jnitest.Harness)
    set_tests_properties(jni_round_trip PROPERTIES TIMEOUT 120)
  endif()
endif()
