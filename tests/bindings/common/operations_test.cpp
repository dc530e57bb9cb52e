// The description of the wrapped operations: its shape against the command
// lists of the three bindings, the texts made from it, and calls through it
// on a real frame.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/peak_list.h"
#include "bindings/common/operations.h"
#include "frame/Kestrane"
#include "test_support.h"
#include "tests/fixtures/smv_writer.h"

namespace {

using KB::ArgType;
using KB::Form;
using KB::Operation;
using KB::Value;

// One form of tests/bindings/surface.txt, the surface the tests of every
// language compare their binding with.
struct SurfaceLine {
    // The members stand in the order of the tab-separated columns. The prototype column holds "-"
    // for a form that has none, as the comparison in FormsAsTheSurfaceListsThem expects.
    std::string operation, javaName, javaSignature, prototype;
};

// Reads the surface file in file order, which matters because the tests compare it with the tables
// by index. Blank lines and lines starting with # are skipped. A line with too few tabs leaves its
// last members empty, since a fresh SurfaceLine is filled for every line.
std::vector<SurfaceLine> surface() {
    std::ifstream in(KESTRANE_SOURCE_DIR "/tests/bindings/surface.txt");
    // A missing file must stop the test here with its name; an empty list would show up merely as
    // a wrong form count.
    if (!in) throw std::runtime_error("cannot read tests/bindings/surface.txt");
    std::vector<SurfaceLine> lines;
    for (std::string text; std::getline(in, text);) {
        if (text.empty() || text[0] == '#') continue;
        std::istringstream fields(text);
        SurfaceLine line;
        std::getline(fields, line.operation, '\t');
        std::getline(fields, line.javaName, '\t');
        std::getline(fields, line.javaSignature, '\t');
        std::getline(fields, line.prototype, '\t');
        lines.push_back(line);
    }
    return lines;
}

// Looks an operation up by name and throws if there is none, so that the tests can index its forms
// at once without a null check of their own.
const Operation& op(const char* name) {
    const Operation* found = KB::findOperation(name);
    if (!found) throw std::runtime_error(std::string("no operation ") + name);
    return *found;
}

TEST(OperationTable, FormsAsTheSurfaceListsThem) {
    const std::vector<SurfaceLine> lines = surface();
    // Fatal on purpose: the loop below indexes the form table by the line number of the surface,
    // and a longer surface would run past the table's end.
    ASSERT_EQ(static_cast<std::size_t>(KB::formCount()), lines.size());
    std::vector<std::string> operations;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Form& form = KB::formTable()[i];
        EXPECT_EQ(form.javaName, lines[i].javaName) << i;
        EXPECT_EQ(KB::operationOf(form)->name, lines[i].operation) << i;
        EXPECT_EQ(form.prototype ? form.prototype : "-", lines[i].prototype) << i;
        // Folds consecutive lines of one operation into one name. The forms of an operation must
        // therefore stand together in the surface file; split into two places, the operation would
        // be listed twice and the count below would differ.
        if (operations.empty() || operations.back() != lines[i].operation) operations.push_back(lines[i].operation);
    }
    ASSERT_EQ(static_cast<std::size_t>(KB::operationCount()), operations.size());
    for (int i = 0; i < KB::operationCount(); ++i) EXPECT_EQ(KB::operationTable()[i].name, operations[i]) << i;
}

TEST(OperationTable, FormsAreNumberedAfterTheirOperation) {
    // Walks the form table alongside the operations: after an operation with four forms the next
    // one has to start four entries further on. This keeps a form's place in the table and its
    // operation's forms pointer in step.
    const Form* next = KB::formTable();
    for (int i = 0; i < KB::operationCount(); ++i) {
        const Operation& o = KB::operationTable()[i];
        EXPECT_EQ(o.forms, next) << o.name;  // the forms follow one another
        next += o.formCount;
        for (int k = 0; k < o.formCount; ++k) {
            // An operation with a single form keeps its plain name, while overloads are numbered
            // from 0 in table order. The second form of new_Kestrane is thus new_Kestrane__SWIG_1.
            const std::string expected = o.formCount == 1 ? o.name : std::string(o.name) + "__SWIG_" + std::to_string(k);
            EXPECT_EQ(o.forms[k].javaName, expected);
            EXPECT_EQ(KB::operationOf(o.forms[k]), &o);
            // A method's first parameter is its object, named self; a
            // delete_ form takes its object too, but is no method of it.
            const bool self = o.forms[k].paramCount > 0 && std::strcmp(o.forms[k].params[0].name, "self") == 0;
            const bool destroys = o.forms[k].ownership == KB::Ownership::Destroys;
            // The 7 is the length of "delete_", so the name prefix and the Destroys ownership have
            // to agree in both directions.
            EXPECT_EQ(destroys, std::strncmp(o.name, "delete_", 7) == 0) << o.name;
            EXPECT_EQ(o.forms[k].isMethod, self && !destroys) << o.forms[k].javaName;
            // Prototypes belong to overloaded operations alone; an operation with one form must
            // leave the pointer null.
            EXPECT_EQ(o.forms[k].prototype != nullptr, o.formCount > 1) << o.forms[k].javaName;
            EXPECT_NE(o.forms[k].call, nullptr);
        }
    }
    EXPECT_EQ(KB::findOperation("Kestrane"), nullptr);  // class commands are the layers' own
}

// The format has one "o" for each argument, then a colon, the operation's name and the parameters,
// with a blank after every word. A parameter without a name of its own in these rows appears as
// its type, and "char *" still counts as one argument: Kestrane_setOscAxis has two letters, for
// self and the text.
TEST(OperationTable, UsageTexts) {
    struct Case {
        const char* op;
        int form;
        const char* format;
    } cases[] = {
        {"Kestrane_getPixelAt", 0, "ooo:Kestrane_getPixelAt self x y "},
        {"Kestrane_getWidth", 0, "o:Kestrane_getWidth self "},
        {"Kestrane_setBeamX", 0, "oo:Kestrane_setBeamX self float "},
        {"Kestrane_setOscAxis", 0, "oo:Kestrane_setOscAxis self char * "},
        {"Kestrane_setWidth", 0, "oo:Kestrane_setWidth self int "},
        {"new_Peak", 0, ":new_Peak "},
        {"atPos", 3, "oo:atPos pos array "},
        {"Peak_x_set", 0, "oo:Peak_x_set self x "},
        {"fitCircle", 0, "ooooooooo:fitCircle x0 y0 x1 y1 x2 y2 x y r "},
        {"Kestrane_jpeg", 3, "ooooo:Kestrane_jpeg self filename quality zoom optmise "},
        {"writeJpegImage", 0, "oooooo:writeJpegImage image width height quality optimise filename "},
        {"new_PeakList", 2, "o:new_PeakList peakList "},
        {"PeakList_circle", 0, "oooooo:PeakList_circle self iterations width x y r "},
        {"Profile_loadProfile", 0, "oooooo:Profile_loadProfile self kestrane fromX fromY toX toY "},
    };
    for (const Case& c : cases) {
        const Operation& o = op(c.op);
        EXPECT_EQ(KB::usageFormat(o, o.forms[c.form]), c.format);
        // The expected usage text is the tail of the format from the colon on, colon included. For
        // new_Peak, which takes no arguments, the two texts are the same.
        EXPECT_EQ(KB::usageText(o, o.forms[c.form]), std::strchr(c.format, ':'));
    }
}

// The prototype texts are in the surface file; here: each names the form's
// own parameter types, without self.
TEST(OperationTable, PrototypesNameTheFormsParameterTypes) {
    for (int f = 0; f < KB::formCount(); ++f) {
        const Form& form = KB::formTable()[f];
        if (!form.prototype) continue;
        std::string types;
        // Starts behind self for a method, since the prototype leaves it out. The types are joined
        // by commas without blanks, which is the spelling the prototype has to match exactly.
        for (int i = form.isMethod ? 1 : 0; i < form.paramCount; ++i)
            types += std::string(types.empty() ? "" : ",") + KB::typeSpelling(form.params[i].type);
        const std::string p = form.prototype;
        // Cuts out what lies between the first parenthesis and the last character. For
        // "f(int,float)", 12 characters with the parenthesis at 1, that is 9 characters from
        // position 2: "int,float". An empty list "f()" gives length 0 and matches a form without
        // parameters.
        EXPECT_EQ(p.substr(p.find('(') + 1, p.size() - p.find('(') - 2), types) << p;
    }
}

// A group holds the forms of an operation that take the given number of arguments, in the order in
// which a call tries them. The number includes self, so Kestrane_getWidth is looked up with 1.
TEST(OperationTable, OverloadGroupsInTrialOrder) {
    const KB::OverloadGroup at = KB::overloadGroup(op("atPos"), 2);
    ASSERT_EQ(at.count, 4);
    EXPECT_EQ(at.forms[0]->params[1].type, ArgType::IntArray);
    EXPECT_EQ(at.forms[3]->params[1].type, ArgType::FloatArray);

    const KB::OverloadGroup lists = KB::overloadGroup(op("new_PeakList"), 1);
    // The form without arguments is not in this group, so the group's index 0 is form 1 of the
    // operation. Positions in a group and form numbers must not be mixed up.
    ASSERT_EQ(lists.count, 2);
    EXPECT_STREQ(lists.forms[0]->javaName, "new_PeakList__SWIG_1");
    EXPECT_STREQ(lists.forms[1]->javaName, "new_PeakList__SWIG_2");

    const KB::OverloadGroup add = KB::overloadGroup(op("PeakList_add"), 2);
    ASSERT_EQ(add.count, 1);
    EXPECT_STREQ(add.forms[0]->javaName, "PeakList_add__SWIG_1");

    // No form of radial takes three arguments. The answer is a group with count 0, so a caller has
    // to check the count before it reads a form.
    EXPECT_EQ(KB::overloadGroup(op("Kestrane_radial"), 3).count, 0);
    EXPECT_EQ(KB::overloadGroup(op("Kestrane_getWidth"), 1).count, 1);
}

// The record is the index of the underlying type, shared by its pointer, reference, array and
// const spellings: float & and float [3] both give 7, char * and char const * both give 6. Plain
// numbers and bool have no record and give -1, whereas a Peak passed by value still has one.
TEST(OperationTable, TypeSpellingsAndRecords) {
    struct Case {
        ArgType type;
        const char* spelling;
        int record;
    } cases[] = {
        {ArgType::Kestrane, "KT::Kestrane *", 0},         {ArgType::KestraneException, "KT::KestraneException *", 1},
        {ArgType::PeakListConstRef, "KT::PeakList const &", 2}, {ArgType::Profile, "KT::Profile *", 3},
        {ArgType::PeakValue, "Peak", 4},                   {ArgType::ProfPeak, "ProfPeak *", 5},
        {ArgType::CharPtr, "char *", 6},                   {ArgType::CharConstPtr, "char const *", 6},
        {ArgType::FloatRef, "float &", 7},                 {ArgType::FloatArray3, "float [3]", 7},
        {ArgType::IntArray, "int *", 8},                   {ArgType::String, "string", 9},
        {ArgType::UnsignedCharArray, "unsigned char *", 10}, {ArgType::UnsignedIntArray, "unsigned int *", 11},
        {ArgType::UnsignedShortArray, "unsigned short *", 12}, {ArgType::UnsignedInt, "unsigned int", -1},
        {ArgType::Float, "float", -1},                     {ArgType::Bool, "bool", -1},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(KB::typeSpelling(c.type), c.spelling);
        EXPECT_EQ(KB::typeIndex(c.type), c.record) << c.spelling;
    }
    // A record does not make a type a handle: char * has record 6 and is none, while a string has
    // record 9 and is one.
    EXPECT_FALSE(KB::isHandle(ArgType::CharPtr));
    EXPECT_TRUE(KB::isHandle(ArgType::String));
    EXPECT_TRUE(KB::isReferenceOrValue(ArgType::FloatRef));
    EXPECT_FALSE(KB::isReferenceOrValue(ArgType::Kestrane));
}

// The forms that open or write files (a safe Tcl interpreter refuses them).
TEST(OperationTable, FormsThatUseFiles) {
    // The names stand in form table order, because the vectors are compared element by element. A
    // form that gains the flag has to be entered at its place in that order, and a form that loses
    // it has to go from the list.
    const std::vector<std::string> expected = {
        "new_Kestrane__SWIG_1",      "Kestrane_constructor__SWIG_1",   "Kestrane_getImage__SWIG_1",
        "Kestrane_load",             "Kestrane_loadHeader",            "Kestrane_loadCompressed__SWIG_0",
        "Kestrane_loadCompressed__SWIG_1", "Kestrane_loadCompressedImage", "Kestrane_jpeg__SWIG_0",
        "Kestrane_jpeg__SWIG_1",     "Kestrane_jpeg__SWIG_2",          "Kestrane_jpeg__SWIG_3",
        "guessFormat",               "writeJpegImage"};
    std::vector<std::string> found;
    for (int i = 0; i < KB::formCount(); ++i)
        if (KB::formTable()[i].flags & KB::kUsesFiles) found.push_back(KB::formTable()[i].javaName);
    EXPECT_EQ(found, expected);
}

// The Java natives take a class handle as the handle and the object that holds it.
TEST(OperationTable, JavaClassesOfHandleParameters) {
    // A const reference and a value map to the same class as the pointer would. Types without a
    // wrapper class of their own give null, and that includes string although it is a handle.
    EXPECT_STREQ(KB::javaClassName(ArgType::Kestrane), "Kestrane");
    EXPECT_STREQ(KB::javaClassName(ArgType::PeakListConstRef), "PeakList");
    EXPECT_STREQ(KB::javaClassName(ArgType::PeakValue), "Peak");
    EXPECT_EQ(KB::javaClassName(ArgType::String), nullptr);
    EXPECT_EQ(KB::javaClassName(ArgType::FloatRef), nullptr);
    EXPECT_EQ(KB::javaClassName(ArgType::Int), nullptr);
}

// Where a null handle goes: refused by the binding, passed to the library
// (which answers with its own message), or the call does nothing.
TEST(OperationTable, NullRules) {
    // Parameter 0 is the object for the methods here, so index 1 is the first argument after it.
    // One operation can mix rules: a setter may ignore a null record and still refuse a null
    // value.
    EXPECT_EQ(op("Kestrane_getWidth").forms[0].params[0].null, KB::NullRule::Refuse);
    EXPECT_EQ(op("Kestrane_min").forms[0].params[1].null, KB::NullRule::Library);  // "NULL frame (other)"
    EXPECT_EQ(op("PeakList_find").forms[0].params[1].null, KB::NullRule::Library);  // "NULL image"
    EXPECT_EQ(op("Peak_x_set").forms[0].params[0].null, KB::NullRule::NoOp);
    EXPECT_EQ(op("delete_Profile").forms[0].params[0].null, KB::NullRule::NoOp);
    EXPECT_EQ(op("Peak_p_set").forms[0].params[1].null, KB::NullRule::Refuse);
    EXPECT_EQ(op("byteSwap").forms[1].params[0].null, KB::NullRule::Library);  // "byteSwap: NULL pointer"
    EXPECT_EQ(op("isInsideQuad").forms[0].params[0].null, KB::NullRule::Library);
    // The last of fitCircle's nine parameters is r. C++ has no null reference, so such a handle
    // cannot be left to the library to judge and has to be stopped before the call.
    EXPECT_EQ(op("fitCircle").forms[0].params[8].null, KB::NullRule::Refuse);  // a reference
}

Value intValue(int v) {
    Value x{};
    x.i = v;
    return x;
}

// How many elements the array parameters take, from the other arguments.
TEST(OperationTable, ArrayArgumentCounts) {
    // Asks one parameter for its element count and hands it the whole argument list, as the count
    // may depend on any of the other arguments. Arguments that play no part in the count are
    // passed as the zeroed value none.
    auto count = [](const char* name, int form, int param, std::vector<Value> args) {
        return op(name).forms[form].params[param].elements(args.data());
    };
    const Value none{};
    // Reading position 4 needs elements 0 to 4, hence 5. Position -1 would come to 0 by the same
    // sum and look like a request for nothing, so it has to give kTooMany instead.
    EXPECT_EQ(count("atPos", 0, 1, {intValue(4), none}), 5u);
    EXPECT_EQ(count("atPos", 2, 1, {intValue(-1), none}), KB::kTooMany);
    EXPECT_EQ(count("isInsideQuad", 0, 0, {none, intValue(0), intValue(0)}), 8u);
    EXPECT_EQ(count("isInsideTriangle", 0, 0, {none, intValue(0), intValue(0)}), 6u);
    EXPECT_EQ(count("byteSwap", 0, 0, {none}), 1u);
    EXPECT_EQ(count("Peak_p_set", 0, 1, {none, none}), 3u);
    EXPECT_EQ(count("fitCircle", 0, 8, std::vector<Value>(9)), 1u);

    // enlargeImage / reduceImage (original, width, height, zoom, copy)
    const std::vector<Value> big = {none, intValue(300), intValue(200), intValue(3), none};
    EXPECT_EQ(count("enlargeImage", 0, 0, big), 60000u);
    // Zoom 3 turns 300 x 200 into 900 x 600, so the copy needs nine times the elements of the
    // original.
    EXPECT_EQ(count("enlargeImage", 0, 4, big), 900u * 600u);
    // Reducing divides each side as integers: 300 / 3 = 100 and 200 / 3 = 66, the remainder of 2
    // being dropped. Dividing the total of 60000 by 9 would give 6666 instead of 6600.
    EXPECT_EQ(count("reduceImage", 0, 4, big), 100u * 66u);
    EXPECT_EQ(count("reduceImage", 0, 4, {none, intValue(300), intValue(200), intValue(1), none}), 60000u);
    const std::vector<Value> huge = {none, intValue(2147483647), intValue(2147483647), intValue(2147483647), none};
    // One zoomed side is already about 4.6e18, and the product of two such sides does not fit in
    // 64 bits. The unzoomed product does fit, so the next line expects it exactly and not as
    // kTooMany.
    EXPECT_EQ(count("enlargeImage", 0, 4, huge), KB::kTooMany);  // never wraps
    EXPECT_EQ(count("enlargeImage", 0, 0, huge), 2147483647ull * 2147483647ull);
    // A size the function refuses itself touches no element.
    EXPECT_EQ(count("invertImage", 0, 0, {none, intValue(-5), intValue(3)}), 0u);
    EXPECT_EQ(count("writeJpegImage", 0, 0, {none, intValue(7), intValue(3), intValue(85), none, none}), 21u);
    EXPECT_EQ(count("downSample", 0, 4, {none, intValue(7), intValue(3), none, none}), 21u);

    KT::Kestrane frame;
    frame.setWidth(40);
    frame.setHeight(30);
    Value self{};
    self.pointer = &frame;
    // This count comes from the object behind self, 40 x 30, and not from an argument. The frame
    // has no pixels yet, so the rule must work from the size alone.
    EXPECT_EQ(count("Kestrane_setImage", 0, 1, {self, none}), 1200u);
}

// Gives each test its own 12 x 10 frame file in which a pixel's value is its index, x + 12 * y.
// Values read back through the operations therefore tell which pixel was reached.
class FrameCalls : public ::testing::Test {
protected:
    void SetUp() override {
        kt_fixtures::SmvFrame smv = kt_fixtures::adscFrame(12, 10);
        for (int i = 0; i < 120; ++i) smv.pixels[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(i);
        path = dir.path("frame.img");
        kt_fixtures::writeSmv(path, smv);
    }

    // Runs a form of an operation as a layer does.
    static Value run(const char* name, int form, std::vector<Value> args) {
        // Starts from a zeroed result, which is what a form that returns nothing is expected to
        // leave. The form is called directly, without consulting its null rules or element counts
        // first, so a test has to pass the full argument list itself, self included.
        Value result{};
        op(name).forms[form].call(args.data(), result);
        return result;
    }
    static Value text(const char* t) {
        Value v{};
        // Keeps the pointer and no copy of the characters, so the string passed in must outlive
        // the call it is used for.
        v.text = t;
        return v;
    }
    static Value pointer(void* p) {
        Value v{};
        v.pointer = p;
        return v;
    }

    kt_test::TempDir dir;
    std::string path;
};

TEST_F(FrameCalls, FrameMethodsAndArrays) {
    const Form& made = op("new_Kestrane").forms[1];
    // NewObject means that the caller has to destroy the frame, which the delete_Kestrane call at
    // the end of this test does.
    EXPECT_EQ(made.ownership, KB::Ownership::NewObject);
    EXPECT_TRUE(made.flags & KB::kUsesFiles);
    Value frame = run("new_Kestrane", 1, {text(path.c_str())});
    ASSERT_NE(frame.pointer, nullptr);

    EXPECT_EQ(run("Kestrane_getWidth", 0, {frame}).i, 12);
    EXPECT_EQ(run("Kestrane_getHeight", 0, {frame}).i, 10);
    // Column 3 of row 2 is 3 + 12 * 2 = 27.
    EXPECT_EQ(run("Kestrane_getPixelAt", 0, {frame, intValue(3), intValue(2)}).i, 27);
    EXPECT_STREQ(run("Kestrane_getFilename", 0, {frame}).text, path.c_str());

    Value beam{};
    beam.f = 5.5f;
    run("Kestrane_setBeamX", 0, {frame, beam});
    EXPECT_FLOAT_EQ(run("Kestrane_getBeamX", 0, {frame}).f, 5.5f);

    // The pixels: storage of the frame, width x height of them, at most as
    // many as the frame's buffer holds (after setWidth in either direction).
    const Form& pixels = op("Kestrane_getImage").forms[0];
    EXPECT_EQ(pixels.ownership, KB::Ownership::Storage);
    EXPECT_EQ(pixels.storage, KB::Storage::FramePixels);
    // The pointer leads into the frame's own buffer: it is not deleted here, and it is of no use
    // once delete_Kestrane has run.
    Value image = run("Kestrane_getImage", 0, {frame});
    // A result count is worked out from the same arguments as the call. The temporary vector lives
    // until the end of the full expression, so its data pointer is good for this one call and must
    // not be kept.
    EXPECT_EQ(pixels.resultCount(std::vector<Value>{frame}.data()), 120u);
    EXPECT_EQ(run("atPos", 1, {intValue(119), image}).i, 119);
    // With the height at 10, width 1000 asks for 10000 pixels and is cut to the 120 in the buffer,
    // while width 5 gives 50. The last entry puts the width back to 12, which the histogram total
    // below relies on.
    for (const auto& [width, count] : {std::pair<int, unsigned>{1000, 120u}, {5, 50u}, {0, 0u}, {12, 120u}}) {
        run("Kestrane_setWidth", 0, {frame, intValue(width)});
        EXPECT_EQ(pixels.resultCount(std::vector<Value>{frame}.data()), count) << width;
    }

    const Form& histogram = op("Kestrane_histogram").forms[0];
    Value bins = run("Kestrane_histogram", 0, {frame});
    EXPECT_EQ(histogram.ownership, KB::Ownership::LibraryArray);
    // The number of bins is fixed at 17, so the count needs no arguments and null will do.
    EXPECT_EQ(histogram.resultCount(nullptr), 17u);
    int total = 0;
    // A pixel falls into exactly one bin, so the bins have to add up to 12 * 10 = 120 whatever the
    // values are.
    for (int b = 0; b < 17; ++b) total += run("atPos", 0, {intValue(b), bins}).i;
    EXPECT_EQ(total, 120);
    // A LibraryArray belongs to the caller and was made with new[], so it has to go through
    // delete[] with its real element type; the void pointer in the value does not carry that type.
    delete[] static_cast<int*>(bins.pointer);

    const Form& radial = op("Kestrane_radial").forms[1];
    Value rings = run("Kestrane_radial", 1, {frame, intValue(4)});
    // Four rings give five values, the last one being the mean of the pixels beyond the outermost
    // ring.
    EXPECT_EQ(radial.resultCount(std::vector<Value>{frame, intValue(4)}.data()), 5u);
    delete[] static_cast<float*>(rings.pointer);

    // byteSwap of one pixel, the 32-bit form.
    run("byteSwap", 1, {image});
    // Pixel 0 holds 0, which reads the same in either byte order. The next pixel is given four
    // different bytes, so that a swap of the whole 32-bit value can be told from a swap of 16-bit
    // halves.
    EXPECT_EQ(static_cast<unsigned*>(image.pointer)[0], 0u);
    static_cast<unsigned*>(image.pointer)[1] = 0x01020304u;
    run("byteSwap", 1, {pointer(static_cast<unsigned*>(image.pointer) + 1)});
    EXPECT_EQ(static_cast<unsigned*>(image.pointer)[1], 0x04030201u);

    // The library's failures come out of the call as its exception.
    EXPECT_THROW(run("Kestrane_getPixelAt", 0, {frame, intValue(12), intValue(0)}), KT::KestraneException);

    run("delete_Kestrane", 0, {frame});
}

TEST_F(FrameCalls, StringsPeaksAndTexts) {
    // guessFormat takes and gives a std::string by handle.
    std::string name = path;
    Value format = run("guessFormat", 0, {pointer(&name)});
    EXPECT_EQ(op("guessFormat").forms[0].ownership, KB::Ownership::NewString);
    EXPECT_EQ(*static_cast<std::string*>(format.pointer), "adsc");
    // NewString hands over a std::string on the heap; it has to be deleted as that type, not as a
    // character array.
    delete static_cast<std::string*>(format.pointer);

    Value list = run("new_PeakList", 0, {});
    Value x{}, y{}, intensity{};
    x.f = 1.5f;
    y.f = 2.5f;
    intensity.f = 9;
    run("PeakList_add", 0, {list, x, y, intensity});
    EXPECT_EQ(run("PeakList_length", 0, {list}).i, 1);
    Value held = run("PeakList_get", 0, {list, intValue(0)});
    EXPECT_FLOAT_EQ(run("Peak_y_get", 0, {held}).f, 2.5f);
    // A copy by value: the list gets its own record.
    run("PeakList_add", 1, {list, held});
    EXPECT_EQ(run("PeakList_length", 0, {list}).i, 2);

    const Form& pop = op("PeakList_pop").forms[0];
    EXPECT_EQ(pop.ownership, KB::Ownership::OwnedCopy);
    // The flag marks a call after which storage handed out earlier may no longer hold, so the test
    // does not touch held again once the peak is popped.
    EXPECT_TRUE(pop.flags & KB::kReplacesStorage);
    Value popped = run("PeakList_pop", 0, {list, intValue(0)});
    EXPECT_FLOAT_EQ(static_cast<Peak*>(popped.pointer)->x, 1.5f);
    // The popped peak is a copy owned by the caller and needs its own delete_Peak, apart from the
    // list, which is back to one peak.
    run("delete_Peak", 0, {popped});
    EXPECT_EQ(run("PeakList_length", 0, {list}).i, 1);

    // Peak_p_set copies three floats; setters leave a null record alone.
    Value record = run("new_Peak", 0, {});
    float p[3] = {1, 2, 3};
    run("Peak_p_set", 0, {record, pointer(p)});
    Value vector = run("Peak_p_get", 0, {record});
    // Form 3 of atPos reads a float array, and index 2 is the last of the three floats copied in.
    EXPECT_FLOAT_EQ(run("atPos", 3, {intValue(2), vector}).f, 3.0f);
    // Neither this setter nor the second delete_Peak below has a result to check: the test is that
    // a null record passes without a crash.
    run("Peak_x_set", 0, {pointer(nullptr), x});
    run("delete_Peak", 0, {record});
    run("delete_Peak", 0, {pointer(nullptr)});
    run("delete_PeakList", 0, {list});

    // A text made for the caller is released by releaseResult.
    const Form& message = op("KestraneException_getMessage").forms[0];
    // This local hides the fixture's text helper for the rest of the test, so the message is
    // passed as a string handle through pointer.
    std::string text = "boom";
    Value exception = run("new_KestraneException", 1, {pointer(&text)});
    Value copy = run("KestraneException_getMessage", 0, {exception});
    EXPECT_EQ(*static_cast<std::string*>(copy.pointer), "boom");
    delete static_cast<std::string*>(copy.pointer);
    // The value still holds the address of the string deleted just above. If releaseResult took it
    // for a text of its own and freed it, that would be a double free.
    KB::releaseResult(message, copy);  // not a text: nothing happens
    run("delete_KestraneException", 0, {exception});

    // fitCircle writes through its three float & handles.
    float cx = 0, cy = 0, r = 0;
    std::vector<Value> corners(9);
    // Measured from (10, 10) the points lie at (6, 8), (8, -6) and (-10, 0), each at distance 10,
    // so the expected centre and radius are exact and the tolerance covers float rounding alone.
    const float pts[6] = {16, 18, 18, 4, 0, 10};  // on the circle about (10, 10) of radius 10
    for (int i = 0; i < 6; ++i) corners[static_cast<std::size_t>(i)].f = pts[i];
    // Slots 6 to 8 carry the addresses of the locals as the float & arguments, so the locals have
    // to stay alive until the call returns.
    corners[6] = pointer(&cx);
    corners[7] = pointer(&cy);
    corners[8] = pointer(&r);
    EXPECT_EQ(run("fitCircle", 0, corners).i, 0);
    EXPECT_NEAR(cx, 10, 1e-4);
    EXPECT_NEAR(cy, 10, 1e-4);
    EXPECT_NEAR(r, 10, 1e-4);
}

}  // namespace
