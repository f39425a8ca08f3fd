#pragma once
// Not a host interface: the layout check must refuse it. Combined redeclares
// an override of its second base's operation on Windows too, which the
// Itanium ABI gives an extra slot in the main table and Microsoft's does not.
#include "host/table_abi.h"

class RootTable {
public:
#ifdef X2_MICROSOFT_TABLES
    virtual void* scalarDeletingDestructor(unsigned int flags) = 0;
#else
    virtual ~RootTable() {}
#endif
    virtual int first() = 0;
#ifdef X2_MICROSOFT_TABLES
protected:
    ~RootTable() = default;
#endif
};

class OtherTable {
public:
    X2_TABLE_BEGIN(OtherTable)
    virtual int other() = 0;
    X2_TABLE_END(OtherTable)
};

class Combined : public RootTable, public OtherTable {
public:
#ifdef X2_MICROSOFT_TABLES
    void* scalarDeletingDestructor(unsigned int flags) override
        X2_SCALAR_DELETING_DESTRUCTOR_BODY(Combined)
#else
    ~Combined() override {}
#endif
    int other() override = 0;
    virtual int last() = 0;
    X2_TABLE_END(Combined)
};
