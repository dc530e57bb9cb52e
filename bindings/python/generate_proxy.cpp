// Writes kestrane.py: the hand-written proxy module (kestrane.py.in) with
// the faces of the operation table in place of its line "@PROXY_FACES@":
// the module's free functions, each class's methods (those of the object
// alone as getters), the record fields as properties, the registration of
// each class, and __all__.  Run by the build, so that a new row of the
// table has its Python face without an edit here or in the proxy.
//
//   generate_proxy <kestrane.py.in> <kestrane.py>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "bindings/common/operations.h"

namespace {

// The classes in the order the proxy defines them.
const char* const kClasses[] = {"Kestrane", "KestraneException", "Peak", "PeakList", "ProfPeak", "Profile"};

bool startsWith(const std::string& text, const std::string& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }
bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The class an operation is a method of, or null.
const char* classOf(const KB::Operation& op) {
    const KB::Form& form = op.forms[0];
    if (!form.isMethod) return nullptr;
    return KB::javaClassName(form.params[0].type);
}

bool takesObjectAlone(const KB::Operation& op) {
    for (int k = 0; k < op.formCount; ++k)
        if (op.forms[k].paramCount != 1) return false;
    return true;
}

// "Peak_x_get" with a "Peak_x_set" beside it: the field x.
bool isFieldAccessor(const std::string& name, const std::string& prefix) {
    if (!endsWith(name, "_get") && !endsWith(name, "_set")) return false;
    const std::string field = name.substr(prefix.size(), name.size() - prefix.size() - 4);
    return KB::findOperation((prefix + field + "_get").c_str()) && KB::findOperation((prefix + field + "_set").c_str());
}

// A list of names as a Python string literal, broken into adjacent
// literals of lines no longer than about 100 characters.
std::string literal(const std::string& names, const std::string& indent) {
    std::string text = "\"", line;
    std::istringstream words(names);
    for (std::string word; words >> word;) {
        if (!line.empty() && line.size() + word.size() > 90) {
            text += line + " \"\n" + indent + "\"";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    return text + line + "\"";
}

std::string faces() {
    std::ostringstream out;
    out << "# ---- The faces of the operation table (made by generate_proxy).\n\n";
    std::string free;
    for (int i = 0; i < KB::operationCount(); ++i) {
        const KB::Operation& op = KB::operationTable()[i];
        const std::string name = op.name;
        if (classOf(op) || startsWith(name, "new_") || startsWith(name, "delete_") || name == "atPos") continue;
        free += (free.empty() ? "" : " ") + name;
    }
    out << "_free_functions(" << literal(free, "                ") << ")\n";
    for (const char* cls : kClasses) {
        const std::string prefix = std::string(cls) + "_";
        std::string getters, others, fields;
        for (int i = 0; i < KB::operationCount(); ++i) {
            const KB::Operation& op = KB::operationTable()[i];
            const char* owner = classOf(op);
            if (!owner || std::strcmp(owner, cls) != 0) continue;
            const std::string name = op.name;
            if (isFieldAccessor(name, prefix)) {
                if (endsWith(name, "_get")) fields += (fields.empty() ? "" : " ") + name.substr(prefix.size(), name.size() - prefix.size() - 4);
                continue;
            }
            std::string& list = takesObjectAlone(op) ? getters : others;
            list += (list.empty() ? "" : " ") + name.substr(prefix.size());
        }
        out << "\n";
        if (!getters.empty() || !others.empty())
            out << "_add_methods(" << cls << ", \"" << prefix << "\",\n             " << literal(getters, "             ")
                << ",\n             " << literal(others, "             ") << ")\n";
        if (!fields.empty()) out << "_record_fields(" << cls << ", " << literal(fields, "               ") << ")\n";
        out << "_lib." << cls << "_swigregister(" << cls << ")\n";
    }
    std::string all;
    for (const char* cls : kClasses) all += std::string(all.empty() ? "" : " ") + cls;
    out << "\n__all__ = (" << literal(all + " KestraneError atPos " + free, "           ") << ").split()\n";
    return out.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: generate_proxy <kestrane.py.in> <kestrane.py>\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "generate_proxy: cannot read " << argv[1] << "\n";
        return 1;
    }
    std::ostringstream text;
    bool placed = false;
    for (std::string line; std::getline(in, line);) {
        if (line == "@PROXY_FACES@") {
            text << faces();
            placed = true;
        } else {
            text << line << "\n";
        }
    }
    if (!placed) {
        std::cerr << "generate_proxy: " << argv[1] << " has no line @PROXY_FACES@\n";
        return 1;
    }
    std::ofstream out(argv[2]);
    out << text.str();
    out.close();
    if (!out) {
        std::cerr << "generate_proxy: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
