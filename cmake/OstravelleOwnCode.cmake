# Flags for the targets of the project's own code (the processor, the tests, the benchmark);
# the targets that compile JUCE's modules keep JUCE's flags.
# GCC 12 reports false -Wdangling-pointer warnings from JUCE's ListenerList header.
set(OSTRAVELLE_OWN_CODE_FLAGS -Wall -Wextra -Wno-dangling-pointer)
if(OSTRAVELLE_WARNINGS_AS_ERRORS)
    list(APPEND OSTRAVELLE_OWN_CODE_FLAGS -Werror)
endif()

# Every sanitizer finding fails its test. ThreadSanitizer must see every memory access and
# every synchronisation, so it instruments JUCE as well; AddressSanitizer and UBSan check the
# processor's code, which keeps that build affordable: JUCE and the test code compile as in the
# Release build, so that a compiler cache serves them to both builds.
# OSTRAVELLE_TEST_ENVIRONMENT holds the sanitizer settings every test runs with.
set(OSTRAVELLE_TEST_ENVIRONMENT "")
set(OSTRAVELLE_CHECKED_CODE_FLAGS "")
if(OSTRAVELLE_SANITIZE)
    set(sanitizer_flags -fsanitize=${OSTRAVELLE_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
    if(OSTRAVELLE_SANITIZE MATCHES "thread")
        add_compile_options(${sanitizer_flags})
        set(OSTRAVELLE_TEST_ENVIRONMENT "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/tsan-suppressions.txt")
    else()
        # -O1, which AddressSanitizer's documentation recommends: the same checks, a far quicker build.
        set(OSTRAVELLE_CHECKED_CODE_FLAGS ${sanitizer_flags} -O1)
        set(OSTRAVELLE_TEST_ENVIRONMENT "UBSAN_OPTIONS=print_stacktrace=1")
    endif()
    add_link_options(-fsanitize=${OSTRAVELLE_SANITIZE})
endif()

# Gives a target of the project's own code its flags. TEST marks test code, which is compiled
# at -O1 for quick builds while the code under test keeps the build's optimisation. PRECOMPILE
# lists headers that every source of the target includes: JUCE's headers otherwise dominate the
# compile time of each source. The sources compile in unity batches, which halves the build:
# most of each source's time goes to JUCE's headers and the templates it instantiates, so names
# at namespace scope must differ between the sources of one target.
function(ostravelle_own_code target)
    cmake_parse_arguments(PARSE_ARGV 1 own "TEST" "" "PRECOMPILE")
    target_compile_options(${target} PRIVATE ${OSTRAVELLE_OWN_CODE_FLAGS})
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON)
    if(own_TEST)
        # Test fixtures live in anonymous namespaces; in a unity batch GCC takes them for a
        # header's types.
        target_compile_options(${target} PRIVATE -O1 -Wno-subobject-linkage)
    else()
        target_compile_options(${target} PRIVATE ${OSTRAVELLE_CHECKED_CODE_FLAGS})
    endif()
    if(own_PRECOMPILE)
        target_precompile_headers(${target} PRIVATE ${own_PRECOMPILE})
    endif()
endfunction()
