// A shared library that is not a driver plug-in: it exports no entry points.
extern "C" __attribute__((visibility("default"))) int notAPlugIn()
{
    return 42;
}
