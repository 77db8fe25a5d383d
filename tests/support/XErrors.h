#pragma once

// A bare virtual X server answers some of JUCE's requests with errors, and Xlib's default handler
// would end the test program on the first one. Call before the first window opens.
void ignoreXErrors();
