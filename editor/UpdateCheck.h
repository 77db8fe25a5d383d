#pragma once

#include <juce_core/juce_core.h>

// The maker's support page and product feed, on the web host that the build names.
juce::URL getSupportPageUrl();
juce::URL getProductFeedUrl();

// Bounds of one feed request.
struct FeedRequestLimits
{
    int connectionTimeoutMs = 3000;
    int requestTimeoutMs = 10000;   // the whole request, redirects and body included
    int maxBodyBytes = 64 * 1024;   // a larger body counts as no update
};

// Fetches the product feed and tells whether it lists a newer version than this build's. Blocks
// for the length of the request; any failure gives false.
bool isNewerVersionAvailable();
bool isNewerVersionAvailable (const juce::URL& feed, const FeedRequestLimits& limits = {});

// A version text as numbers: its fields between ".", "-", "_" and "+", each read as the decimal
// digits at its start (none read as 0).
juce::Array<int> parseVersion (const juce::String& version);

// -1 when a is older than b, 0 when they are equal, 1 when a is newer; missing fields count as 0.
int compareVersions (const juce::String& a, const juce::String& b);
