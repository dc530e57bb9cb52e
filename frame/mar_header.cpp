// MAR headers: telling MAR CCD, mar345 and older mar images apart, and
// reading each kind of header into the frame.
#include "frame/mar_header.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "frame/Kestrane"
#include "frame/byte_order.h"
#include "frame/input_file.h"
#include "frame/text_fields.h"

namespace KT {

namespace {

// Copies text into a fixed field, cut so that the NUL terminator fits.
void copyText(char* field, std::size_t size, const std::string& text) {
    // One byte of the field is kept for the terminator, so size must be at least 1. With size 4
    // the text "ABCDE" gives n = 3 and leaves "ABC".
    std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

// Joins text directly onto what the field already holds, with no separator, and cuts it at the end
// of the field. The strnlen bound keeps used at size - 1 or less, so copyText is left at least one
// byte. In a field of 8 holding "ABC", adding "DEFGHI" gives used = 3, a remaining size of 5, and
// the result "ABCDEFG".
void appendText(char* field, std::size_t size, const std::string& text) {
    std::size_t used = strnlen(field, size - 1);
    copyText(field + used, size - used, text);
}

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }
bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// numberKind writes into the word it examines, so it is given a terminated copy and the caller's
// string stays as it was.
int kindOf(std::string word) {
    std::vector<char> buffer(word.begin(), word.end());
    buffer.push_back('\0');
    return numberKind(buffer.data());
}

// A decimal value: integer or decimal text, else reported.
void takeDecimal(const std::string& key, const std::string& word, float* field) {
    // Integer text is accepted too, so both "70" and "70.5" can set a decimal field. A refused
    // word leaves the field at the value it had.
    int kind = kindOf(word);
    if (kind == 1 || kind == 2)
        scanFloat(word, field);
    else
        reportInputError(2, key.c_str(), word.c_str());
}

// An integer value: integer text only, else reported.
void takeInteger(const std::string& key, const std::string& word, int* field) {
    // Decimal text such as "1.5" is kind 2 and is refused here. The field then keeps its earlier
    // value, which the callers rely on when they pass in a copy of the current one.
    if (kindOf(word) == 1)
        scanInt(word, field);
    else
        reportInputError(1, key.c_str(), word.c_str());
}

// One named value of a pair keyword and the place it is stored. Each entry sets just one of the
// two pointers: scanPairs looks at decimal first and otherwise writes through integer, so an entry
// with neither would write through null.
struct PairField {
    const char* name;
    bool exact;     // the word must be the name itself (else: contain it)
    float* decimal;
    int* integer;
};

// Scans the arguments of a pair keyword: a word naming a field takes the
// next word as its value.  Words naming nothing go to `other` when given.
void scanPairs(const std::string& key, const std::vector<std::string>& words, std::vector<PairField> fields,
               char* other = nullptr, std::size_t otherSize = 0) {
    // Word 0 is the keyword itself, so the scan starts at 1. The step is made inside the loop
    // because a name with its value uses up two words and an unknown word only one.
    for (std::size_t i = 1; i < words.size();) {
        const std::string& word = words[i];
        const PairField* hit = nullptr;
        // The first matching entry wins, so the order of a table matters wherever one word could
        // contain two of its names.
        for (const PairField& f : fields) {
            if (f.exact ? word == f.name : contains(word, f.name)) {
                hit = &f;
                break;
            }
        }
        if (!hit) {
            if (other) appendText(other, otherSize, word);
            ++i;
            continue;
        }
        if (i + 1 >= words.size()) break;  // no value after the name
        if (hit->decimal)
            takeDecimal(key, words[i + 1], hit->decimal);
        else
            takeInteger(key, words[i + 1], hit->integer);
        // The value word is passed over even when it was refused as a number, so it is never taken
        // for a field name itself.
        i += 2;
    }
}

// A keyword line split at blanks: the keyword upper-cased, the arguments
// too unless the keyword is the program's name line, each word without
// white space; `rest` is the text after the keyword, cased like the words.
struct KeywordLine {
    std::vector<std::string> words;
    std::string key;
    std::string rest;
    // Needs at least one word, since the subtraction would wrap round on an empty list. applyLine
    // returns on an empty list before anything asks for this count.
    std::size_t arguments() const { return words.size() - 1; }
};

// The cast to unsigned char is needed because toupper is undefined for negative values other than
// EOF, which a plain char above 127 can be.
void upperCase(std::string& text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// For "Phi start 1.0 end 2.0" the words become PHI, START, 1.0, END and 2.0, keyEnd is 3, and rest
// is "START 1.0 END 2.0". Blanks inside rest are kept as they stand, which is why the date and
// remark are taken from it and not from the words.
KeywordLine splitKeywordLine(const std::string& line) {
    KeywordLine l;
    std::size_t keyEnd = std::string::npos;
    for (std::size_t i = 0; i < line.size();) {
        if (line[i] == ' ') {
            ++i;
            continue;
        }
        std::size_t j = line.find(' ', i);
        if (j == std::string::npos) j = line.size();
        l.words.push_back(line.substr(i, j - i));
        // Only the first word sets keyEnd, which marks where the search for rest begins.
        if (keyEnd == std::string::npos) keyEnd = j;
        i = j;
    }
    if (l.words.empty()) return l;
    upperCase(l.words[0]);
    // The keyword is upper-cased before this test, so "Program" and "PROGRAM" both keep the case
    // of their arguments.
    const bool keepCase = contains(l.words[0], "PROG");
    for (std::size_t w = 0; w < l.words.size(); ++w) {
        if (w > 0 && !keepCase) upperCase(l.words[w]);
        std::vector<char> buffer(l.words[w].begin(), l.words[w].end());
        buffer.push_back('\0');
        removeBlanks(buffer.data());
        l.words[w] = buffer.data();
    }
    l.key = l.words[0];
    std::size_t at = keyEnd;
    while (at < line.size() && line[at] == ' ') ++at;
    if (at < line.size()) l.rest = line.substr(at);
    if (!keepCase) upperCase(l.rest);
    return l;
}

// Keywords whose first argument is one decimal value.
bool applyValueLine(Mar345Header& h, const KeywordLine& l) {
    // The table holds member pointers and no addresses, so one static copy serves every header
    // record.
    static const struct {
        const char* prefix;
        float Mar345Header::*field;
    } values[] = {{"MULT", &Mar345Header::multiplier}, {"GAIN", &Mar345Header::gain},
                  {"DIST", &Mar345Header::distance},   {"LAMB", &Mar345Header::wavelength},
                  {"WAVE", &Mar345Header::wavelength}, {"TWOT", &Mar345Header::twoTheta},
                  {"CHI", &Mar345Header::chi},         {"RESO", &Mar345Header::resolution},
                  {"TIME", &Mar345Header::time}};
    for (const auto& v : values) {
        if (!startsWith(l.key, v.prefix)) continue;
        // A keyword without an argument changes nothing but still counts as handled, so the later
        // tables are not tried for it.
        if (l.arguments() >= 1) takeDecimal(l.key, l.words[1], &(h.*v.field));
        return true;
    }
    return false;
}

// Keywords whose arguments are named values ("START 1.0 END 2.0").
bool applyPairLine(Mar345Header& h, const KeywordLine& l) {
    struct PairKeyword {
        const char* prefix;
        std::vector<PairField> fields;
        char* other = nullptr;  // words naming no field are appended here
        std::size_t otherSize = 0;
    };
    // Built anew on each call because the entries hold addresses inside this particular h; a
    // static table would keep pointing into the first record. "A" and "B" under ADC must match
    // exactly, as "ADD_A" also contains an A and would otherwise be stored in adcA.
    const PairKeyword keywords[] = {
        {"OFFS", {{"ROF", false, &h.rOffset, nullptr}, {"TOF", false, &h.tOffset, nullptr},
                  {"GAP", false, nullptr, &h.gap[1]}}},
        {"ADC", {{"A", true, nullptr, &h.adcA}, {"B", true, nullptr, &h.adcB}, {"ADD_A", false, nullptr, &h.addA},
                 {"ADD_B", false, nullptr, &h.addB}}},
        {"COUN", {{"STA", false, &h.doseBegin, nullptr}, {"END", false, &h.doseEnd, nullptr},
                  {"MIN", false, &h.doseMin, nullptr}, {"MAX", false, &h.doseMax, nullptr},
                  {"AVE", false, &h.doseAverage, nullptr}, {"SIG", false, &h.doseSigma, nullptr},
                  {"NME", false, nullptr, &h.doseCount}}},
        {"PIXE", {{"LEN", false, &h.pixelLength, nullptr}, {"HEI", false, &h.pixelHeight, nullptr}}},
        {"MONO", {{"POLA", false, &h.polarisation, nullptr}}, h.filter, sizeof h.filter},
        {"PHI", {{"STA", false, &h.phiBegin, nullptr}, {"END", false, &h.phiEnd, nullptr},
                 {"OSC", false, nullptr, &h.phiOscillations}}},
        {"OMEG", {{"STA", false, &h.omegaBegin, nullptr}, {"END", false, &h.omegaEnd, nullptr},
                  {"OSC", false, nullptr, &h.omegaOscillations}}},
        {"CENT", {{"X", false, &h.xCenter, nullptr}, {"Y", false, &h.yCenter, nullptr}}},
        {"COLL", {{"WID", false, &h.slitWidth, nullptr}, {"HEI", false, &h.slitHeight, nullptr}}},
        {"SLIT", {{"WID", false, &h.slitWidth, nullptr}, {"HEI", false, &h.slitHeight, nullptr}}},
        {"GENE", {{"MA", false, &h.mA, nullptr}, {"KV", false, &h.kV, nullptr}}, h.source, sizeof h.source},
        {"INTE", {{"MIN", false, nullptr, &h.valueMin}, {"MAX", false, nullptr, &h.valueMax},
                  {"AVE", false, &h.valueAverage, nullptr}, {"SIG", false, &h.valueSigma, nullptr}}},
        {"HIST", {{"STA", false, nullptr, &h.histogramBegin}, {"END", false, nullptr, &h.histogramEnd},
                  {"MAX", false, nullptr, &h.histogramMax}}},
    };
    for (const PairKeyword& k : keywords) {
        if (!startsWith(l.key, k.prefix)) continue;
        // Words that name no field are dropped here, except for MONO and GENE, which collect them
        // in filter and source.
        scanPairs(l.key, l.words, k.fields, k.other, k.otherSize);
        return true;
    }
    return false;
}

// FORMAT: the row length, then the layout words and the pixel count.
void applyFormatLine(Mar345Header& h, const KeywordLine& l) {
    if (l.arguments() < 1) return;
    // takeInteger writes an int while the field is a short, so the value goes through a local.
    // Starting from the present size means a refused word changes nothing.
    int size = h.size;
    takeInteger(l.key, l.words[1], &size);
    h.size = static_cast<short>(size);
    // The words after the row length may come in any order. "FORMAT 1200 PCK 1440000" sets size
    // 1200, format 1 and pixels 1440000, from which readMar345Fields later works out 1440000 /
    // 1200 = 1200 rows.
    for (std::size_t i = 2; i <= l.arguments(); ++i) {
        if (contains(l.words[i], "PCK"))
            h.format = 1;
        else if (contains(l.words[i], "IMA"))
            h.format = 0;
        else if (contains(l.words[i], "SPI"))
            h.format = 2;
        else
            takeInteger(l.key, l.words[i], &h.pixels);
    }
}

// The keywords with rules of their own.
void applyOtherLine(Mar345Header& h, const KeywordLine& l, int& gapSlots) {
    const std::string& key = l.key;
    const std::size_t n = l.arguments();
    if (startsWith(key, "PROG")) {
        if (n >= 2) {
            copyText(h.program, sizeof h.program, l.words[1]);
            if (n >= 3) copyText(h.version, sizeof h.version, l.words[3]);
        }
    } else if (startsWith(key, "GAPS")) {
        // gapSlots belongs to the caller and runs on across lines, so a second GAPS line continues
        // where the first stopped. Values after the eighth are dropped, and a word that is not an
        // integer is reported without using up a slot.
        for (std::size_t i = 1; i <= n; ++i) {
            if (kindOf(l.words[i]) != 1) {
                reportInputError(1, key.c_str(), l.words[i].c_str());
                continue;
            }
            if (gapSlots < 8) scanInt(l.words[i], &h.gap[gapSlots++]);
        }
    } else if (startsWith(key, "MODE")) {
        if (n >= 1) {
            if (contains(l.words[1], "TIME"))
                h.mode = 1;
            else if (contains(l.words[1], "DOSE"))
                h.mode = 0;
            else
                reportInputError(0, key.c_str(), l.words[1].c_str());
        }
    } else if (startsWith(key, "SCAN")) {
        if (n >= 1) {
            // Goes through an int for the same reason as the row length: the field is a short, and
            // a refused word must leave it unchanged.
            int scanner = h.scanner;
            takeInteger(key, l.words[1], &scanner);
            h.scanner = static_cast<short>(scanner);
        }
    } else if (startsWith(key, "HIGH")) {
        if (n >= 1) takeInteger(key, l.words[1], &h.high);
    } else if (startsWith(key, "DATE")) {
        copyText(h.date, sizeof h.date, l.rest);
    } else if (startsWith(key, "REMA")) {
        copyText(h.remark, sizeof h.remark, l.rest);
    } else if (startsWith(key, "FORM")) {
        applyFormatLine(h, l);
    }
}

// Applies one prepared keyword line to the record.
void applyLine(Mar345Header& h, const std::string& line, int& gapSlots) {
    const KeywordLine l = splitKeywordLine(line);
    if (l.words.empty()) return;
    // The tables are tried in turn and the first one that knows the keyword ends the search, so a
    // keyword added to an earlier table hides a rule for it in applyOtherLine.
    if (applyValueLine(h, l) || applyPairLine(h, l)) return;
    applyOtherLine(h, l, gapSlots);
}

// Fills `count` bytes at `offset`; answers the number read.
std::size_t readBytesAt(std::FILE* file, long offset, void* buffer, std::size_t count) {
    // A failed seek counts as nothing read, so callers need only compare the byte count.
    if (std::fseek(file, offset, SEEK_SET) != 0) return 0;
    return std::fread(buffer, 1, count, file);
}

}  // namespace

// Classes a word as 1 for integer text, 2 for decimal text and 0 for anything else, including null
// and empty words. A word of one character is taken as an integer without a look at it. White
// space inside the word is overwritten with plain blanks, so the argument must be writable.
int numberKind(char* word) {
    if (!word) return 0;
    std::size_t length = std::strlen(word);
    if (length == 0) return 0;
    if (length == 1) return 1;
    std::size_t m = length - 1, d = 0, p = 0, s = 0;
    for (std::size_t i = 0; i < m; ++i) {
        unsigned char c = static_cast<unsigned char>(word[i]);
        if (std::isspace(c)) {
            word[i] = ' ';
            ++d;
        } else if (std::isdigit(c)) {
            ++d;
        } else if (c == '.') {
            ++p;
        } else if (c == '+' || c == '-') {
            ++s;
        }
    }
    // Digits and blanks must fill every counted place that a point or a sign does not. For
    // "-12.50" m is 5 and the counts are s = 1, p = 1 and d = 3, which equals m - 2, so the kind
    // is 2. A letter among the counted characters leaves d too small and the result is 0.
    if (p == 0 && s == 0 && d == m) return 1;
    if (p == 0 && s == 1 && d == m - 1) return 1;
    if (p == 1 && s == 0 && d == m - 1) return 2;
    if (p == 1 && s == 1 && m >= 2 && d == m - 2) return 2;
    return 0;
}

// Only writes to stderr, so reading goes on with the next word or line. Types other than 1 and 2
// print just the first line; the MODE keyword uses 0 that way, since it expects a name and not a
// number.
void reportInputError(int type, const char* key, const char* word) {
    std::fprintf(stderr, "INPUT ERROR at key '%s' and argument '%s'!\n", key ? key : "", word ? word : "");
    if (type == 2)
        std::fprintf(stderr, "            Expected data type is: FLOAT...\n");
    else if (type == 1)
        std::fprintf(stderr, "            Expected data type is: INTEGER...\n");
}

// Closes up the word in place, which works because out never gets ahead of c. A word of nothing
// but white space is left unchanged and does not become empty.
void removeBlanks(char* word) {
    if (!word) return;
    std::size_t kept = 0;
    for (const char* c = word; *c; ++c)
        if (!std::isspace(static_cast<unsigned char>(*c))) ++kept;
    if (kept == 0) return;
    char* out = word;
    for (const char* c = word; *c; ++c)
        if (!std::isspace(static_cast<unsigned char>(*c))) *out++ = *c;
    *out = '\0';
}

// Answers 9 for a MAR CCD mark, 1 for mar345, 2 for an older packed image, 0 for a file that is
// none of these and -1 when it cannot be opened. loadMarHeader picks its reader by this number,
// and loadMarImage tests it for 9.
int marImageType(const char* fileName) {
    if (!fileName) return -1;
    InputFile in(fileName);
    if (!in.isOpen()) return -1;
    char mark[6] = {0};
    std::size_t got = in.seek(MarCcdOffset::mark) ? in.read(mark, 6) : 0;
    if (got < 4) return 0;
    // Built from the number of bytes read, so a short read is searched only as far as it goes.
    const std::string bytes(mark, got);
    if (contains(bytes, "MMX") || contains(bytes, "MARCCD")) return 9;
    unsigned char first[4];
    if (!in.readAt(0, first, 4)) return 0;
    std::int32_t word = readHostWord32(first);
    if (word == 1234) return 1;
    // An older image starts with its row length, so 100 to 5000 is the plausible range. A word
    // outside it is tried once more with its bytes reversed, which lets files from a host of the
    // other byte order through.
    if (word < 100 || word > 5000) {
        word = reversed32(word);
        if (word == 1234) return 1;
        if (word < 100 || word > 5000) return 0;
    }
    // The contents alone do not settle an older image: the file name must also contain ".pck".
    return std::strstr(fileName, ".pck") ? 2 : 0;
}

// Values for whatever a file does not state. Everything not named below is 0 from the memset, so
// phiOscillations, for one, stays 0 until a PHI line sets it.
Mar345Header mar345HeaderDefaults() {
    Mar345Header h;
    std::memset(&h, 0, sizeof h);
    h.byteOrder = 1234;
    h.scanner = 1;
    h.size = 0;
    h.format = 1;
    h.mode = 1;
    h.adcA = h.adcB = -1;
    h.pixelLength = h.pixelHeight = 150.0f;
    h.multiplier = 1.0f;
    h.xCenter = h.yCenter = 600.0f;
    h.gain = 1.0f;
    h.wavelength = 1.541789f;
    h.distance = 70.0f;
    h.kV = 40.0f;
    h.mA = 50.0f;
    h.slitWidth = h.slitHeight = 0.3f;
    return h;
}

// Works in three layers, each overwriting the one before: the defaults, the binary words at the
// start of the file, then the keyword lines. The centre, the gain and the generator values have no
// binary word here, so they keep their defaults unless a line names them.
Mar345Header readMar345Header(std::FILE* file) {
    Mar345Header h = mar345HeaderDefaults();
    if (!file) return h;
    unsigned char block[128];
    // A file too short for the binary block yields the plain defaults, whose size of 0 makes the
    // frame's width and height 0.
    if (readBytesAt(file, 0, block, sizeof block) < sizeof block) return h;
    std::int32_t w[32];
    for (int i = 0; i < 32; ++i) w[i] = readHostWord32(block + 4 * i);
    h.byteOrder = w[0];
    // Only the low 16 bits count, read as a signed number, so a row length above 32767 turns
    // negative and readMar345Fields then gives the frame no rows.
    h.size = static_cast<short>(static_cast<std::uint16_t>(w[1] & 0xffff));
    h.high = w[2];
    h.format = static_cast<char>(static_cast<unsigned char>(w[3] & 0xff));
    h.mode = static_cast<char>(static_cast<unsigned char>(w[4] & 0xff));
    h.pixels = w[5];
    h.pixelLength = static_cast<float>(w[6]);
    h.pixelHeight = static_cast<float>(w[7]);
    // The integers are scaled down to the units of the record: 70000 becomes a distance of 70.0,
    // and 1541789 in the next word becomes a wavelength of 1.541789. The pixel sizes above are
    // stored unscaled.
    h.distance = static_cast<float>(w[8] * 0.001);
    h.wavelength = static_cast<float>(w[9] * 0.000001);
    h.phiBegin = static_cast<float>(w[10] * 0.001);
    h.phiEnd = static_cast<float>(w[11] * 0.001);
    h.omegaBegin = static_cast<float>(w[12] * 0.001);
    h.omegaEnd = static_cast<float>(w[13] * 0.001);
    h.chi = static_cast<float>(w[14] * 0.001);
    h.twoTheta = static_cast<float>(w[15] * 0.001);

    // Slot k is the line of at most 63 characters (up to and including a
    // line feed) at byte 192 + 64k; the slots are read one after the other.
    int gapSlots = 0;
    // If the text part cannot be reached, the values of the binary block still stand.
    if (std::fseek(file, 192, SEEK_SET) != 0) return h;
    for (;;) {
        char slot[64];
        std::size_t got = std::fread(slot, 1, sizeof slot, file);
        if (got == 0) break;
        std::size_t length = got < 63 ? got : 63;
        const void* feed = std::memchr(slot, '\n', length);
        if (feed) length = static_cast<std::size_t>(static_cast<const char*>(feed) - slot) + 1;
        std::string text(slot, strnlen(slot, length));  // up to a NUL byte, if any
        // Apart from the end of the file, this is the only way out of the loop, so the test comes
        // before the filters that skip a slot.
        if (contains(text, "END OF HEADER")) break;
        if (contains(text, "SKIP") || text.size() < 2 || text[0] == '#' || text[0] == '!') continue;
        // splitKeywordLine splits at plain blanks only, so tabs and form feeds have to be turned
        // into blanks first.
        for (char& c : text)
            if (c == '\t' || c == '\f') c = ' ';
        std::size_t end = text.find_first_of("\n\r");
        if (end != std::string::npos) text.resize(end);
        // The shortest keywords, such as ADC, CHI and PHI, have three letters, so a shorter text
        // cannot be one.
        if (text.size() < 3) continue;
        applyLine(h, text, gapSlots);
    }
    return h;
}

// Reads the binary header, lets the text fields replace its numbers if the mark contains "MAR",
// then uses the row length to settle the byte order. A row length that makes no sense either way
// comes back as 0 with I1 also 0. Trouble is printed and never thrown.
OldMarHeader readOldMarHeader(std::FILE* file) {
    OldMarHeader h;
    std::memset(&h, 0, sizeof h);
    if (!file) return h;

    // Zeroed first so that a short file gives zeros, and kept unchanged because the real numbers
    // may have to be taken from it again below.
    unsigned char raw[sizeof h];
    std::memset(raw, 0, sizeof raw);
    int count = static_cast<int>(readBytesAt(file, 0, raw, sizeof raw));
    std::memcpy(&h, raw, sizeof h);
    char mark[17] = {0};
    // The count runs on through all the reads: 124 + 16 makes the 140 tested below, and 28 text
    // fields of 16 bytes bring it to 588.
    count += static_cast<int>(readBytesAt(file, 124, mark, 16));

    bool reported = false;
    if (std::strstr(mark, "MAR")) {
        // The ten integers and the fifteen reals are filled through a pointer to the first of
        // each, so OldMarHeader must keep each group together and in this order.
        int* ints = &h.I0;
        float* floats = &h.F10;
        std::string fields[28];
        for (int i = 0; i < 28; ++i) {
            char text[17] = {0};
            count += static_cast<int>(readBytesAt(file, 140 + 16 * i, text, 16));
            fields[i] = text;
        }
        // Fields 3 to 12 fill I0 to I9 and fields 13 to 27 fill the reals from F10 on; the first
        // three fields are read but not used.
        for (int i = 0; i < 10; ++i) scanInt(fields[3 + i], &ints[i]);
        for (int i = 0; i < 15; ++i) scanFloat(fields[13 + i], &floats[i]);
    } else if (count < 140) {
        std::fprintf(stderr, "ERROR: only %d out of 140 bytes read from image header!!!\n", count);
        reported = true;
    }

    // The row length serves as the byte order check. 1200 is 0x000004B0, and read in the other
    // order it is 0xB0040000, a negative number, so the 40 bytes of integers are swapped and
    // tested again.
    if (h.I0 < 100 || h.I0 > 5000) {
        swapWords32(&h.I0, 40);
        if (h.I0 < 100 || h.I0 > 5000) {
            std::fprintf(stderr, "ERROR: something wrong with image header!!!\n");
            h.I0 = 0;
            h.I1 = 0;
            return h;
        }
        // Taken afresh from the raw bytes before the swap, since scanned text may have replaced
        // the reals, and such values are already in host order.
        std::memcpy(&h.F10, raw + 40, 60);
        swapWords32(&h.F10, 60);
    }
    if (!reported && count < 588)
        std::fprintf(stderr, "ERROR: only %d out of 588 bytes read from image header!!!\n", count);
    std::fseek(file, 2L * h.I0, SEEK_SET);
    return h;
}

// ---- The frame's MAR header reader

void Kestrane::loadMarHeader() {
    // marImageType opens the file for itself and answers -1 if it cannot. That case is reported by
    // the isOpen test, which comes before the type is looked at.
    const int type = marImageType(filename.c_str());
    InputFile in(filename);
    if (!in.isOpen()) throw KestraneException("Error opening file :" + filename);
    if (type == 0) throw KestraneException(filename + ", not a proper MAR image");
    if (type == 9)
        readMarCcdHeader(in);
    else if (type == 1)
        readMar345Fields(in);
    else if (type == 2)
        readOldMarFields(in);
    else
        throw KestraneException("Unrecognised image type");
    in.close();
    // Set after the reader has run, so it holds for all three kinds of header, whatever a TWOT
    // line said.
    twoTheta = 0.0f;
    manufacturer = "MAR";
}

// Fills the frame from one block of the header. The dates are copied out first, then the block is
// swapped in place if its byte order mark asks for it, and only after that are numbers taken from
// it.
void Kestrane::readMarCcdHeader(InputFile& in) {
    namespace at = MarCcdOffset;
    unsigned char area[at::areaBytes];
    if (!in.readAt(at::area, area, sizeof area)) throw KestraneException("Error reading Mar CCD image header");
    // The text fields are bytes, whatever the byte order of the numbers:
    // keep them from the unswapped area.
    char dates[3][33] = {{0}};
    // Each row starts zeroed, which ends the copied text. The row length of 33 must stay greater
    // than dateBytes for that to hold.
    for (int i = 0; i < 3; ++i) std::memcpy(dates[i], area + at::dates - at::area + at::dateBytes * i, at::dateBytes);

    // Offsets count from the start of the file while area begins at at::area, hence the
    // subtraction. The block is captured by reference, so the same lambda reads the swapped words
    // later.
    auto word = [&](int offset) { return readHostWord32(area + offset - at::area); };
    auto inOrder = [&]() {
        // Both 1234 and 4321 lie within the accepted range. Read in the wrong byte order, 1234
        // (0x000004D2) becomes 0xD2040000, far above it.
        std::uint32_t mark = static_cast<std::uint32_t>(word(at::byteOrder));
        return mark >= 1234 && mark <= 4321;
    };
    if (!inOrder()) {
        swapWords32(area, sizeof area);
        if (!inOrder()) throw KestraneException("Error byte swapping CCD header");
    }
    auto scaled = [&](int offset, double factor) { return static_cast<float>(word(offset) * factor); };

    width = word(at::width);
    height = word(at::height);
    distance = scaled(at::distance, 0.001);
    // A distance of 0 counts as not recorded, so the start distance is tried next and then the end
    // distance.
    if (distance == 0.0f) distance = scaled(at::startDistance, 0.001);
    if (distance == 0.0f) distance = scaled(at::endDistance, 0.001);
    beamX = scaled(at::beamX, 0.001);
    beamY = scaled(at::beamY, 0.001);
    exposureTime = scaled(at::exposureTime, 0.001);
    pixelX = scaled(at::pixelX, 0.000001);
    pixelY = scaled(at::pixelY, 0.000001);
    wavelength = scaled(at::wavelength, 0.00001);

    static const char* const axisNames[7] = {"2 theta", "omega", "chi", "kappa", "phi", "delta", "gamma"};
    const std::int32_t axis = word(at::rotationAxis);
    // axis indexes the name table and the two angle tables, so it has to be checked before any of
    // them is used. The angles lie 4 bytes apart: axis 4 reads at + 16 and is named "phi".
    if (axis < 0 || axis > 6) throw KestraneException("MARCCD rotation axis out of range");
    oscStart = scaled(at::startAngles + 4 * axis, 0.001);
    oscEnd = scaled(at::endAngles + 4 * axis, 0.001);
    oscAxis = axisNames[axis];
    // The range is added in double precision, like the other scaled
    // words, and only the sum is rounded to float.
    if (oscEnd == oscStart || oscEnd == 0.0f) oscEnd = static_cast<float>(oscStart + word(at::rotationRange) * 0.001);

    // The first date that is not empty wins. If all three are empty, date keeps the value it had.
    for (int i = 0; i < 3; ++i) {
        if (dates[i][0] != '\0') {
            date = dates[i];
            break;
        }
    }
    serialNo = "N/A";
    format = "MARCCD";
}

void Kestrane::readMar345Fields(InputFile& in) {
    Mar345Header h = readMar345Header(in.handle());
    width = h.size;
    // No rows without a row length: the allocation then refuses the frame.
    height = h.size > 0 ? h.pixels / h.size : 0;
    exposureTime = h.time;
    wavelength = h.wavelength;
    distance = h.distance;
    // Only a PHI line with an oscillation count makes this a phi scan; without one the omega
    // angles are used.
    if (h.phiOscillations != 0) {
        oscStart = h.phiBegin;
        oscEnd = h.phiEnd;
        oscAxis = "phi";
    } else {
        oscStart = h.omegaBegin;
        oscEnd = h.omegaEnd;
        oscAxis = "omega";
    }
    // The beam position depends on these two lines, so they must come first. With the defaults, a
    // pixel length of 150 becomes 0.15, and the centre at pixel 600 becomes 600 * 0.15 = 90.
    pixelX = static_cast<float>(h.pixelLength * 0.001);
    pixelY = static_cast<float>(h.pixelHeight * 0.001);
    beamX = h.xCenter * pixelX;
    beamY = h.yCenter * pixelY;
    date = std::string(h.date, strnlen(h.date, sizeof h.date));
    serialNo = std::to_string(h.scanner);
    format = "MAR345";
}

void Kestrane::readOldMarFields(InputFile& in) {
    OldMarHeader o = readOldMarHeader(in.handle());
    width = o.I0;
    height = o.I1;
    exposureTime = static_cast<float>(o.I8);
    beamX = static_cast<float>(o.F17 * 0.001);
    beamY = static_cast<float>(o.F18 * 0.001);
    wavelength = o.F19;
    distance = static_cast<float>(o.F20 * 0.001);
    oscStart = o.F21;
    oscEnd = o.F22;
    oscAxis = "phi";
    pixelX = static_cast<float>(o.F15 * 0.001);
    pixelY = static_cast<float>(o.F16 * 0.001);
    date = "N/A";
    serialNo = "N/A";
    format = "MAR300";
}

}  // namespace KT
