// The CIF text screen of a full CBF file (see cbf_screen.h).
//
// CBFlib 0.9.7 skips binary data in these places only (as trying the
// library shows):
// - A binary section opens only inside a text field (a line starting with
//   ";" opens one, the next such line closes it), at a line that is the
//   MIME boundary "--CIF-BINARY-FORMAT-SECTION--" and nothing else, in any
//   case.  The same text anywhere else (a comment, a value, a line with more
//   on it) is CIF text, which CBFlib reads.  Lines end at LF, CR LF or CR.
// - The MIME header runs to the first empty line; the data follow, opened by
//   the marker 0C 1A 04 D5 (CBFlib refuses a section without it).
// - CBFlib skips X-Binary-Size bytes after the marker, then looks for the
//   closing boundary "--CIF-BINARY-FORMAT-SECTION----" (in any case and
//   anywhere in a line); without a size it looks from the marker on.  When
//   a line starting with ";" comes before that boundary, it may end the
//   text field there and read what follows as CIF.
// - After the closing boundary the text field goes on as text up to its
//   closing ";" line; a second boundary line in the same field opens no
//   section.
// Wherever the screen cannot tell what CBFlib does, it reads the bytes as
// text: the MIME header is screened, a size counts only in its plain form
// ("X-Binary-Size: 123", the smallest of several), and when a ";" line
// comes between the end of the data and the closing boundary, or no
// closing boundary follows, everything from the end of the data on is
// screened and no later section is skipped.
#include "frame/cbf_screen.h"

#include <strings.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "frame/input_file.h"

namespace KT {

namespace {

const std::string binaryBoundary = "--CIF-BINARY-FORMAT-SECTION--";
const std::string closingBoundary = "--CIF-BINARY-FORMAT-SECTION----";
const unsigned char binaryMarker[4] = {0x0c, 0x1a, 0x04, 0xd5};
const std::string plainSizeField = "X-Binary-Size:";

// The bytes of a file from a position on, read in pieces.
class ByteReader {
public:
    explicit ByteReader(InputFile& in) : in(in), buffer(piece) {}

    bool get(char& c) {
        if (at == have && !refill()) return false;
        c = buffer[at++];
        return true;
    }
    bool peek(char& c) {
        if (at == have && !refill()) return false;
        c = buffer[at];
        return true;
    }
    std::uint64_t position() const { return start + at; }
    void seek(std::uint64_t to) {
        start = to;
        at = have = 0;
    }

private:
    static constexpr std::size_t piece = 64u << 10;

    bool refill() {
        start += have;
        at = have = 0;
        if (!in.seek(start)) return false;
        have = in.read(buffer.data(), buffer.size());
        return have > 0;
    }

    InputFile& in;
    std::vector<char> buffer;
    std::uint64_t start = 0;  // the file position of buffer[0]
    std::size_t at = 0, have = 0;
};

bool isCifWhitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// CBFlib 0.9.7's lexer reads past the end of a text value that holds NUL
// bytes (AddressSanitizer shows it in cbf_lex), and formats an unset string
// when it reports one, so a file whose CIF text holds a NUL is refused.
//
// CBFlib 0.9.7 formats the names of a file into a fixed 512-byte message
// buffer while it validates what it read (sprintf, so a longer text aborts
// the process with "buffer overflow detected"): a category name twice in
// "item category name %s inconsistent with category %s" (233 characters
// and more overflow), a data block or save frame name in "data block %s
// ends with no content" (480 and more).  CIF itself keeps names to 75
// characters; a longer name than this is refused.
const std::size_t longestCifName = 200;

// Every word of the text is looked at, quoted values and text fields
// included: split only at blanks and line ends, a word is never shorter
// than the name CBFlib reads from the same place.  The text comes a byte at
// a time; a skipped binary section parts words like a line end.
class TextScreen {
public:
    void feed(char c) {
        if (c == '\0') refused = true;
        if (isCifWhitespace(c)) {
            endWord();
            return;
        }
        if (length < sizeof head) head[length] = c;
        ++length;
        if (length == 1) name = c == '_';
        if (name && !dotSeen) {
            if (c == '.')
                dotSeen = true;
            else
                ++category;  // the data name up to its first ".", "_" included
        }
        if (length == sizeof head && !name)
            block = strncasecmp(head, "data_", 5) == 0 || strncasecmp(head, "save_", 5) == 0;
        if ((name && category > longestCifName) || (block && length - sizeof head > longestCifName)) refused = true;
    }
    void endWord() {
        length = category = 0;
        name = block = dotSeen = false;
    }

    bool refused = false;

private:
    char head[5] = {};  // "data_" or "save_" opens a block name
    std::size_t length = 0, category = 0;
    bool name = false, block = false, dotSeen = false;
};

// A line as the screen looks at it: its first bytes and its length, both
// without the line end.
struct Line {
    static constexpr std::size_t headLength = 64;
    std::string head;
    std::uint64_t length = 0;

    bool startsWith(char c) const { return !head.empty() && head[0] == c; }
    bool empty() const { return length == 0; }
};

bool sameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0 &&
           a.find('\0') == std::string::npos;
}

bool isBinaryBoundary(const Line& line) {
    return line.length == binaryBoundary.size() && sameIgnoringCase(line.head, binaryBoundary);
}

// "X-Binary-Size:", blanks, up to 18 digits, blanks: nothing else counts.
std::optional<std::uint64_t> plainBinarySize(const Line& line) {
    const std::string& h = line.head;
    if (line.length > h.size() || h.compare(0, plainSizeField.size(), plainSizeField) != 0) return std::nullopt;
    std::size_t i = plainSizeField.size();
    while (i < h.size() && (h[i] == ' ' || h[i] == '\t')) ++i;
    const std::size_t digits = i;
    std::uint64_t size = 0;
    while (i < h.size() && h[i] >= '0' && h[i] <= '9' && i - digits < 18)
        size = size * 10 + static_cast<unsigned>(h[i++] - '0');
    if (i == digits) return std::nullopt;
    while (i < h.size() && (h[i] == ' ' || h[i] == '\t')) ++i;
    if (i != h.size()) return std::nullopt;
    return size;
}

class CbfTextScreen {
public:
    explicit CbfTextScreen(InputFile& in) : in(in), reader(in) {}

    bool refused() {
        enum class Where { outside, field, fieldAfterSection };
        Where where = Where::outside;
        bool skipping = true;   // binary sections may still be skipped
        bool lineStart = true;  // the next line read starts a line of the file
        Line line;
        while (!screen.refused && readLine(line)) {
            const bool whole = lineStart;
            lineStart = true;
            if (!skipping || !whole) continue;
            if (line.startsWith(';')) {
                where = where == Where::outside ? Where::field : Where::outside;
                continue;
            }
            if (where != Where::field || !isBinaryBoundary(line)) continue;

            // The MIME header, screened as text.
            std::optional<std::uint64_t> size;
            bool headerEnded = false;
            while (!screen.refused && readLine(line)) {
                if (line.empty()) {
                    headerEnded = true;
                    break;
                }
                if (line.startsWith(';')) break;
                const std::optional<std::uint64_t> given = plainBinarySize(line);
                if (given && (!size || *given < *size)) size = given;
            }
            const std::uint64_t dataStart = reader.position();
            if (!headerEnded || !markerAt(dataStart)) {
                // Not a section CBFlib reads: all that follows is text.
                skipping = false;
                continue;
            }
            const std::uint64_t data = dataStart + sizeof binaryMarker;
            std::uint64_t from = data;
            if (size && data <= in.size() && *size <= in.size() - data) from = data + *size;
            screen.endWord();
            std::uint64_t after = 0;
            if (closingBoundaryAfter(from, &after)) {
                reader.seek(after);
                lineStart = false;  // the rest of the boundary's line
                where = Where::fieldAfterSection;
            } else {
                reader.seek(from);
                skipping = false;
            }
        }
        return screen.refused;
    }

private:
    InputFile& in;
    ByteReader reader;
    TextScreen screen;

    // Reads the next line, every byte of it through the screen; false at
    // the end of the file.
    bool readLine(Line& line) {
        line.head.clear();
        line.length = 0;
        char c;
        if (!reader.get(c)) return false;
        while (true) {
            screen.feed(c);
            if (c == '\n') return true;
            if (c == '\r') {
                char next;
                if (reader.peek(next) && next == '\n') {
                    reader.get(next);
                    screen.feed(next);
                }
                return true;
            }
            if (line.head.size() < Line::headLength) line.head += c;
            ++line.length;
            if (!reader.get(c)) return true;
        }
    }

    bool markerAt(std::uint64_t at) {
        unsigned char bytes[sizeof binaryMarker];
        return in.readAt(at, bytes, sizeof bytes) && std::memcmp(bytes, binaryMarker, sizeof bytes) == 0;
    }

    // Looks from `from` on for the closing boundary, in any case; *after is
    // then the position after it.  False when the file ends first, or when a
    // line starting with ";" comes first (a ";" right at `from` counts).
    bool closingBoundaryAfter(std::uint64_t from, std::uint64_t* after) {
        std::string pattern = closingBoundary;
        for (char& c : pattern) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // The longest proper prefix of the pattern that is also a suffix, for
        // each length matched (Knuth-Morris-Pratt).
        std::vector<std::size_t> fallback(pattern.size() + 1, 0);
        for (std::size_t i = 1, k = 0; i < pattern.size(); ++i) {
            while (k > 0 && pattern[i] != pattern[k]) k = fallback[k];
            if (pattern[i] == pattern[k]) ++k;
            fallback[i + 1] = k;
        }
        ByteReader bytes(in);
        bytes.seek(from);
        char previous = '\n';
        std::size_t matched = 0;
        char c;
        while (bytes.get(c)) {
            if (c == ';' && (previous == '\n' || previous == '\r')) return false;
            previous = c;
            const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            while (matched > 0 && lower != pattern[matched]) matched = fallback[matched];
            if (lower == pattern[matched]) ++matched;
            if (matched == pattern.size()) {
                *after = bytes.position();
                return true;
            }
        }
        return false;
    }
};

}  // namespace

bool cbfTextRefused(const std::string& path) {
    InputFile in(path);
    if (!in.isOpen()) return false;
    return CbfTextScreen(in).refused();
}

}  // namespace KT
