#pragma once
// Not a host interface: on x86 the layout check must refuse it. One operation
// is declared cdecl, so a Microsoft-built host (thiscall: `this` in ECX, the
// callee pops) and the Windows build would disagree on every call to it,
// although both tables have it in the same slot.
#include "host/table_abi.h"

class CdeclInterface {
public:
    X2_TABLE_BEGIN(CdeclInterface)
    virtual int first() = 0;
    virtual int __attribute__((cdecl)) second(int value) = 0;
    X2_TABLE_END(CdeclInterface)
};
