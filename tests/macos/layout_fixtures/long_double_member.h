#pragma once
// Not a host interface: the layout check must refuse it. long double is 8
// bytes on Apple's arm64 and 16 on Linux's aarch64 (and x86-64), so a class
// holding one differs in size between the two.
#include "host/table_abi.h"

class WideNumberInterface {
public:
    X2_TABLE_BEGIN(WideNumberInterface)
    virtual int value() = 0;
    X2_TABLE_END(WideNumberInterface)
    long double cached = 0;
};
