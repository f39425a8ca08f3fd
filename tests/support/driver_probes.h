/*
 * Turns each driver operation into a line of text, so that a call by name and a call through a
 * table slot can be compared as strings. A caller looks a probe up in the map and hands it a mount
 * and a Via; the probe makes the call one way or the other, through callSlot for a slot, and
 * formats the result and outputs with the text overloads. The probes capture nothing, so what
 * carries over from one to the next is the state of the mount. On a scripted line, answerProbes
 * has to run before the probes whose commands need a reply.
 */
#pragma once
// Every host operation of the driver object, callable by name or through a
// slot of a raw operation table, with fixed arguments; each probe describes
// what the operation answered (result and outputs) as one text.

#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "mount_rig.h"

namespace driver_probes {

// Calls slot `index` of the table whose pointer sits at `object`, as the
// host does: the object pointer goes first, then the arguments.
template <class R, class... A>
inline R callSlot(void* object, int index, A... args)
{
    using Fn = R (*)(void*, A...);
    // Under the C++ ABI of GCC and Clang on Linux, a polymorphic object begins with the pointer to
    // its function table. Copying the bytes reads it without accessing the object through an
    // unrelated type.
    void** table = nullptr;
    std::memcpy(&table, object, sizeof table);
    Fn fn = nullptr;
    // The index is not checked and neither is the signature: the caller must name a slot inside
    // the table, and R and A must match the function found there exactly.
    std::memcpy(&fn, &table[index], sizeof fn);
    // The object pointer takes the place of the hidden this argument. A must be spelled out by the
    // caller when a parameter is a reference: with double& the slot receives an address, whereas a
    // deduced double would be passed by value.
    return fn(object, args...);
}

// Where a call goes: by name, or to a slot of a table.
struct Via {
    // This is what callSlot takes as its object, so it is the address of the interface part that
    // holds the table pointer, not the address of the table itself.
    void* table = nullptr;  // null: call by name
    // Counts pointer-sized entries from zero; has no effect on a call by name.
    int index = 0;
    bool raw() const { return table != nullptr; }
};

// A form that has no widgets: it appends each call to one log, in call order, and answers 0 to
// everything, so a driver reading an index or a check mark gets 0 whatever it set before.
class RecordingExchange final : public X2GUIExchangeInterface {
public:
    // Entries end in a semicolon, so setText("a", "b") followed by isChecked("c") leaves "text
    // a=b;checked? c;".
    std::ostringstream log;
    int setText(const char* c, const char* t) override { log << "text " << c << "=" << t << ";"; return 0; }
    // The stream prints a bool as 1 or 0, unlike text(bool), which writes words.
    int setEnabled(const char* c, const bool& e) override { log << "enabled " << c << "=" << e << ";"; return 0; }
    int setCurrentIndex(const char* c, const int& p) override { log << "index " << c << "=" << p << ";"; return 0; }
    // The question mark keeps a read apart from a write of the same control: "index? c;" against
    // "index c=2;".
    int currentIndex(const char* c) override { log << "index? " << c << ";"; return 0; }
    int setChecked(const char* c, const int& s) override { log << "checked " << c << "=" << s << ";"; return 0; }
    int isChecked(const char* c) override { log << "checked? " << c << ";"; return 0; }
    int messageBox(const char* t, const char* m) override { log << "box " << t << "=" << m << ";"; return 0; }
};

using Probe = std::function<std::string(X2Mount&, Via)>;

// Seventeen significant digits are enough to tell any two different doubles apart. The stream's
// default of six would print -16.716116 as -16.7161 and hide small differences; the price is that
// 0.1 comes out as 0.10000000000000001.
inline std::string text(double v)
{
    std::ostringstream out;
    out.precision(17);
    out << v;
    return out.str();
}
inline std::string text(int v) { return std::to_string(v); }
// Needed for the baud rate: without this overload an unsigned argument would convert equally well
// to int, double or bool, and the call would be ambiguous.
inline std::string text(unsigned v) { return std::to_string(v); }
// Without this overload a bool would be promoted to int and print as 1 or 0.
inline std::string text(bool v) { return v ? "true" : "false"; }

using Dir = MountDriverInterface::MoveDir;
using Parity = SerXInterface::Parity;

// One probe per operation name; a probe calls the operation with fixed
// arguments, by name or by slot, and describes everything it answered.
inline const std::map<std::string, Probe>& probes()
{
    // Built on the first call and kept until the program ends. The map sorts by name, so a loop
    // over it meets "abort" first and not "deviceType", and a second entry under an existing name
    // would be dropped silently.
    static const std::map<std::string, Probe> all = {
        {"deviceType", [](X2Mount& m, Via v) {
             return text(v.raw() ? callSlot<int>(v.table, v.index) : m.deviceType());
         }},
        {"queryAbstraction", [](X2Mount& m, Via v) {
             // Starts null, so a query that hands out nothing ends in " other".
             void* out = nullptr;
             const char* id = "com.bisque.TheSkyX.ParkInterface/1.0";
             const int r = v.raw() ? callSlot<int, const char*, void**>(v.table, v.index, id, &out)
                                   : m.queryAbstraction(id, &out);
             // The cast moves the address to the ParkInterface part of the mount, which under
             // multiple inheritance can differ from the address of the mount itself. A query that
             // returned the plain object pointer could therefore show as " other".
             return text(r) + (out == static_cast<ParkInterface*>(&m) ? " park" : " other");
         }},
        {"establishLink", [](X2Mount& m, Via v) {
             return text(v.raw() ? callSlot<int>(v.table, v.index) : m.establishLink());
         }},
        {"terminateLink", [](X2Mount& m, Via v) {
             return text(v.raw() ? callSlot<int>(v.table, v.index) : m.terminateLink());
         }},
        {"isLinked", [](X2Mount& m, Via v) {
             return text(v.raw() ? callSlot<bool>(v.table, v.index) : m.isLinked());
         }},
        {"isEstablishLinkAbortable const", [](X2Mount& m, Via v) {
             // The const reference admits only const members, which selects the const overload.
             // The suffix in the map key keeps the two overloads as separate entries.
             const X2Mount& c = m;
             return text(v.raw() ? callSlot<bool>(v.table, v.index) : c.isEstablishLinkAbortable());
         }},
        {"isEstablishLinkAbortable", [](X2Mount& m, Via v) {
             // Looks the name up in LinkInterface rather than in X2Mount, so the overload called
             // is the one declared there.
             LinkInterface& link = m;
             return text(v.raw() ? callSlot<bool>(v.table, v.index) : link.isEstablishLinkAbortable());
         }},
        {"driverInfoDetailedInfo", [](X2Mount& m, Via v) {
             HostString s;
             // The argument type is given as a reference to the interface. Left to deduction it
             // would be HostString by value, and the operation would fill a copy that is thrown
             // away.
             v.raw() ? callSlot<void, BasicStringInterface&>(v.table, v.index, s)
                     : m.driverInfoDetailedInfo(s);
             return "info " + s.text;
         }},
        {"driverInfoVersion", [](X2Mount& m, Via v) {
             // The return type matters as much as the arguments: on x86-64, for example, a double
             // comes back in a different register from an int, so callSlot<int> here would read an
             // unrelated value.
             return text(v.raw() ? callSlot<double>(v.table, v.index) : m.driverInfoVersion());
         }},
        {"deviceInfoNameShort", [](X2Mount& m, Via v) {
             HostString s;
             v.raw() ? callSlot<void, BasicStringInterface&>(v.table, v.index, s)
                     : m.deviceInfoNameShort(s);
             // The label comes from the probe and not from the operation, so a call that reached a
             // different slot would still begin with "short " and differ only in what follows.
             return "short " + s.text;
         }},
        {"deviceInfoNameLong", [](X2Mount& m, Via v) {
             HostString s;
             v.raw() ? callSlot<void, BasicStringInterface&>(v.table, v.index, s)
                     : m.deviceInfoNameLong(s);
             return "long " + s.text;
         }},
        {"deviceInfoDetailedDescription", [](X2Mount& m, Via v) {
             HostString s;
             v.raw() ? callSlot<void, BasicStringInterface&>(v.table, v.index, s)
                     : m.deviceInfoDetailedDescription(s);
             return "description " + s.text;
         }},
        {"deviceInfoFirmwareVersion", [](X2Mount& m, Via v) {
             HostString s;
             v.raw() ? callSlot<void, BasicStringInterface&>(v.table, v.index, s)
                     : m.deviceInfoFirmwareVersion(s);
             return "firmware " + s.text;
         }},
        {"deviceInfoModel", [](X2Mount& m, Via v) {
             HostString s;
             v.raw() ? callSlot<void, BasicStringInterface&>(v.table, v.index, s)
                     : m.deviceInfoModel(s);
             return "model " + s.text;
         }},
        {"needsRefactionAdjustments", [](X2Mount& m, Via v) {
             return text(v.raw() ? callSlot<bool>(v.table, v.index) : m.needsRefactionAdjustments());
         }},
        {"raDec", [](X2Mount& m, Via v) {
             // An operation that fails without touching its outputs shows as its result followed
             // by "-1 -1".
             double ra = -1, dec = -1;
             const bool cached = false;
             const int r = v.raw()
                               ? callSlot<int, double&, double&, const bool&>(v.table, v.index, ra,
                                                                              dec, cached)
                               : m.raDec(ra, dec, cached);
             return text(r) + " " + text(ra) + " " + text(dec);
         }},
        {"abort", [](X2Mount& m, Via v) {
             return text(v.raw() ? callSlot<int>(v.table, v.index) : m.abort());
         }},
        {"syncMount", [](X2Mount& m, Via v) {
             // The same place as the standing position replies in answerProbes: 5.5 hours is
             // 05:30:00, and 0.716116 degrees is 42.96696 minutes, that is 42 minutes and 58.018
             // seconds.
             const double ra = 5.5, dec = -16.716116;
             return text(v.raw() ? callSlot<int, const double&, const double&>(v.table, v.index,
                                                                              ra, dec)
                                 : m.syncMount(ra, dec));
         }},
        {"isSynced", [](X2Mount& m, Via v) {
             return text(v.raw() ? callSlot<bool>(v.table, v.index) : m.isSynced());
         }},
        {"startSlewTo", [](X2Mount& m, Via v) {
             // The :Sr and :Sd commands in answerProbes spell this target out digit by digit, so a
             // change here needs the same change there.
             const double ra = 5.5, dec = -16.716116;
             return text(v.raw() ? callSlot<int, const double&, const double&>(v.table, v.index,
                                                                              ra, dec)
                                 : m.startSlewTo(ra, dec));
         }},
        {"isCompleteSlewTo", [](X2Mount& m, Via v) {
             bool done = false;
             const X2Mount& c = m;
             const int r = v.raw() ? callSlot<int, bool&>(v.table, v.index, done)
                                   : c.isCompleteSlewTo(done);
             return text(r) + " " + text(done);
         }},
        {"endSlewTo", [](X2Mount& m, Via v) {
             return text(v.raw() ? callSlot<int>(v.table, v.index) : m.endSlewTo());
         }},
        {"knowsBeyondThePole", [](X2Mount& m, Via v) {
             return text(v.raw() ? callSlot<bool>(v.table, v.index) : m.knowsBeyondThePole());
         }},
        {"beyondThePole", [](X2Mount& m, Via v) {
             // Starts true, so that "false" in the text can only come from the operation having
             // written it.
             bool beyond = true;
             const int r = v.raw() ? callSlot<int, bool&>(v.table, v.index, beyond)
                                   : m.beyondThePole(beyond);
             return text(r) + " " + text(beyond);
         }},
        {"flipHourAngle", [](X2Mount& m, Via v) {
             return text(v.raw() ? callSlot<double>(v.table, v.index) : m.flipHourAngle());
         }},
        {"gemLimits", [](X2Mount& m, Via v) {
             // Differs from both standing limit replies, -15 and 20, so an output left unwritten
             // stands out.
             double east = -7, west = -7;
             const int r = v.raw() ? callSlot<int, double&, double&>(v.table, v.index, east, west)
                                   : m.gemLimits(east, west);
             return text(r) + " " + text(east) + " " + text(west);
         }},
        {"mountType", [](X2Mount& m, Via v) {
             return text(v.raw() ? callSlot<int>(v.table, v.index) : m.mountType());
         }},
        {"startOpenLoopMove", [](X2Mount& m, Via v) {
             // Both arguments travel by reference, so the slot expects two addresses. Dropping the
             // & from the template arguments would make it treat the numbers themselves as
             // addresses.
             const Dir dir = MountDriverInterface::East;
             const int rate = 5;
             return text(v.raw() ? callSlot<int, const Dir&, const int&>(v.table, v.index, dir,
                                                                        rate)
                                 : m.startOpenLoopMove(dir, rate));
         }},
        {"endOpenLoopMove", [](X2Mount& m, Via v) {
             return text(v.raw() ? callSlot<int>(v.table, v.index) : m.endOpenLoopMove());
         }},
        {"allowDiagonalMoves", [](X2Mount& m, Via v) {
             return text(v.raw() ? callSlot<bool>(v.table, v.index) : m.allowDiagonalMoves());
         }},
        {"rateCountOpenLoopMove", [](X2Mount& m, Via v) {
             const X2Mount& c = m;
             return text(v.raw() ? callSlot<int>(v.table, v.index) : c.rateCountOpenLoopMove());
         }},
        {"rateNameFromIndexOpenLoopMove", [](X2Mount& m, Via v) {
             // Shows up in the text if the operation leaves the buffer alone.
             char name[64] = "unset";
             const int index = 9;
             // Held as an int because the slot reads an int through the reference, while sizeof
             // yields a wider type on 64-bit systems.
             const int size = sizeof name;
             const int r = v.raw() ? callSlot<int, const int&, char*, const int&>(v.table, v.index,
                                                                                index, name, size)
                                   : m.rateNameFromIndexOpenLoopMove(index, name, size);
             return text(r) + " " + name;
         }},
        {"rateIndexOpenLoopMove", [](X2Mount& m, Via v) {
             return text(v.raw() ? callSlot<int>(v.table, v.index) : m.rateIndexOpenLoopMove());
         }},
        {"useOpenLoopMoveInterface", [](X2Mount& m, Via v) {
             int rate = -1;
             OpenLoopMoveInterface* openLoop = nullptr;
             const int r = v.raw() ? callSlot<int, int&, OpenLoopMoveInterface**>(
                                         v.table, v.index, rate, &openLoop)
                                   : m.useOpenLoopMoveInterface(rate, &openLoop);
             // Tells whether the interface handed out is this mount's own; a pointer still null
             // counts as " other".
             return text(r) + " " + text(rate) +
                    (openLoop == static_cast<OpenLoopMoveInterface*>(&m) ? " open loop" : " other");
         }},
        {"setTrackingRates", [](X2Mount& m, Via v) {
             const bool on = true, ignore = false;
             // Different in size and sign, so that swapped rates can be told apart in what the
             // driver does with them. The text itself holds only the result code.
             const double ra = 0.5, dec = -0.25;
             return text(v.raw() ? callSlot<int, const bool&, const bool&, const double&,
                                            const double&>(v.table, v.index, on, ignore, ra, dec)
                                 : m.setTrackingRates(on, ignore, ra, dec));
         }},
        {"trackingRates", [](X2Mount& m, Via v) {
             bool on = false;
             // Any rate still at -9 was not written by the operation.
             double ra = -9, dec = -9;
             const int r = v.raw() ? callSlot<int, bool&, double&, double&>(v.table, v.index, on,
                                                                          ra, dec)
                                   : m.trackingRates(on, ra, dec);
             return text(r) + " " + text(on) + " " + text(ra) + " " + text(dec);
         }},
        {"siderealTrackingOn", [](X2Mount& m, Via v) {
             return text(v.raw() ? callSlot<int>(v.table, v.index) : m.siderealTrackingOn());
         }},
        {"trackingOff", [](X2Mount& m, Via v) {
             return text(v.raw() ? callSlot<int>(v.table, v.index) : m.trackingOff());
         }},
        {"isParked", [](X2Mount& m, Via v) {
             return text(v.raw() ? callSlot<bool>(v.table, v.index) : m.isParked());
         }},
        {"startPark", [](X2Mount& m, Via v) {
             const double az = 180.0, alt = 10.0;
             return text(v.raw() ? callSlot<int, const double&, const double&>(v.table, v.index,
                                                                              az, alt)
                                 : m.startPark(az, alt));
         }},
        {"isCompletePark", [](X2Mount& m, Via v) {
             // Starts false, so "true" can only have been written by the operation, whereas
             // "false" may also mean that it wrote nothing.
             bool done = false;
             const X2Mount& c = m;
             const int r = v.raw() ? callSlot<int, bool&>(v.table, v.index, done)
                                   : c.isCompletePark(done);
             return text(r) + " " + text(done);
         }},
        {"endPark", [](X2Mount& m, Via v) {
             return text(v.raw() ? callSlot<int>(v.table, v.index) : m.endPark());
         }},
        {"startUnpark", [](X2Mount& m, Via v) {
             return text(v.raw() ? callSlot<int>(v.table, v.index) : m.startUnpark());
         }},
        {"isCompleteUnpark", [](X2Mount& m, Via v) {
             bool done = false;
             const X2Mount& c = m;
             const int r = v.raw() ? callSlot<int, bool&>(v.table, v.index, done)
                                   : c.isCompleteUnpark(done);
             return text(r) + " " + text(done);
         }},
        {"endUnpark", [](X2Mount& m, Via v) {
             return text(v.raw() ? callSlot<int>(v.table, v.index) : m.endUnpark());
         }},
        {"portName", [](X2Mount& m, Via v) {
             HostString s;
             v.raw() ? callSlot<void, BasicStringInterface&>(v.table, v.index, s) : m.portName(s);
             return "port " + s.text;
         }},
        {"setPortName", [](X2Mount& m, Via v) {
             const char* name = "/dev/ttyLayout";
             v.raw() ? callSlot<void, const char*>(v.table, v.index, name) : m.setPortName(name);
             HostString s;
             // The setter returns nothing, so its effect is read back. The read goes by name even
             // when the setter went through a slot, which leaves the slot under test as the only
             // difference between the two ways.
             m.portName(s);
             return "set port " + s.text;
         }},
        {"baudRate", [](X2Mount& m, Via v) {
             const X2Mount& c = m;
             return text(v.raw() ? callSlot<unsigned>(v.table, v.index) : c.baudRate());
         }},
        {"setBaudRate", [](X2Mount& m, Via v) {
             const unsigned rate = 57600;
             // The rate is passed by value, unlike the data bits, stop bits and flow control
             // below, whose slots take a const reference. The template argument has to follow each
             // signature, as nothing checks it.
             v.raw() ? callSlot<void, unsigned>(v.table, v.index, rate) : m.setBaudRate(rate);
             return "set baud " + text(m.baudRate());
         }},
        {"isBaudRateFixed", [](X2Mount& m, Via v) {
             const X2Mount& c = m;
             return "baud fixed " +
                    text(v.raw() ? callSlot<bool>(v.table, v.index) : c.isBaudRateFixed());
         }},
        {"parity", [](X2Mount& m, Via v) {
             const X2Mount& c = m;
             // The slot returns the enumeration itself; the cast picks text(int), so the answer
             // holds the number and not a name.
             return "parity " +
                    text(static_cast<int>(v.raw() ? callSlot<Parity>(v.table, v.index) : c.parity()));
         }},
        {"setParity", [](X2Mount& m, Via v) {
             const Parity p = SerXInterface::EvenParity;
             v.raw() ? callSlot<void, const Parity&>(v.table, v.index, p) : m.setParity(p);
             return "set parity " + text(static_cast<int>(m.parity()));
         }},
        {"isParityFixed", [](X2Mount& m, Via v) {
             const X2Mount& c = m;
             return "parity fixed " +
                    text(v.raw() ? callSlot<bool>(v.table, v.index) : c.isParityFixed());
         }},
        {"dataBits", [](X2Mount& m, Via v) {
             // The data bits, stop bits and flow control probes call through this interface, so
             // names are looked up there and not among the members of X2Mount.
             SerialPortParams2Interface& p = m;
             return "data bits " + text(v.raw() ? callSlot<int>(v.table, v.index) : p.dataBits());
         }},
        {"setDataBits", [](X2Mount& m, Via v) {
             SerialPortParams2Interface& p = m;
             const int bits = 7;
             v.raw() ? callSlot<void, const int&>(v.table, v.index, bits) : p.setDataBits(bits);
             // Reports what the mount holds afterwards: a setter that ignored the value would show
             // the old number here instead of 7.
             return "set data bits " + text(p.dataBits());
         }},
        {"isDataBitsFixed", [](X2Mount& m, Via v) {
             SerialPortParams2Interface& p = m;
             return "data fixed " +
                    text(v.raw() ? callSlot<bool>(v.table, v.index) : p.isDataBitsFixed());
         }},
        {"stopBits", [](X2Mount& m, Via v) {
             // In the map's order "stopBits" comes after "setStopBits", while the other port
             // settings are read before their setters. Run in that order on one mount, this probe
             // sees whatever the setter left behind.
             SerialPortParams2Interface& p = m;
             return "stop bits " + text(v.raw() ? callSlot<int>(v.table, v.index) : p.stopBits());
         }},
        {"setStopBits", [](X2Mount& m, Via v) {
             SerialPortParams2Interface& p = m;
             const int bits = 2;
             v.raw() ? callSlot<void, const int&>(v.table, v.index, bits) : p.setStopBits(bits);
             return "set stop bits " + text(p.stopBits());
         }},
        {"isStopBitsFixed", [](X2Mount& m, Via v) {
             SerialPortParams2Interface& p = m;
             return "stop fixed " +
                    text(v.raw() ? callSlot<bool>(v.table, v.index) : p.isStopBitsFixed());
         }},
        {"flowControl", [](X2Mount& m, Via v) {
             SerialPortParams2Interface& p = m;
             return "flow " + text(v.raw() ? callSlot<int>(v.table, v.index) : p.flowControl());
         }},
        {"setFlowControl", [](X2Mount& m, Via v) {
             SerialPortParams2Interface& p = m;
             const int flow = 1;
             v.raw() ? callSlot<void, const int&>(v.table, v.index, flow) : p.setFlowControl(flow);
             return "set flow " + text(p.flowControl());
         }},
        {"isFlowControlFixed", [](X2Mount& m, Via v) {
             SerialPortParams2Interface& p = m;
             return "flow fixed " +
                    text(v.raw() ? callSlot<bool>(v.table, v.index) : p.isFlowControlFixed());
         }},
        {"initModalSettingsDialog", [](X2Mount& m, Via v) {
             return "init " +
                    text(v.raw() ? callSlot<int>(v.table, v.index) : m.initModalSettingsDialog());
         }},
        {"execModalSettingsDialog", [](X2Mount& m, Via v) {
             return "exec " +
                    text(v.raw() ? callSlot<int>(v.table, v.index) : m.execModalSettingsDialog());
         }},
        {"uiEvent", [](X2Mount& m, Via v) {
             RecordingExchange form;
             // Set before the event so that the handler runs as if a homing were under way. The
             // probe does not put the flag back, so unless the handler clears it, later probes on
             // the same mount find it set.
             X2MountTestAccess::homingInProgress(m) = true;
             const char* event = "on_timer";
             // Naming the base pointer type converts &form to the interface before the call. A
             // deduced RecordingExchange pointer would reach the slot without that conversion.
             v.raw() ? callSlot<void, X2GUIExchangeInterface*, const char*>(v.table, v.index,
                                                                           &form, event)
                     : m.uiEvent(&form, event);
             // The event returns nothing, so the calls it made on the form, in order, are the
             // whole answer.
             return "event " + form.log.str();
         }},
    };
    return all;
}

// Standing replies for the commands the probes lead to, so that linked
// operations have something to answer.
inline void answerProbes(ScriptedController& wire)
{
    wire.on(":GVN#", "10.28u#");
    // Reads as 5.5 hours, the right ascension that the sync and slew probes use.
    wire.on(":GRH#", "05:30:00.0000#");
    // 16 + 42/60 + 58.018/3600 is 16.716116 to six places, the declination of the same probes with
    // its sign.
    wire.on(":GDH#", "-16*42:58.018#");
    wire.on(":Gm#", "W#");
    // In the LX200 command set 0 means that the slew was accepted; this reply is a bare digit
    // without the closing #.
    wire.on(":MS#", "0");
    wire.on(":CM#", "N/A#");
    // The key must match the command text exactly, down to the four decimals of the seconds here
    // and the three in the declination below.
    wire.on(":Sr05:30:00.0000#", "1");
    wire.on(":Sd-16*42:58.018#", "1");
    // East and west get different numbers and signs, so limits returned in the wrong order would
    // change the text.
    wire.on(":GXEe#", "-15#");
    wire.on(":GXEw#", "20#");
    wire.on(":hP#", "1");
    wire.on(":hR#", "1");
    wire.on(":Te#", "1");
    wire.on(":Td#", "1");
}

}  // namespace driver_probes
