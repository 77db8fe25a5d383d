#include "TransformLibrary.h"

#include <juce_core/juce_core.h>

#if JUCE_DSP_USE_SHARED_FFTW && JUCE_LINUX
 #include <dlfcn.h>
#endif

TransformLibraryPin::TransformLibraryPin() noexcept
{
   #if JUCE_DSP_USE_SHARED_FFTW && JUCE_LINUX
    [[maybe_unused]] static const bool pinned = []
    {
        // RTLD_NODELETE keeps the library mapped after every handle to it is closed.
        auto* handle = dlopen ("libfftw3f.so", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);

        if (handle == nullptr)
            return false;

        dlclose (handle);
        return true;
    }();
   #endif
}
