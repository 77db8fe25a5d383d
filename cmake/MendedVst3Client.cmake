# JUCE 7.0.5's VST3 client has faults that users meet and that later JUCE versions mend; Debian
# ships only 7.0.5. The plug-in therefore compiles a copy of the client, made here in the build
# tree with the faulty lines changed. Each change names the exact text it replaces, so that with
# another JUCE the configure step stops instead of building without the mend.
#
#   ostravelle_use_mended_vst3_client()

set(juce_client_dir "${JUCE_MODULES_DIR}/juce_audio_plugin_client")
set(mended_client_dir "${CMAKE_BINARY_DIR}/juce-mended/juce_audio_plugin_client")

function(ostravelle_mend text_variable description old_text new_text)
    string(FIND "${${text_variable}}" "${old_text}" first)
    string(FIND "${${text_variable}}" "${old_text}" last REVERSE)

    if(first EQUAL -1 OR NOT first EQUAL last)
        message(FATAL_ERROR
            "Cannot mend JUCE's VST3 client (${juce_client_dir}/VST3/juce_VST3_Wrapper.cpp): "
            "the text to change for '${description}' is not there exactly once. The mend was written "
            "for JUCE 7.0.5; check whether this JUCE still has the fault, then change or drop the mend "
            "in ${CMAKE_CURRENT_FUNCTION_LIST_FILE}.")
    endif()

    string(REPLACE "${old_text}" "${new_text}" mended "${${text_variable}}")
    set(${text_variable} "${mended}" PARENT_SCOPE)
endfunction()

function(ostravelle_use_mended_vst3_client)
    set(original_wrapper "${juce_client_dir}/VST3/juce_VST3_Wrapper.cpp")
    set(original_entry "${juce_client_dir}/juce_audio_plugin_client_VST3.cpp")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${original_wrapper}" "${original_entry}")
    file(READ "${original_wrapper}" wrapper)
    string(REPLACE "\r" "" wrapper "${wrapper}")

    # All views of the module share one event handler, which counts the hosts' run loops in a
    # multiset. Removing a view erased every entry of its loop, so in hosts that hand every view
    # the same loop the views still open lost their events and timers.
    ostravelle_mend(wrapper "a removed view detaches only its own run loop"
        "refreshAttachedEventLoop ([this, runLoop] { hostRunLoops.erase (runLoop); });"
        "refreshAttachedEventLoop ([this, runLoop]
            {
                // One view's entry only: the other views may have handed over the same loop.
                const auto entry = hostRunLoops.find (runLoop);

                if (entry != hostRunLoops.end())
                    hostRunLoops.erase (entry);
            });")

    # The length field of the client's private tail was trusted, so a damaged one made it read
    # outside the block. A tail whose length does not fit inside the block is no tail at all.
    ostravelle_mend(wrapper "a private-data length that does not fit is no tail"
        "                privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);
                size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);

                if (privateDataSize > 0)
                    setJucePrivateStateInformation (buffer + size, static_cast<int> (privateDataSize));

                size -= sizeof (uint64);"
        "                privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);

                // The tail is a zero, the private data, its length and the marker.
                const auto tailWithoutData = jucePrivDataIdentifierSize + 2 * sizeof (uint64);

                if (size >= tailWithoutData && privateDataSize <= size - tailWithoutData)
                {
                    size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);

                    if (privateDataSize > 0)
                        setJucePrivateStateInformation (buffer + size, static_cast<int> (privateDataSize));

                    size -= sizeof (uint64);
                }")

    # Written only when the text changes, so that a new configure step rebuilds nothing.
    file(WRITE "${mended_client_dir}/VST3/juce_VST3_Wrapper.cpp.new" "${wrapper}")
    file(COPY_FILE "${mended_client_dir}/VST3/juce_VST3_Wrapper.cpp.new"
                   "${mended_client_dir}/VST3/juce_VST3_Wrapper.cpp" ONLY_IF_DIFFERENT)
    file(REMOVE "${mended_client_dir}/VST3/juce_VST3_Wrapper.cpp.new")
    set(mended_entry "${mended_client_dir}/juce_audio_plugin_client_VST3.cpp")
    file(COPY_FILE "${original_entry}" "${mended_entry}" ONLY_IF_DIFFERENT)

    # The copy includes its neighbours in JUCE's tree by relative paths ("../utility/...").
    set_source_files_properties("${mended_entry}" PROPERTIES INCLUDE_DIRECTORIES "${juce_client_dir}/VST3")

    # The client reaches the plug-in's VST3 target through JUCE's interface library of the format.
    get_target_property(client_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
    list(FIND client_sources "${original_entry}" entry_index)

    if(entry_index EQUAL -1)
        message(FATAL_ERROR "Cannot mend JUCE's VST3 client: ${original_entry} is not among the sources "
                            "of juce_audio_plugin_client_VST3 (${client_sources}).")
    endif()

    list(REMOVE_AT client_sources ${entry_index})
    list(INSERT client_sources ${entry_index} "${mended_entry}")
    set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES "${client_sources}")
endfunction()
