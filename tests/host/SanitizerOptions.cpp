// JUCE's host closes the plug-in when it shuts down, and with it the libraries that libcurl
// brings in, some of which keep dynamic thread-local storage. GCC 12's LeakSanitizer then now
// and then follows a stale record of that storage at exit and crashes. It is told not to track
// dynamic thread-local storage; an object that only such storage pointed to would show as a leak.
extern "C" const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}
