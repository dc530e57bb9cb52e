// The screen in front of CBFlib: which bytes of a full CBF count as binary
// data (skipped) and which as CIF text (screened for NUL bytes and names
// too long for CBFlib's message buffers).  An input the screen lets through
// wrongly takes the test program down inside CBFlib.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/Kestrane"
#include "test_support.h"
#include "tests/fixtures/cbf_writer.h"

using KT::Kestrane;
using kt_test::TempDir;
using kt_test::thrownMessage;

namespace {

// The closing line starts with this same text and adds two dashes, so a search for `boundary` also
// finds the closing line. A search for `boundary` plus a line feed matches the opening line and
// not the closing one.
const std::string boundary = "--CIF-BINARY-FORMAT-SECTION--";
const std::string closing = "--CIF-BINARY-FORMAT-SECTION----";
const std::string marker = "\x0c\x1a\x04\xd5";
const std::string head = "###CBF: VERSION 1.5\n";
// Holds the boundary's text at the end of a line rather than at its start, so no binary section
// begins here.
const std::string lookAlikeHead = "###CBF: VERSION 1.5 " + boundary + "\n";
// CBFlib aborts the process on this category name, and reads past a text
// field like this one.
const std::string longName = "_" + std::string(1000, 'a') + ".b 1\n";
// The NUL bytes come from the count constructor, because a string built from a plain literal would
// end at the first NUL.
const std::string nulField = ";\x04\xd5" + std::string(26, '\0') + "\n;";

// A text field holding a binary section of `data` that gives `size` as its
// X-Binary-Size, and `tail` after the data.
std::string section(const std::string& data, std::size_t size, const std::string& tail = "\n" + closing + "\n;\n") {
    // `size` is written as given and not compared with `data`, so a case can state a size that is
    // too small or too large. The blank line ends the MIME header.
    return "_array_data.data\n;\n" + boundary +
           "\nContent-Type: application/octet-stream\nX-Binary-Size: " + std::to_string(size) + "\n\n" + marker + data +
           tail;
}

// Returns the whole file, NUL bytes included, since the string is built from a byte range.
std::string fixtureText() {
    TempDir dir;
    const std::string path = dir.path("fixture.cbf");
    kt_fixtures::writeFullCbf(path, kt_fixtures::fullCbfFrame(40, 30));
    const std::vector<unsigned char> bytes = kt_test::readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// The search resumes behind the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty, or the loop would not end.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

TEST(CbfScreen, TextCbflibReadsIsScreenedWhereverTheBoundaryTextStands) {
    const std::string cbf = fixtureText();
    const std::size_t closingAt = cbf.find(closing);
    ASSERT_NE(closingAt, std::string::npos);
    const std::string beforeClosing = cbf.substr(0, closingAt), fromClosing = cbf.substr(closingAt);

    // The sizes decide what each case shows. The data "ab", a ';' line and the long name take 1011
    // bytes, so a size of 1100 would cover the name if the section counted as one; the blank after
    // the boundary or the missing marker must prevent that. A size of 2 ends right after "ab",
    // leaving the name in the text. With "ab" alone, a size of 20 ends 17 characters into the
    // closing boundary.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"the boundary's text on the first line, then a long name", lookAlikeHead + "data_x\n" + longName},
        {"the boundary's text on the first line, then a NUL text field", lookAlikeHead + "data_x\n_a.b\n" + nulField},
        {"the boundary's text in a line of a text field",
         head + "data_x\n_a.b\n;\nsee " + boundary + "\n\n" + marker + "\n;\n" + longName},
        {"a boundary line with a blank after it",
         head + "data_x\n" + replaceAll(section("ab\n;\n" + longName, 1100), boundary + "\n", boundary + " \n")},
        {"a boundary line outside a text field", head + "data_x\n_a.b 1\n" + boundary + "\nX-Binary-Size: 30\n\n" +
                                                     marker + "ab\n;\n" + longName + closing + "\n"},
        {"a MIME header without the marker",
         head + "data_x\n" + replaceAll(section("ab\n;\n" + longName, 1100), marker, "")},
        {"a long name after a real section", cbf + longName},
        {"a NUL after the closing boundary's line", beforeClosing + closing + std::string("\n\0\n;\n", 5)},
        {"a size that ends before a ';' line and a long name", head + "data_x\n" + section("ab\n;\n" + longName, 2)},
        {"a size that ends past the closing boundary", head + "data_x\n" + section("ab", 20) + longName},
        {"a size beyond the file and no closing boundary",
         head + "data_x\n" + section("ab\n;\n" + longName, 1u << 30, "")},
        {"no size and a closing boundary after a ';' line",
         head + "data_x\n" + replaceAll(section("ab\n;\n" + longName, 0), "X-Binary-Size: 0\n", "")},
        {"a second boundary line in the same text field",
         beforeClosing + closing + "\n" + boundary + "\n\n" + marker + "ab\n;\n" + longName + closing + "\n;\n"},
    };
    TempDir dir;
    const std::string path = dir.path("screened.cbf");
    const std::string refused = "error reading CBF file: " + path;
    for (const auto& c : cases) {
        kt_test::writeFile(path, c.bytes);
        // Both ways in must refuse the file: the constructor, which loads pixels too, and the
        // header-only load on a fresh object.
        EXPECT_EQ(thrownMessage([&] { Kestrane k(path.c_str()); }), refused) << c.what;
        Kestrane k;
        EXPECT_EQ(thrownMessage([&] { k.loadHeader(path.c_str()); }), refused) << c.what;
    }
}

TEST(CbfScreen, BinaryDataCbflibSkipsIsNotScreened) {
    const std::string cbf = fixtureText();
    const std::size_t data = cbf.find(marker);
    const std::size_t closingAt = cbf.find(closing);
    // The line feeds on both sides pick the boundary's own line, and the offset is that of the
    // line feed before it, where text can be inserted as a line of the field.
    const std::size_t opening = cbf.find("\n" + boundary + "\n");
    ASSERT_NE(data, std::string::npos);
    ASSERT_NE(closingAt, std::string::npos);
    ASSERT_NE(opening, std::string::npos);
    // Data bytes that would be refused as text: a ';' line, a long name and
    // NUL bytes, within the size the MIME header gives.
    std::string hostileData = cbf;
    const std::string text = "\n;\n" + longName.substr(0, 300) + std::string(3, '\0');
    // Overwrites 306 bytes with as many, so the file's length and the stated size still hold. The
    // 4 steps over the marker and the 2 keeps the first data bytes; the section needs at least 308
    // bytes of data.
    hostileData.replace(data + 4 + 2, text.size(), text);
    std::string moreText = cbf;
    // The later position is filled first, as inserting at `opening` would shift `closingAt`.
    moreText.insert(closingAt + closing.size(), "\nafter the data " + boundary);
    moreText.insert(opening, "\nbefore the boundary");

    const struct {
        const char* what;
        std::string bytes;
        // False where the data bytes were overwritten: such a file must pass the screen, but its
        // pixels need not decode, so just the header load is checked.
        bool pixelsIntact;
    } cases[] = {
        {"the file as CBFlib writes it", cbf, true},
        {"boundaries in lower case", replaceAll(cbf, boundary, "--cif-binary-format-section--"), true},
        {"text in the field before and after the section", moreText, true},
        {"the boundary's text in a comment and a value", cbf + "# " + boundary + "\n_more.value '" + boundary + "'\n",
         true},
        {"hostile bytes inside the data", hostileData, false},
    };
    TempDir dir;
    const std::string path = dir.path("binary.cbf");
    for (const auto& c : cases) {
        kt_test::writeFile(path, c.bytes);
        Kestrane k;
        EXPECT_EQ(thrownMessage([&] { k.loadHeader(path.c_str()); }), "no exception") << c.what;
        if (c.pixelsIntact) {
            EXPECT_EQ(thrownMessage([&] { Kestrane loaded(path.c_str()); }), "no exception") << c.what;
        }
    }
}
