# Sanitizer and fuzzing builds. Each needs a build folder of its own: the flags reach every target,
# JUCE's modules included, so nothing can be shared with a plain build.
set(VELMORIC2_SANITIZE "" CACHE STRING "Sanitizer build: empty, address (ASan and UBSan) or thread (TSan)")
set_property(CACHE VELMORIC2_SANITIZE PROPERTY STRINGS "" address thread)
option(VELMORIC2_FUZZ "Build the libFuzzer targets in tests/fuzz (clang only; implies address)" OFF)

if(VELMORIC2_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "VELMORIC2_FUZZ needs clang (libFuzzer): configure with CMAKE_CXX_COMPILER=clang++")
    endif()
    if(VELMORIC2_SANITIZE STREQUAL "")
        set(VELMORIC2_SANITIZE address)
    elseif(NOT VELMORIC2_SANITIZE STREQUAL "address")
        message(FATAL_ERROR "VELMORIC2_FUZZ runs under ASan and UBSan, not VELMORIC2_SANITIZE=${VELMORIC2_SANITIZE}")
    endif()
    # Coverage for the fuzzer in all code; the fuzz executables alone link libFuzzer's main.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(VELMORIC2_SANITIZE STREQUAL "address")
    # A sanitizer finding stops the program, so that a test or a fuzz run fails on it.
    set(velmoric2_sanitizer_flags -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
elseif(VELMORIC2_SANITIZE STREQUAL "thread")
    set(velmoric2_sanitizer_flags -fsanitize=thread -fno-omit-frame-pointer)
elseif(NOT VELMORIC2_SANITIZE STREQUAL "")
    message(FATAL_ERROR "VELMORIC2_SANITIZE must be empty, address or thread, not ${VELMORIC2_SANITIZE}")
endif()

if(velmoric2_sanitizer_flags)
    add_compile_options(${velmoric2_sanitizer_flags})
    add_link_options(${velmoric2_sanitizer_flags})
endif()
