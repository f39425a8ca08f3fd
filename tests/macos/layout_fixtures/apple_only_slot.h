#pragma once
// Not a host interface: the layout check must refuse it. A slot declared for
// Apple's compilers only moves every later slot away from the Linux table.
#include "host/table_abi.h"

class PlatformSlotInterface {
public:
    X2_TABLE_BEGIN(PlatformSlotInterface)
#ifdef __APPLE__
    virtual int appleOnly() = 0;
#endif
    virtual int shared() = 0;
    X2_TABLE_END(PlatformSlotInterface)
};
