#pragma once
// The shell's prompt on a terminal: line editing and history through libedit
// (BSD-licensed, in Debian as libedit-dev, kept up by the NetBSD project),
// with Ctrl-C clearing the line being typed and Ctrl-D on an empty line
// ending the input.

#include <csignal>
#include <string>

struct editline;
struct history;

namespace cli {

class LineEditor {
public:
    enum class Read { Line, Cancelled, End };

    // Edits on the terminal of stdin and stdout; the history is kept in
    // `historyFile` (empty: for this session only).
    explicit LineEditor(std::string historyFile);
    ~LineEditor();
    LineEditor(const LineEditor&) = delete;
    LineEditor& operator=(const LineEditor&) = delete;

    // One line without its line break; Cancelled after Ctrl-C, End after
    // Ctrl-D on an empty line (or the end of the input).
    Read read(const std::string& prompt, std::string& line);
    // Adds a line to the history (and to its file).
    void remember(const std::string& line);

    // $XDG_STATE_HOME/onstep-mount/history, else ~/.local/state/onstep-mount/history.
    static std::string defaultHistoryFile();

private:
    static int readCharacter(struct editline* el, wchar_t* character);
    static char* promptOf(struct editline* el);

    struct editline* el = nullptr;
    struct history* hist = nullptr;
    std::string file;
    std::string promptText;
    bool cancelled = false;
    std::mbstate_t multibyte {};
};

}  // namespace cli
