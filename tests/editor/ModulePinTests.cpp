#include <ModulePin.h>

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <dlfcn.h>

namespace
{
    // The probe library that this build made; its path is in a file beside this program.
    std::string probeLibraryPath()
    {
        return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
            .getSiblingFile ("pin-probe-path.txt").loadFileAsString().trim().toStdString();
    }

    bool isLoaded (const std::string& path)
    {
        auto* handle = dlopen (path.c_str(), RTLD_NOW | RTLD_NOLOAD);

        if (handle == nullptr)
            return false;

        dlclose (handle);
        return true;
    }
}

// A host may unload the plug-in while an update check still runs its code.
TEST (ModulePin, APinnedLibraryOutlivesItsLastHandle)
{
    const auto path = probeLibraryPath();

    auto* handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (handle, nullptr) << dlerror();
    dlclose (handle);
    ASSERT_FALSE (isLoaded (path)) << "an unpinned library goes with its last handle";

    handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (handle, nullptr) << dlerror();
    const auto probe = reinterpret_cast<int (*)()> (dlsym (handle, "ostravellePinProbe"));
    ASSERT_NE (probe, nullptr);

    EXPECT_TRUE (pinModuleContaining (reinterpret_cast<const void*> (probe)));
    dlclose (handle);

    EXPECT_TRUE (isLoaded (path));
    EXPECT_EQ (probe(), 42);
}
