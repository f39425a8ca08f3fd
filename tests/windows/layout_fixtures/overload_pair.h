#pragma once
// Not a host interface: the layout check must refuse it. Microsoft's ABI
// groups the two overloads of set(), in reverse order, at the first one's
// place; the Itanium ABI keeps declaration order.
#include "host/table_abi.h"

class OverloadedInterface {
public:
    X2_TABLE_BEGIN(OverloadedInterface)
    virtual int set(int value) = 0;
    virtual int get() = 0;
    virtual int set(double value) = 0;
    X2_TABLE_END(OverloadedInterface)
};
