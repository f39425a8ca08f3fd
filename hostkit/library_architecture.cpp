/*
 * Identifies the processor a library was built for from the first 20 bytes of the file, and gives
 * either an Architecture or Unknown with a reason text. The checks go from coarse to fine
 * (readable, Windows, ELF, header fields, shared object, processor), so the message names the
 * first test the file failed. The answer for the running program comes from the compiler's
 * predefined macros instead and uses the same enum, so the two can be compared directly.
 */
#include "hostkit/library_architecture.h"

#include <array>
#include <cstdint>
#include <fstream>

namespace hostkit {
namespace {

// ELF header fields: e_ident (16 bytes: magic, class, data encoding, ...),
// e_type at 16 and e_machine at 18, two bytes each in the file's byte order.
constexpr std::size_t HeaderBytes = 20;
constexpr unsigned char Class32 = 1, Class64 = 2;
constexpr unsigned char LittleEndian = 1, BigEndian = 2;
constexpr unsigned SharedObject = 3;
constexpr unsigned MachineX86 = 3, MachineArm = 40, MachineX86_64 = 62, MachineAarch64 = 183;

// Reads at and at + 1 without a bounds check, so at may be at most HeaderBytes - 2. The bytes 3e
// 00 give 62 when little is true and 15872 when it is false.
unsigned twoBytes(const std::array<unsigned char, HeaderBytes>& header, std::size_t at,
                  bool little)
{
    return little ? header[at] | (header[at + 1] << 8) : (header[at] << 8) | header[at + 1];
}

}  // namespace

const char* architectureName(Architecture architecture)
{
    switch (architecture) {
    case Architecture::X86_64: return "x86-64";
    case Architecture::X86: return "32-bit x86";
    case Architecture::Arm64: return "64-bit ARM (aarch64)";
    case Architecture::Arm32: return "32-bit ARM (armhf)";
    case Architecture::Unknown: break;
    }
    return "an unknown architecture";
}

// On success `problem` is left as it was, so the return value, not an empty text, tells whether it
// worked.
Architecture libraryArchitecture(const std::string& path, std::string& problem)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        problem = "cannot read " + path;
        return Architecture::Unknown;
    }
    std::array<unsigned char, HeaderBytes> header {};
    in.read(reinterpret_cast<char*>(header.data()), header.size());
    // A short file makes read() fail but still stores the bytes it had; gcount gives their number.
    const bool complete = in.gcount() == static_cast<std::streamsize>(header.size());
    // Tested before completeness, so even a two-byte file holding just "MZ" gets this message.
    if (in.gcount() >= 2 && header[0] == 'M' && header[1] == 'Z') {
        problem = path + " is a Windows library, not a Linux one";
        return Architecture::Unknown;
    }
    if (!complete || header[0] != 0x7f || header[1] != 'E' || header[2] != 'L' ||
        header[3] != 'F') {
        problem = path + " is not a library (no ELF header)";
        return Architecture::Unknown;
    }
    const unsigned char elfClass = header[4];
    const unsigned char encoding = header[5];
    if ((elfClass != Class32 && elfClass != Class64) ||
        (encoding != LittleEndian && encoding != BigEndian)) {
        problem = path + " has a damaged ELF header";
        return Architecture::Unknown;
    }
    const bool little = encoding == LittleEndian;
    if (twoBytes(header, 16, little) != SharedObject) {
        problem = path + " is not a shared library";
        return Architecture::Unknown;
    }
    const unsigned machine = twoBytes(header, 18, little);
    // Class and byte order must fit as well as the machine: a 32-bit-class file with machine 62,
    // or a big-endian one with machine 40, ends at the message below.
    if (little && elfClass == Class64 && machine == MachineX86_64)
        return Architecture::X86_64;
    if (little && elfClass == Class64 && machine == MachineAarch64)
        return Architecture::Arm64;
    if (little && elfClass == Class32 && machine == MachineArm)
        return Architecture::Arm32;
    if (little && elfClass == Class32 && machine == MachineX86)
        return Architecture::X86;
    problem = path + " is built for a processor no host folder holds (ELF machine " +
              std::to_string(machine) + ")";
    return Architecture::Unknown;
}

// Fixed at compile time: a 32-bit build reports a 32-bit value even on a 64-bit system.
Architecture programArchitecture()
{
#if defined(__x86_64__)
    return Architecture::X86_64;
#elif defined(__aarch64__)
    return Architecture::Arm64;
#elif defined(__arm__)
    return Architecture::Arm32;
#elif defined(__i386__)
    return Architecture::X86;
#else
    return Architecture::Unknown;
#endif
}

}  // namespace hostkit
