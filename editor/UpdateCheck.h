#pragma once

#include <juce_core/juce_core.h>

// The maker's support page, on the web host that the build names.
juce::URL getSupportPageUrl();
