# JUCE settings shared by the plug-in and the test host. Debian's JUCE ships without the
# bundled audio codecs, and nothing here needs a web view. Each target sets JUCE_USE_CURL itself:
# the plug-in fetches its update feed over HTTPS, which JUCE does through libcurl on Linux.
set(OSTRAVELLE_JUCE_DEFINITIONS
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_WEB_BROWSER=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0)
