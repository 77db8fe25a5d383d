// A library for the module-pin tests to load, pin and close.
extern "C" __attribute__ ((visibility ("default"))) int ostravellePinProbe()
{
    return 42;
}
