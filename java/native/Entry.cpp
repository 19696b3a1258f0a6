// Links the engine and game archives whole into the JNI library.
