/*
 * Walks the line once, gathering characters into a word until a blank or tab outside quotes ends
 * it.
 */
#include "cli/words.h"

namespace cli {

std::vector<std::string> words(const std::string& line)
{
    std::vector<std::string> out;
    std::string current;
    bool inWord = false;
    char quote = 0;
    for (char c : line) {
        if (quote) {
            if (c == quote)
                quote = 0;
            else
                current += c;
        } else if (c == '"' || c == '\'') {
            quote = c;
            // Set by the quote itself, so that "" gives an empty word. Quotes may also open inside
            // a word: a" b"c gives one word, a bc.
            inWord = true;
        } else if (c == ' ' || c == '\t') {
            if (inWord)
                out.push_back(current);
            current.clear();
            inWord = false;
        } else {
            current += c;
            inWord = true;
        }
    }
    // Adds a last word that no blank ended, including one whose quote was never closed.
    if (inWord)
        out.push_back(current);
    return out;
}

}  // namespace cli
