#include <ProcessorHarness.h>

#include <gtest/gtest.h>
