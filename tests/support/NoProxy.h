#pragma once

#include <cstdlib>

// The tests reach servers of their own on loopback and nothing else. libcurl sends every request
// to a proxy named in the environment, loopback ones included, unless no_proxy names the host.
inline void bypassProxies()
{
    setenv ("no_proxy", "*", 1);
    setenv ("NO_PROXY", "*", 1);
}
