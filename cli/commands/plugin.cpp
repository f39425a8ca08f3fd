// plugin install, uninstall and status: our plug-in, its form and its list
// file in the planetarium program's own tree, where the program finds them.

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "cli/commands/commands.h"
#include "cli/exit_codes.h"
#include "cli/host_folder.h"
#include "cli/plugin_files.h"
#include "cli/staged_files.h"
#include "hostkit/hardware_list.h"
#include "hostkit/library_architecture.h"
#include "hostkit/sha256.h"

namespace cli {
namespace {

// Installs, removes and inspects a set of files in another program's folder tree, as three
// subcommands that share one PluginArgs. Each action finds the host with findHostFolder, has
// ourFiles turn it into a source and target for each file, checks those, and reports the same
// facts as text and as JSON. Install and uninstall finish their checks before they change a
// target, and install goes through StagedFiles, so commit comes only after every file has been
// staged. Status compares what is there with this program's copies and answers with a failing exit
// code when something is not ours.
struct PluginArgs {
    std::string hostDir;  // --host-dir; empty: from the install-path file
    std::string plugin;   // --plugin of the install; empty: the global one or our default
    bool json = false;    // --json after the command
};

// Cuts at the last slash: "/a/b.so" gives "/a". A bare name gives ".", so the result still names a
// folder that access() can test.
std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// `ok` follows the state of `in`, which a failed open leaves failed. An empty file sets the fail
// bit of `all` only, so it counts as read and gives an empty string.
std::string readFile(const std::string& path, bool& ok)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    ok = static_cast<bool>(in) || in.eof();
    return all.str();
}

// For messages only: a folder that cannot be examined gives an empty name, and a user id without
// an account is shown as its number.
std::string ownerName(const std::string& folder)
{
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0)
        return "";
    // getpwuid answers with storage that a later call may overwrite; the return copies the name
    // into a string at once.
    if (const passwd* user = ::getpwuid(info.st_uid))
        return user->pw_name;
    return "uid " + std::to_string(info.st_uid);
}

// A word of a command line as a shell reads it back: quoted when it holds
// anything but plain characters.
std::string shellWord(const std::string& word)
{
    // An empty word goes to the quoting below and becomes '', otherwise the argument would vanish
    // from the command line.
    if (!word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                "0123456789-_./+:,@") == std::string::npos)
        return word;
    std::string quoted = "'";
    // Nothing can be escaped inside single quotes, so a quote in the word closes them, adds an
    // escaped quote and opens them again: it's becomes 'it'\''s'.
    for (char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The command to run again with the folder owner's rights. It names the host
// with --host-dir: sudo may reset HOME, and the install-path file is under it.
std::string rerunCommand(const std::string& command, const HostFolder& host,
                         const std::string& library)
{
    std::string line = "onstep-mount " + command + " --host-dir " + shellWord(host.installDir);
    // Empty for uninstall, which has no --plugin of its own, and for an install that named no
    // library; the second run then makes the default choice again.
    if (!library.empty())
        line += " --plugin " + shellWord(library);
    return line;
}

// The one-line refusal for a folder we may not write in.
std::string notWritable(const std::string& folder, int error, const std::string& rerun)
{
    // The error number comes in as a value because ownerName calls stat and getpwuid, and either
    // may change errno while this text is put together.
    return "cannot write in " + folder + " (" + std::strerror(error) + "): run `" + rerun +
           "` with the rights of the folder's owner (" + ownerName(folder) +
           "), e.g. through sudo";
}

// Every folder the files go into must take a new file; the first that does not is named.
bool foldersWritable(const std::vector<const OurFile*>& files, const std::string& rerun,
                     std::string& problem)
{
    // A set, so a folder shared by several files is tested once. It is sorted, so the folder named
    // in the problem is the first by name, not by file order. With no files there is nothing to
    // test and the answer is true.
    std::set<std::string> folders;
    for (const OurFile* file : files)
        folders.insert(folderOf(file->target));
    for (const std::string& folder : folders) {
        // Adding or removing an entry needs both write and search permission on the folder; the
        // permissions of the file itself do not matter for that.
        if (::access(folder.c_str(), W_OK | X_OK) != 0) {
            problem = notWritable(folder, errno, rerun);
            return false;
        }
    }
    return true;
}

// foundBy holds either the literal "--host-dir" or the path of the file that named the folder,
// hence the comparison with the literal here and in hostJson.
std::string foundText(const HostFolder& host)
{
    return host.foundBy == "--host-dir" ? "given with --host-dir" : "named in " + host.foundBy;
}

// The keys are the same however the host was found: install_path_file is null, not left out, when
// the folder came from the command line.
Json hostJson(const HostFolder& host)
{
    return {{"install_dir", host.installDir},
            {"found_by", host.foundBy == "--host-dir" ? "--host-dir" : "install-path file"},
            {"install_path_file", host.foundBy == "--host-dir" ? Json(nullptr) : Json(host.foundBy)},
            {"plugin_folder", host.pluginFolderName},
            {"architecture", hostkit::architectureName(host.architecture)}};
}

// The library this run would install: `plugin install --plugin`, else the run's
// --plugin, else the one the program loads.
std::string chosenLibrary(const Context& ctx, const PluginArgs& args)
{
    // A copy, so the choice made for this command does not change the options that the rest of the
    // run reads from ctx.
    GlobalOptions chosen = ctx.opts;
    if (!args.plugin.empty())
        chosen.plugin = args.plugin;
    return pluginPath(chosen);
}

// The library named on the command line, if one was: a command run again names it too.
std::string namedLibrary(const Context& ctx, const PluginArgs& args)
{
    // Empty only when neither --plugin was given. The command to run again then stays short and
    // does not pin a default that nobody typed.
    return args.plugin.empty() && ctx.opts.plugin.empty() ? "" : chosenLibrary(ctx, args);
}

// Where the program's own plug-in lies: the form and list file are looked for there too.
std::string defaultFolder(const Context& ctx)
{
    // With the plug-in choice cleared, pluginPath falls back to its default, even when the run
    // names another library.
    GlobalOptions defaults = ctx.opts;
    defaults.plugin.clear();
    return folderOf(pluginPath(defaults));
}

// The architecture of `library`, Unknown when it cannot be read: the plug-in
// folder is chosen for it.
hostkit::Architecture architectureOf(const std::string& library)
{
    // The reason is dropped here because install asks libraryArchitecture again after the host is
    // found, and reports it then.
    std::string ignored;
    return hostkit::libraryArchitecture(library, ignored);
}

// The model our list file offers, for the closing line.
std::string listedModel(const std::string& listFile)
{
    std::vector<hostkit::HardwareListEntry> entries;
    std::string problem;
    // Only the first entry is used. A list that cannot be read, or has no entries, gives an empty
    // text, and install then leaves out the sentence about picking the mount.
    if (!hostkit::readHardwareList(listFile, entries, problem) || entries.empty())
        return "";
    return "Manufacturer " + entries.front().manufacturer + ", Model " + entries.front().model;
}

constexpr const char* RestartLine =
    "Restart the planetarium program: it reads its list of mounts when it starts.";

// What lay at a target before the install.
struct Previous {
    // None means that fileExists found nothing at the target; the other three tell how the file
    // there relates to the one being installed.
    enum Kind { None, Same, Ours, NotOurs };
    Kind kind = None;
    std::string why;  // for NotOurs
};

// Compares the file at the target with the bytes about to be staged, so it has to run before
// commit replaces that file.
Previous previousAt(const OurFile& file, const std::string& bytes,
                    hostkit::Architecture architecture)
{
    Previous previous;
    if (!fileExists(file.target))
        return previous;
    bool read = false;
    const std::string there = readFile(file.target, read);
    previous.why = notOurs(file, architecture);
    // Equal bytes win over the ownership test, so `why` can be filled in even with Same; it is
    // meaningful only with NotOurs. A file that cannot be read is never Same and is judged by
    // notOurs alone.
    previous.kind = read && there == bytes ? Previous::Same
                    : previous.why.empty() ? Previous::Ours
                                           : Previous::NotOurs;
    return previous;
}

// The words of the JSON field "previous". None leaves the switch and takes the final return, so
// every path gives a text.
const char* previousName(Previous::Kind kind)
{
    switch (kind) {
    case Previous::Same: return "the same";
    case Previous::Ours: return "our earlier copy";
    case Previous::NotOurs: return "not ours";
    case Previous::None: break;
    }
    return "none";
}

// plugin install: checks everything first, stages all three files, then puts them in place.
int pluginInstall(Context& ctx, const PluginArgs& args)
{
    const std::string operation = "plugin install";
    const std::string library = chosenLibrary(ctx, args);
    HostFolder host;
    std::string problem;
    // The library's architecture steers the choice of plug-in folder. An unreadable library passes
    // Unknown here and is refused by the checks below, which have the better message.
    if (!findHostFolder(args.hostDir, homeFolder(), architectureOf(library), host, problem))
        return ctx.output.problem(operation, problem);

    // The checks below keep pointers and references into this vector, so it must not change or go
    // away before the report is written.
    const std::vector<OurFile> files = ourFiles(host, library, defaultFolder(ctx));
    for (const OurFile& file : files) {
        if (!file.source.empty())
            continue;
        // An empty source means no copy was found to install. The library gets its own message
        // because it is looked for at one path, while the form and list file are looked for in two
        // folders.
        if (file.kind == OurFile::Library)
            return ctx.output.problem(operation, "no plug-in to copy: there is no " + library +
                                                     " (build it, or name one with --plugin LIB)");
        return ctx.output.problem(operation, std::string("no ") + file.what + " to copy: no " +
                                                 (file.kind == OurFile::Form ? FormFile : ListFile) +
                                                 " beside " + library + " or in " +
                                                 defaultFolder(ctx));
    }
    // Asked again for the reason: on Unknown, `problem` says why the library could not be judged.
    const hostkit::Architecture built = hostkit::libraryArchitecture(library, problem);
    if (built == hostkit::Architecture::Unknown)
        return ctx.output.problem(operation, "cannot install " + library + ": " + problem);
    // The folder that was chosen need not match the library, and a program cannot load a library
    // built for another architecture, so a mismatch stops the install here.
    if (built != host.architecture) {
        const char* needed = hostkit::architectureName(host.architecture);
        return ctx.output.problem(
            operation, library + " is built for " + hostkit::architectureName(built) + ", but " +
                           host.pluginFolderName + " holds " + needed +
                           " plug-ins: install the " + needed +
                           " build of libOnStepMount.so, named with --plugin LIB");
    }
    // An empty answer means that no entry point is missing; otherwise it is the reason to show.
    const std::string notAPlugin = entryPointsMissing(library);
    if (!notAPlugin.empty())
        return ctx.output.problem(operation, "cannot install " + library + ": " + notAPlugin +
                                                 "; nothing was installed");
    for (const OurFile& file : files) {
        std::error_code error;
        // True for something that exists but is not a plain file, such as a folder, which a staged
        // file must not try to replace. The error_code form makes a failed lookup answer false
        // instead of throwing.
        if (std::filesystem::exists(file.target, error) && !fileExists(file.target))
            return ctx.output.problem(
                operation, file.target + " is " +
                               (std::filesystem::is_directory(file.target, error)
                                    ? "a folder"
                                    : "not a plain file") +
                               ", not our " + file.what +
                               ": it is left as it is and nothing was installed");
    }
    // The kind serves as an index, so this relies on ourFiles returning its entries in the order
    // of the enum. Uninstall relies on it too.
    const OurFile& list = files[OurFile::List];
    std::string why;
    // Only a foreign list file stops the install. A foreign library or form is replaced, and the
    // report below says so with the reason.
    if (fileExists(list.target) && !listFileIsOurs(list.target, why))
        return ctx.output.problem(operation, list.target + " is not ours: " + why +
                                                 "; it is left as it is and nothing was installed");
    const std::string rerun = rerunCommand(operation, host, namedLibrary(ctx, args));
    std::vector<const OurFile*> all;
    for (const OurFile& file : files)
        all.push_back(&file);
    // Tested before anything is staged, so the usual case of missing rights ends with the command
    // to run again and no file written.
    if (!foldersWritable(all, rerun, problem))
        return ctx.output.problem(operation, problem);

    // Run as root, the files go to the install folder's owner, as the host's installers do.
    uid_t owner = static_cast<uid_t>(-1);
    // -1 is what chown reads as "leave this id alone". Both ids keep it for an ordinary user, and
    // for root when the install folder cannot be examined.
    gid_t group = static_cast<gid_t>(-1);
    struct stat installInfo {};
    if (::geteuid() == 0 && ::stat(host.installDir.c_str(), &installInfo) == 0) {
        owner = installInfo.st_uid;
        group = installInfo.st_gid;
    }
    // Targets are replaced only by the commit after the loop, so a return from inside the loop
    // installs none of the files.
    StagedFiles staged;
    std::vector<Previous> previous;
    for (const OurFile& file : files) {
        bool read = false;
        // Each source is read once: the same bytes are compared with the old file and staged, so
        // the report matches what was written.
        const std::string bytes = readFile(file.source, read);
        if (!read)
            return ctx.output.problem(operation, "cannot read " + file.source);
        // One entry per file in the order of `files`; the report pairs previous[i] with files[i].
        previous.push_back(previousAt(file, bytes, host.architecture));
        if (!staged.stage(file.target, bytes, file.mode, owner, group, problem)) {
            // A folder can pass the access test and still refuse the write. Errors about rights or
            // a read-only disk get the advice to run again; others, such as a full disk, keep the
            // text from stage.
            const int error = staged.error();
            if (error == EACCES || error == EPERM || error == EROFS)
                problem = notWritable(folderOf(file.target), error, rerun);
            return ctx.output.problem(operation, problem);
        }
    }
    if (!staged.commit(problem))
        return ctx.output.problem(operation, problem);

    Json j {{"command", "plugin"}, {"action", "install"}, {"ok", true}, {"host", hostJson(host)},
            {"files", Json::array()}};
    std::ostringstream text;
    text << "host: " << host.installDir << " (" << foundText(host) << ")\n";
    // A first install has three times None: changed is true, upgrade false. A new library beside
    // an unchanged form and list file gives Ours, Same, Same: both are true.
    bool upgrade = false;
    bool changed = false;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const OurFile& file = files[i];
        const Previous& was = previous[i];
        upgrade = upgrade || was.kind == Previous::Ours;
        changed = changed || was.kind != Previous::Same;
        text << "wrote " << file.target << "  (" << file.what << ", from " << file.source;
        if (was.kind == Previous::Same)
            text << "; the same as the file there";
        else if (was.kind == Previous::Ours)
            text << "; replaced our earlier copy";
        else if (was.kind == Previous::NotOurs)
            text << "; replaced a file that was not ours: " << was.why;
        text << ")\n";
        // "replaced" is false for an identical file although it was written again; "previous"
        // tells that case apart from a target that was empty.
        Json item {{"kind", file.what}, {"path", file.target}, {"source", file.source},
                   {"replaced", was.kind == Previous::Ours || was.kind == Previous::NotOurs},
                   {"previous", previousName(was.kind)}};
        if (was.kind == Previous::NotOurs)
            item["not_ours"] = was.why;
        j["files"].push_back(item);
    }
    j["upgrade"] = upgrade;
    j["restart_needed"] = changed;
    // With every file the same as before, the program has nothing new to read, so the restart
    // advice is left out.
    if (!changed) {
        text << "Nothing changed: the same files were there already.\n";
        return ctx.output.done(j, text.str());
    }
    if (upgrade)
        text << "An upgrade: our earlier files were replaced.\n";
    text << RestartLine;
    // Read from the list file now in place, so the closing line names what the program will offer
    // after its restart.
    const std::string model = listedModel(list.target);
    if (!model.empty())
        text << " Then pick the mount in its list: " << model << '.';
    text << '\n';
    return ctx.output.done(j, text.str());
}

// plugin uninstall: exactly our files, from every plug-in folder of the
// tree, and a list file only when it is ours.
int pluginUninstall(Context& ctx, const PluginArgs& args)
{
    const std::string operation = "plugin uninstall";
    HostFolder host;
    std::string problem;
    // No library is involved in a removal, so no architecture is asked for; the loop below visits
    // every plug-in folder anyway.
    if (!findHostFolder(args.hostDir, homeFolder(), hostkit::Architecture::Unknown, host,
                        problem))
        return ctx.output.problem(operation, problem);
    std::vector<OurFile> files;
    // ourFiles takes the plug-in folder from the host it is given, so each folder gets a copy of
    // the host that points at it. The list file is left out here and added once afterwards: two
    // folders give 2 x 2 + 1 = 5 candidates.
    for (const std::string& folder : host.everyMountPlugins) {
        HostFolder each = host;
        each.mountPlugins = folder;
        for (const OurFile& file : ourFiles(each, "", ""))
            if (file.kind != OurFile::List)
                files.push_back(file);
    }
    files.push_back(ourFiles(host, "", "")[OurFile::List]);
    // These point into `files`, which must not grow from here on.
    std::vector<const OurFile*> removing;
    std::vector<std::string> kept;
    for (const OurFile& file : files) {
        if (!fileExists(file.target))
            continue;
        std::string why;
        // Only the list file has to prove that it is ours; the library and form are chosen by
        // their path. A foreign list file is kept and reported with the reason, and does not make
        // the command fail.
        if (file.kind == OurFile::List && !listFileIsOurs(file.target, why)) {
            kept.push_back(file.target + " (not ours: " + why + ")");
            continue;
        }
        removing.push_back(&file);
    }
    // Only folders that will lose a file are tested, so an uninstall with nothing to remove needs
    // no special rights.
    if (!foldersWritable(removing, rerunCommand(operation, host, ""), problem))
        return ctx.output.problem(operation, problem);
    Json j {{"command", "plugin"}, {"action", "uninstall"}, {"ok", true},
            {"host", hostJson(host)}, {"removed", Json::array()}, {"left", Json::array()}};
    std::ostringstream text;
    text << "host: " << host.installDir << " (" << foundText(host) << ")\n";
    for (const OurFile* file : removing) {
        // A file that has gone since the check counts as removed. Any other error ends the
        // command; files already removed stay removed, and a second run skips them and goes on
        // with the rest.
        if (::unlink(file->target.c_str()) != 0 && errno != ENOENT)
            return ctx.output.problem(operation, "cannot remove " + file->target + ": " +
                                                     std::strerror(errno));
        text << "removed " << file->target << '\n';
        j["removed"].push_back(file->target);
    }
    for (const std::string& left : kept) {
        text << "left " << left << '\n';
        j["left"].push_back(left);
    }
    if (removing.empty())
        text << "none of our files is installed there\n";
    else
        text << RestartLine << '\n';
    // Kept files do not count: only a removal changes what the program will find.
    j["restart_needed"] = !removing.empty();
    return ctx.output.done(j, text.str());
}

// The driver version of an installed library this computer can load; empty
// with the reason otherwise.
std::string installedDriverVersion(const Context& ctx, const std::string& library,
                                   std::string& why)
{
    const hostkit::Architecture built = hostkit::libraryArchitecture(library, why);
    if (built == hostkit::Architecture::Unknown)
        return "";
    // Tested before a Session is made, because a process cannot load a library of another
    // architecture; the reason given is then clearer than a loader's error.
    if (built != hostkit::programArchitecture()) {
        why = std::string("built for ") + hostkit::architectureName(built) +
              ", not loadable here";
        return "";
    }
    // The copy points at the installed file, so the version comes from that library and not from
    // the one this run would load.
    GlobalOptions options = ctx.opts;
    options.plugin = library;
    Session session(options, ctx.err);
    if (!session.load(why))
        return "";
    std::ostringstream version;
    version << session.driver().driverInfoVersion();
    return version.str();
}

// plugin status: where the host is, which of our files it has and whether
// they are ours. A file there that is not ours is a problem: exit 1.
int pluginStatus(Context& ctx, const PluginArgs& args)
{
    const std::string operation = "plugin status";
    // --json is accepted before or after the command, so status makes its own Output; ctx.output
    // does not know of the later flag.
    const bool json = ctx.opts.json || args.json;
    Output output(json, ctx.out, ctx.err);
    const std::string library = chosenLibrary(ctx, args);
    HostFolder host;
    std::string problem;
    if (!findHostFolder(args.hostDir, homeFolder(), architectureOf(library), host, problem))
        return output.problem(operation, problem);
    const std::vector<OurFile> files = ourFiles(host, library, defaultFolder(ctx));
    Json j {{"command", "plugin"}, {"action", "status"}, {"ok", true}, {"host", hostJson(host)},
            {"files", Json::array()}, {"missing", Json::array()}, {"problems", Json::array()}};
    std::ostringstream text;
    text << "host:           " << host.installDir << " (" << foundText(host) << ")\n"
         << "plug-in folder: " << host.pluginFolderName << " ("
         << hostkit::architectureName(host.architecture) << " plug-ins)\n";
    std::vector<std::string> missing;
    std::vector<std::string> problems;
    for (const OurFile& file : files) {
        Json item {{"kind", file.what}, {"path", file.target}};
        std::error_code error;
        // Uses exists, not fileExists, so a folder at the target is reported as present and judged
        // by notOurs instead of being called missing.
        const bool present = std::filesystem::exists(file.target, error);
        item["present"] = present;
        text << file.what << ": " << file.target << '\n';
        // A missing file is listed but is no problem: status still succeeds when that is all it
        // finds.
        if (!present) {
            missing.push_back(file.what);
            j["missing"].push_back(file.what);
            text << "    missing\n";
            j["files"].push_back(item);
            continue;
        }
        const std::string why = notOurs(file, host.architecture);
        item["ours"] = why.empty();
        if (!why.empty()) {
            item["not_ours"] = why;
            problems.push_back(std::string("the ") + file.what + " " + file.target +
                               " is not ours: " + why);
            text << "    not ours: " << why << '\n';
        }
        // Something that is not a plain file has no contents to hash, so its entry ends here.
        if (!fileExists(file.target)) {
            j["files"].push_back(item);
            continue;
        }
        const std::string installed = hostkit::fileSha256Hex(file.target);
        const std::string ours = file.source.empty() ? "" : hostkit::fileSha256Hex(file.source);
        item["sha256"] = installed;
        // null means there is no copy to compare with, while a false same_as_ours means that the
        // two differ.
        item["ours_sha256"] = ours.empty() ? Json(nullptr) : Json(ours);
        item["same_as_ours"] = ours.empty() ? Json(nullptr) : Json(ours == installed);
        text << "    sha256 " << installed << ", "
             << (ours.empty() ? "this program has no copy to compare"
                 : ours == installed ? "the same as this program's"
                                     : "differs from this program's " + file.source)
             << '\n';
        if (file.kind == OurFile::Library) {
            std::string unknown;
            // Loads the library at the target. When that fails the version is null in the JSON,
            // and the text gives the reason.
            const std::string version = installedDriverVersion(ctx, file.target, unknown);
            item["driver_version"] = version.empty() ? Json(nullptr) : Json(version);
            text << "    driver version "
                 << (version.empty() ? "unknown (" + unknown + ")" : version) << '\n';
        }
        j["files"].push_back(item);
    }
    if (missing.empty() && problems.empty())
        text << "nothing missing\n";
    if (!missing.empty()) {
        text << "missing:";
        for (const std::string& what : missing)
            text << ' ' << what;
        text << " (onstep-mount plugin install puts them there)\n";
    }
    if (problems.empty())
        return output.done(j, text.str());
    // Each problem on stdout with the rest, and the count on stderr.
    for (const std::string& line : problems) {
        text << "problem: " << line << '\n';
        j["problems"].push_back(line);
    }
    // Counts files that are not ours, not missing ones: "1 problem" for one, "2 problems" for two.
    const std::string line = std::to_string(problems.size()) +
                             (problems.size() == 1 ? " problem" : " problems") +
                             " with the installed files (listed above)";
    // Replaces the "ok" set at the start and sends the report and the failure as one object;
    // "exit" repeats the code returned below.
    if (json) {
        j["ok"] = false;
        j["exit"] = ExitFailed;
        j["error"] = line;
        j["message"] = operation + ": " + line;
        ctx.out << j.dump() << std::endl;
    } else
        ctx.out << text.str();
    ctx.err << "onstep-mount: " << operation << ": " << line << '\n';
    return ExitFailed;
}

// CLI11 keeps a reference to args.hostDir and fills it while parsing, so `args` must outlive the
// parse. All three subcommands share the field, which works because only one of them can be given.
void addHostDir(CLI::App& command, PluginArgs& args)
{
    command
        .add_option("--host-dir", args.hostDir,
                    "the planetarium program's install folder (default: the one its "
                    "TheSkyXInstallPath.txt under ~/Library/Application Support names)")
        ->type_name("DIR");
}

Run definePlugin(CLI::App& command)
{
    command.require_subcommand(1);
    // Shared with the returned function, whose copy of the pointer keeps the parsed texts alive
    // until the command runs.
    auto args = std::make_shared<PluginArgs>();
    CLI::App* install = command.add_subcommand(
        "install",
        "copy the plug-in, its form and its list file into the planetarium program's folders");
    addHostDir(*install, *args);
    install
        ->add_option("--plugin", args->plugin,
                     "the library to install (default: the plug-in this program loads)")
        ->type_name("LIB");
    CLI::App* uninstall =
        command.add_subcommand("uninstall", "remove exactly the files that install writes");
    addHostDir(*uninstall, *args);
    CLI::App* status = command.add_subcommand(
        "status", "where the program is, which of our files it has, and whether they are ours");
    addHostDir(*status, *args);
    status->add_flag("--json", args->json, "print one JSON object");
    // The subcommand pointers belong to `command`, so this function may run only while that object
    // exists. Exactly one subcommand is required, so when it is neither install nor uninstall it
    // is status.
    return [install, uninstall, args](Context& ctx) {
        if (install->parsed())
            return pluginInstall(ctx, *args);
        if (uninstall->parsed())
            return pluginUninstall(ctx, *args);
        return pluginStatus(ctx, *args);
    };
}

}  // namespace

const Command PluginCommand {"plugin",
                             "install the plug-in into the planetarium program, remove it, or "
                             "show what is installed",
                             true, definePlugin};

}  // namespace cli
