// onstep-sim: a simulated mount controller on a pseudo-terminal, or with
// --listen on a TCP port. The first line on stdout is the path of the port to
// open, or tcp://HOST:PORT.

#include <signal.h>
#include <sys/signalfd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>

#include "sim/command_processor.h"
#include "sim/faults.h"
#include "sim/fd.h"
#include "sim/mount_model.h"
#include "sim/option_checks.h"
#include "sim/pty_server.h"
#include "sim/script.h"
#include "sim/sim_clock.h"
#include "sim/tcp_server.h"

// Options are parsed and the script is loaded before signals are blocked and a port is opened, so
// a bad command line ends without any port appearing. Exit status 0 follows help or version, 2 a
// usage error or unreadable script, and 1 a failed signal descriptor or port; otherwise the
// server's run decides.
int main(int argc, char** argv) {
    sim::MountConfig mount;
    sim::FaultConfig faults;
    sim::ServerOptions server;
    std::string scriptPath;
    std::string listenAddress;
    bool noParkPosition = false;
    // A negative value marks the option as not given, since 0 is a valid sidereal time.
    double lst = -1.0;
    // Zero means not given; the option itself accepts only 4 and 10.
    int generation = 0;

    CLI::App app{"Simulated OnStep mount controller on a pseudo-terminal or a TCP port"};
    app.name("onstep-sim");
    // Help shows each option's default beside it.
    app.option_defaults()->always_capture_default();
    // This text is built before parsing, so it names the built-in firmware version even when
    // --firmware is on the same command line.
    app.set_version_flag("--version", std::string("onstep-sim ") + ONSTEP_VERSION +
                                          "\nimitates OnStep firmware " + mount.firmware +
                                          " (answer to :GVN#, changed with --firmware)");
    // CLI11 copies the option defaults into each option as it is added, so the default-capturing
    // setting above has to come before this first add_option.
    auto* linkOption = app.add_option("--link", server.link, "Make a symbolic link PATH to the port");
    // The link names the slave side of a pseudo-terminal, which a TCP port does not have, so
    // giving both options is a usage error.
    app.add_option("--listen", listenAddress,
                   "Serve on TCP at HOST:PORT instead (port 0: any free port)")
        ->excludes(linkOption);
    app.add_option("--idle-drop", server.idleDropS,
                   "TCP: disconnect a client silent for S seconds (0: never)")
        ->check(sim::numberIn(0.0));
    app.add_flag("--once", server.once, "Stop when the client closes the port");
    app.add_option("--slew-rate", mount.slewRateDegPerS, "Goto rate in degrees per second")
        ->check(sim::numberIn(0.0, -1.0, false));
    // The pointer is kept so that --generation can exclude this option: both decide
    // mount.firmware, and --generation 4 would overwrite the text given here.
    auto* firmwareOption = app.add_option(
        "--firmware", mount.firmware,
        "Firmware version text answered to :GVN#; a major number below 10 answers as generation 4");
    // default_str changes only the help text. Without it the help would show the internal 0 as the
    // default.
    app.add_option("--generation", generation,
                   "Answer as firmware generation 10 (the current one, default: 10.28u) or 4 (the "
                   "older one: 4.24a): whole-degree meridian limits, the pause toggle, backlash in "
                   "motor steps, its compensation rules and status characters")
        ->check(CLI::IsMember({4, 10}))
        ->excludes(firmwareOption)
        ->default_str("10");
    app.add_option("--store", mount.storePath,
                   "The controller's memory: limits, backlash and pulse-guide rate are kept in FILE, "
                   "and a restart with the same FILE powers up with them");
    app.footer("At power-up the motors are in standby: a park is refused until a goto from home, "
               "a guide, a move, tracking, homing or an unpark wakes them. :GE# gives the reason "
               "of the last refusal.");
    app.add_option("--baud", server.baud, "Line speed: each byte takes 10/N s both ways")
        ->check(sim::numberIn(0.0));
    app.add_option("--latitude", mount.latitude, "Site latitude, degrees north (default 0)")
        ->check(sim::numberIn(-90.0, 90.0));
    app.add_option("--longitude", mount.longitudeWest, "Site longitude, degrees west positive (default 0)")
        ->check(sim::numberIn(-180.0, 180.0));
    app.add_option("--horizon", mount.horizonDeg,
                   "Horizon limit at power-up while the store holds none, degrees (default -10)")
        ->check(sim::numberIn(-30.0, 30.0));
    app.add_option("--overhead", mount.overheadDeg,
                   "Overhead limit at power-up while the store holds none, degrees (default 80)")
        ->check(sim::numberIn(60.0, 90.0));
    app.add_option("--axis1-min", mount.axis1MinDeg, "Axis-1 (hour angle) minimum, degrees");
    app.add_option("--axis1-max", mount.axis1MaxDeg, "Axis-1 (hour angle) maximum, degrees");
    app.add_option("--lst", lst, "Start the sky at this local sidereal time, hours; it runs on from there "
                   "whatever site, date and time are set")
        ->check(sim::numberIn(0.0, 24.0))
        ->default_str("none");
    app.add_flag("--parked", mount.startParked, "Start parked");
    // The flag is held in its own variable because the model's field has the opposite sense; it is
    // inverted after parsing.
    app.add_flag("--no-park-position", noParkPosition, "Start without a stored park position");
    app.add_flag("--clock-set", mount.clockSet,
                 "Start with the host's date and time, as with a clock chip or GPS (without: "
                 "01/01/00 00:00:00, gotos and unpark refused until a date and a time are sent)");
    app.add_flag("--park-fails", mount.parkFails, "A park that starts ends failed ('F')");
    // The same seed with the same fault options and the same series of replies repeats the same
    // faults, which makes a failing run reproducible.
    app.add_option("--seed", faults.seed, "Seed of the fault injection");
    // The injector counts a command before comparing, so with 3 the fourth command is the first
    // without an answer, and with 0 none is answered. The field's default of -1 means no limit,
    // shown in the help as "never".
    app.add_option("--silent-after", faults.silentAfter, "Stop answering after N commands")
        ->check(sim::numberIn(0.0))
        ->default_str("never");
    // One draw is made per reply, and a garbled reply that ended in '#' keeps that terminator.
    app.add_option("--garble", faults.garble, "Probability that a reply becomes random bytes")
        ->check(sim::numberIn(0.0, 1.0));
    app.add_option("--delay-ms", faults.delayMs, "Extra delay before each reply")
        ->check(sim::numberIn(0.0));
    // A drop is decided before garbling, so with both at 0.5 about half of the replies vanish and
    // a quarter arrive garbled.
    app.add_option("--drop", faults.drop, "Probability that a reply goes missing")
        ->check(sim::numberIn(0.0, 1.0));
    app.add_flag("--chatter", faults.chatter, "Send extra bytes after a reply's #");
    // The Nth command still gets its reply before the line closes; 0 closes it without waiting for
    // a command.
    app.add_option("--hangup-after", faults.hangupAfter, "Close the port after N commands")
        ->check(sim::numberIn(0.0))
        ->default_str("never");
    // The check only establishes that the file exists; its contents are read by script.load after
    // parsing.
    app.add_option("--script", scriptPath, "Replay the exchange in FILE")->check(CLI::ExistingFile);
    app.add_flag("--trace", server.trace, "Print every exchange on stderr");
    // In CLI11 the help and version requests are themselves kinds of ParseError, so their handlers
    // must come first, or --help would end as a usage error with status 2.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        return 0;
    } catch (const CLI::CallForVersion& e) {
        // The exception's message is the version text passed to set_version_flag.
        std::cout << e.what() << '\n';
        return 0;
    } catch (const CLI::ParseError& e) {
        // A usage error: exit status 2, as onstep-mount's.
        std::cerr << "onstep-sim: " << e.what() << "\nUsage: onstep-sim [OPTIONS]  (see --help)\n";
        return 2;
    }

    mount.parkPositionSaved = !noParkPosition;
    // The generation goes on only as firmware text. For 10, or without the option, mount.firmware
    // stays as it is, so a version given with --firmware survives.
    if (generation == 4) mount.firmware = "4.24a";
    if (lst >= 0.0) {
        mount.fixLst = true;
        mount.lstHours = lst;
    }

    // The script lives at this level because the server receives a pointer to it and uses it for
    // as long as it runs.
    sim::Script script;
    if (!scriptPath.empty()) {
        std::string error;
        if (!script.load(scriptPath, error)) {
            std::cerr << "onstep-sim: " << error << "\n";
            return 2;
        }
    }

    // Ctrl-C, SIGTERM and SIGHUP end the serving loop: they stay pending,
    // blocked, and make this descriptor readable. No handler runs, so none
    // can be lost between a check and the wait (as a sanitizer's deferred
    // delivery has lost them).
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    sim::Fd stop;
    // Blocking comes first because signalfd reports only signals left pending; an unblocked
    // SIGTERM would take its default action and kill the process. Nonblocking mode keeps a read
    // without a pending signal from stalling the loop.
    if (::sigprocmask(SIG_BLOCK, &stopSignals, nullptr) == 0)
        stop.reset(::signalfd(-1, &stopSignals, SFD_NONBLOCK | SFD_CLOEXEC));
    if (stop.get() < 0) {
        std::perror("onstep-sim: signalfd");
        return 1;
    }
    ::signal(SIGPIPE, SIG_IGN);

    // Each object is built on the one before. LineSession keeps references to the processor and
    // the injector, so they are declared ahead of the server and destroyed after it.
    sim::SystemClock clock;
    sim::MountModel model(mount, clock);
    sim::CommandProcessor processor(model);
    sim::FaultInjector injector(faults);
    int status = 0;
    // An empty Script object exists even without --script, so a null pointer is what tells the
    // server that there is nothing to replay.
    sim::Script* replay = scriptPath.empty() ? nullptr : &script;
    if (!listenAddress.empty()) {
        sim::TcpServer tcp(processor, injector, replay, server);
        std::string error;
        // The port must be open before its address is printed: with port 0 the system picks the
        // number only then.
        if (!tcp.open(listenAddress, error)) {
            std::cerr << "onstep-sim: " << error << "\n";
            return 1;
        }
        // std::endl flushes, which matters when stdout is a pipe: the line would otherwise sit in
        // the buffer while run blocks, and a program waiting for the address would hang.
        std::cout << tcp.url() << std::endl;
        status = tcp.run(stop.get());
    } else {
        sim::PtyServer pty(processor, injector, replay, server);
        std::string error;
        if (!pty.open(error)) {
            std::cerr << "onstep-sim: " << error << "\n";
            return 1;
        }
        // The path is likewise printed after open and flushed before serving starts, so whoever
        // reads it can connect at once.
        std::cout << pty.path() << std::endl;
        // The stop descriptor becomes readable on a blocked signal, which lets run return normally
        // and the objects above be destroyed in order.
        status = pty.run(stop.get());
    }
    return status;
}
