# Warning flags for the project's own sources only; JUCE's module sources keep JUCE's flags.
# GCC 12 reports false -Wdangling-pointer warnings from JUCE's ListenerList header.
set(OSTRAVELLE_WARNING_FLAGS -Wall -Wextra -Wno-dangling-pointer)
if(OSTRAVELLE_WARNINGS_AS_ERRORS)
    list(APPEND OSTRAVELLE_WARNING_FLAGS -Werror)
endif()

# Adds the project's own sources to a target, with the project's warning flags.
function(ostravelle_add_own_sources target)
    target_sources(${target} PRIVATE ${ARGN})
    set_property(SOURCE ${ARGN} TARGET_DIRECTORY ${target}
                 APPEND PROPERTY COMPILE_OPTIONS ${OSTRAVELLE_WARNING_FLAGS})
endfunction()
