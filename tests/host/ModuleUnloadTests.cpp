// A host may close the module while an editor's update check is still running on its own
// thread: the module's code must stay loaded for that thread. Each test runs in a process of
// its own, so a module pinned by one test cannot mislead another.
#include <gtest/gtest.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include "../support/NoProxy.h"
#include "ModuleBinary.h"

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

namespace
{
    using namespace Steinberg;

    bool isLoaded (const std::string& path)
    {
        auto* handle = dlopen (path.c_str(), RTLD_NOW | RTLD_NOLOAD);

        if (handle == nullptr)
            return false;

        dlclose (handle);
        return true;
    }

    std::set<std::string> listThreads()
    {
        std::set<std::string> threads;

        for (const auto& task : std::filesystem::directory_iterator { "/proc/self/task" })
            threads.insert (task.path().filename().string());

        return threads;
    }

    // The threads that the module started, its update check among them, end on their own after it
    // is closed; none may still run when the test program exits.
    void waitForNewThreadsToEnd (const std::set<std::string>& before)
    {
        const auto allEnded = [&before]
        {
            const auto now = listThreads();
            return std::includes (before.begin(), before.end(), now.begin(), now.end());
        };

        for (int waited = 0; ! allEnded() && waited < 20000; ++waited)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    template <typename Interface>
    Interface* queryFrom (FUnknown* object, const TUID iid)
    {
        void* result = nullptr;
        return object->queryInterface (iid, &result) == kResultOk ? static_cast<Interface*> (result) : nullptr;
    }

    // Loads the module as a Linux VST3 host does, creates the component and the controller,
    // connects them, optionally opens and closes the editor view, then tears all of it down
    // and closes the library.
    void runModule (const std::string& path, bool openEditor)
    {
        bypassProxies();

        auto* library = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE (library, nullptr) << dlerror();

        const auto moduleEntry = reinterpret_cast<bool (*) (void*)> (dlsym (library, "ModuleEntry"));
        const auto moduleExit = reinterpret_cast<bool (*)()> (dlsym (library, "ModuleExit"));
        const auto getPluginFactory = reinterpret_cast<IPluginFactory* (*)()> (dlsym (library, "GetPluginFactory"));
        ASSERT_TRUE (moduleEntry != nullptr && moduleExit != nullptr && getPluginFactory != nullptr);
        ASSERT_TRUE (moduleEntry (library));

        auto* factory = getPluginFactory();
        ASSERT_NE (factory, nullptr);

        PClassInfo componentClass, controllerClass;
        ASSERT_EQ (factory->getClassInfo (0, &componentClass), kResultOk);
        ASSERT_EQ (factory->getClassInfo (1, &controllerClass), kResultOk);

        void* object = nullptr;
        ASSERT_EQ (factory->createInstance (componentClass.cid, Vst::IComponent_iid, &object), kResultOk);
        auto* component = static_cast<Vst::IComponent*> (object);
        ASSERT_EQ (factory->createInstance (controllerClass.cid, Vst::IEditController_iid, &object), kResultOk);
        auto* controller = static_cast<Vst::IEditController*> (object);

        EXPECT_EQ (component->initialize (nullptr), kResultOk);
        EXPECT_EQ (controller->initialize (nullptr), kResultOk);

        auto* componentPoint = queryFrom<Vst::IConnectionPoint> (component, Vst::IConnectionPoint_iid);
        auto* controllerPoint = queryFrom<Vst::IConnectionPoint> (controller, Vst::IConnectionPoint_iid);
        ASSERT_TRUE (componentPoint != nullptr && controllerPoint != nullptr);
        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);
        const auto threadsBefore = listThreads();

        if (openEditor)
        {
            auto* view = controller->createView (Vst::ViewType::kEditor);
            EXPECT_NE (view, nullptr);

            if (view != nullptr)
                view->release();
        }

        componentPoint->disconnect (controllerPoint);
        controllerPoint->disconnect (componentPoint);
        componentPoint->release();
        controllerPoint->release();

        controller->terminate();
        component->terminate();
        controller->release();
        component->release();
        factory->release();

        EXPECT_TRUE (moduleExit());
        dlclose (library);
        waitForNewThreadsToEnd (threadsBefore);
    }
}

TEST (ModuleUnload, AModuleWithoutAnEditorGoesWithItsLastHandle)
{
    const auto path = readModuleBinaryPath().string();
    runModule (path, false);
    EXPECT_FALSE (isLoaded (path));
}

TEST (ModuleUnload, AModuleWhoseEditorStartedAnUpdateCheckStaysLoaded)
{
    const auto path = readModuleBinaryPath().string();
    runModule (path, true);
    EXPECT_TRUE (isLoaded (path));
}
