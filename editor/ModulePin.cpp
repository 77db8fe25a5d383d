#include "ModulePin.h"

#if defined (_WIN32)
 #include <windows.h>
#else
 #include <dlfcn.h>
#endif

bool pinModuleContaining (const void* codeAddress)
{
   #if defined (_WIN32)
    HMODULE module = nullptr;
    return GetModuleHandleExW (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                               static_cast<LPCWSTR> (codeAddress), &module) != 0;
   #else
    Dl_info info {};

    if (dladdr (codeAddress, &info) == 0 || info.dli_fname == nullptr)
        return false;

    // RTLD_NOLOAD finds the library already loaded; RTLD_NODELETE keeps it mapped after every
    // handle to it, the host's included, is closed.
    auto* handle = dlopen (info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);

    if (handle == nullptr)
        return false;

    dlclose (handle);
    return true;
   #endif
}

void pinOwnModule()
{
    [[maybe_unused]] static const bool pinned = pinModuleContaining (reinterpret_cast<const void*> (&pinOwnModule));
}
