#pragma once
// How the host's interface tables begin and end, per compiler.
//
// A host on Windows is built with Microsoft's compiler and calls every table
// by the Microsoft C++ ABI (x64, and x86 with thiscall members): a virtual
// destructor is one slot, the "scalar deleting destructor" (this, flags),
// which frees the object only when bit 0 of flags is set. mingw-w64's g++ lays
// out by the Itanium ABI, where a virtual destructor takes two slots. So for
// g++ (and clang in its mingw mode) on Windows each interface starts with an
// ordinary virtual operation that stands in that first slot, and keeps its
// real virtual destructor as its last two entries, beyond every slot the host
// knows. Microsoft's compiler, clang-cl, and the Itanium hosts of Linux and
// macOS get the plain declarations: a virtual destructor first.
//
// X2_TABLE_BEGIN(I)  first thing in the public part of interface I
// X2_TABLE_END(I)    last thing in it
// x2Release(p)       destroys and frees a host-table object through its
//                    own first slot (the only way to delete an object the
//                    other side allocated)

#if defined(_WIN32) && !defined(_MSC_VER)
#define X2_MICROSOFT_TABLES 1
#endif

#ifdef X2_MICROSOFT_TABLES

// The scalar deleting destructor: runs the object's own (most derived)
// destructor, and frees it with the allocator of the module that built it
// when bit 0 of flags is set. It returns the address it was called on, as
// Microsoft's does.
#define X2_SCALAR_DELETING_DESTRUCTOR_BODY(Interface) \
    {                                                  \
        void* const self = this;                       \
        if (flags & 1u)                                \
            delete this;                               \
        else                                           \
            this->~Interface();                        \
        return self;                                   \
    }

#define X2_TABLE_BEGIN(Interface)                                   \
    virtual void* scalarDeletingDestructor(unsigned int flags)      \
        X2_SCALAR_DELETING_DESTRUCTOR_BODY(Interface)
#define X2_TABLE_END(Interface) \
    virtual ~Interface() {}

template <class HostObject>
inline void x2Release(HostObject* object)
{
    if (object)
        object->scalarDeletingDestructor(1u);
}

#else

#define X2_TABLE_BEGIN(Interface) \
    virtual ~Interface() {}
#define X2_TABLE_END(Interface)

template <class HostObject>
inline void x2Release(HostObject* object)
{
    delete object;
}

#endif
