#include "bindings/tcl/tcl_objects.h"

#include <cstring>
#include <string>

#include "bindings/common/owned_pointers.h"
#include "bindings/common/registry.h"
#include "bindings/tcl/tcl_commands.h"
#include "bindings/tcl/tcl_runtime.h"

namespace kestrane_tcl {

namespace {

struct InstanceRecord {
    Tcl_Obj* handleObject;
    void* address;
    ClassRecord* classRecord;
    bool owner;
    Tcl_Command commandToken;
};

const char* const kClassNames[] = {"Kestrane", "KestraneException", "PeakList", "Profile", "Peak", "ProfPeak"};

bool startsWith(const char* text, const std::string& prefix) {
    return std::strncmp(text, prefix.c_str(), prefix.size()) == 0;
}

bool endsWith(const std::string& text, const char* suffix) {
    std::size_t n = std::strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// Methods are the operations named <class>_<method>; the field accessors
// <class>_<field>_get / _set of the two plain records are attributes.
ClassRecord makeClassRecord(const char* className) {
    ClassRecord record;
    record.className = className;
    record.typeIndex = -1;
    record.constructorCommand = KB::findOperation((std::string("new_") + className).c_str());
    const std::string prefix = std::string(className) + "_";
    const KB::Operation* ops = KB::operationTable();
    std::vector<std::string> fields;
    for (int i = 0; i < KB::operationCount(); ++i) {
        const KB::Operation& op = ops[i];
        if (!startsWith(op.name, prefix)) continue;
        std::string member = op.name + prefix.size();
        if (endsWith(member, "_get") || endsWith(member, "_set")) {
            std::string field = member.substr(0, member.size() - 4);
            bool known = false;
            for (const std::string& f : fields) known = known || f == field;
            if (!known) fields.push_back(field);
        } else {
            record.methodTable.push_back({op.name + prefix.size(), &op});
        }
    }
    for (const std::string& field : fields) {
        record.attributeTable.push_back({"-" + field,
                                         KB::findOperation((prefix + field + "_get").c_str()),
                                         KB::findOperation((prefix + field + "_set").c_str())});
    }
    if (record.constructorCommand != nullptr)
        record.typeIndex = KB::typeIndex(record.constructorCommand->forms[0].result);
    return record;
}

// Destroys what an owning command holds; the registry leaves alone what is
// gone already or is a record held by another object (a peak of a list
// acquired by a script), whose memory its owner holds.
void destroyOwned(const InstanceRecord& instance) {
    try {
        KB::destroyObject(instance.classRecord->typeIndex, instance.address);
    } catch (...) {
        // The library's destructors do not throw; a command deletion has no way to report one.
    }
}

void deleteInstance(ClientData clientData) {
    InstanceRecord* instance = static_cast<InstanceRecord*>(clientData);
    // A command made with -this over a relabelled handle (a frame's address
    // under the name of a list) has nothing to destroy, and the address
    // stays owned by the command of the object that really lives there.
    if (instance->owner && !KB::knownAsOtherType(instance->classRecord->typeIndex, instance->address) &&
        KB::disownPointer(instance->address))
        destroyOwned(*instance);
    Tcl_DecrRefCount(instance->handleObject);
    delete instance;
}

int objectCommand(ClientData clientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);

Tcl_Command makeObjectCommand(Tcl_Interp* interp, const char* name, Tcl_Obj* handle, void* address,
                              ClassRecord* classRecord, bool owner) {
    InstanceRecord* instance = new InstanceRecord{handle, address, classRecord, owner, nullptr};
    Tcl_IncrRefCount(handle);
    instance->commandToken = Tcl_CreateObjCommand(interp, name, objectCommand, instance, deleteInstance);
    return instance->commandToken;
}

int fail(Tcl_Interp* interp, const char* message) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj(message, -1));
    return TCL_ERROR;
}

bool standsAsWord(const std::string& text, const char* name) {
    std::string blankName = std::string(" ") + name;
    std::size_t at = text.find(':');
    for (std::size_t pos = text.find(blankName, at); pos != std::string::npos; pos = text.find(blankName, pos + 1)) {
        std::size_t after = pos + blankName.size();
        if (after == text.size() || text[after] == ' ') return true;
    }
    return false;
}

int invalidMethod(Tcl_Interp* interp, const ClassRecord& record) {
    std::string text = "Invalid method. Must be one of: configure cget -acquire -disown -delete";
    for (const MethodRow& row : record.methodTable)
        if (!standsAsWord(text, row.name)) text += std::string(" ") + row.name;
    return fail(interp, text.c_str());
}

// Calls a plain command with the object's handle as its self: the words
// first, handle, then the rest.
int callWithHandle(Tcl_Interp* interp, const KB::Operation& op, Tcl_Obj* first, Tcl_Obj* handle,
                   int extra, Tcl_Obj* const rest[]) {
    Tcl_Obj* words[3] = {first, handle, extra > 0 ? rest[0] : nullptr};
    return runOperation(interp, op, extra + 2, words);
}

// What a subcommand needs of its object command, held apart from the
// InstanceRecord: a word may name a command whose cget -this runs a script
// that deletes this very command (and frees its record) in the middle.
struct ObjectView {
    Tcl_Obj* handle;  // a reference is held while the subcommand runs
    const ClassRecord& record;
    void* address;
};

int cget(Tcl_Interp* interp, const ObjectView& object, int objc, Tcl_Obj* const objv[]) {
    if (objc < 3) return fail(interp, "wrong # args.");
    const char* name = Tcl_GetString(objv[2]);
    for (const AttributeRow& row : object.record.attributeTable)
        if (row.get != nullptr && row.name == name)
            return callWithHandle(interp, *row.get, objv[0], object.handle, 0, nullptr);
    if (std::strcmp(name, "-this") == 0) {
        Tcl_SetObjResult(interp, Tcl_DuplicateObj(object.handle));
        return TCL_OK;
    }
    if (std::strcmp(name, "-thisown") == 0) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj(KB::isOwnedPointer(object.address) ? "1" : "0", 1));
        return TCL_OK;
    }
    return fail(interp, "Invalid attribute name.");
}

int configure(Tcl_Interp* interp, const ObjectView& object, int objc, Tcl_Obj* const objv[]) {
    // An odd count would leave the last name without a value: refused before
    // anything is set.
    if (objc < 4 || (objc - 2) % 2 != 0) return fail(interp, "wrong # args.");
    bool allMatched = true;
    for (int i = 2; i + 1 < objc; i += 2) {
        const char* name = Tcl_GetString(objv[i]);
        bool matched = false;
        for (const AttributeRow& row : object.record.attributeTable) {
            if (row.set == nullptr || row.name != name) continue;
            matched = true;
            int status = callWithHandle(interp, *row.set, objv[i - 1], object.handle, 1, &objv[i + 1]);
            if (status != TCL_OK) return status;
        }
        allMatched = allMatched && matched;
    }
    if (!allMatched) return fail(interp, "Invalid attribute name.");
    return TCL_OK;
}

int callMethod(Tcl_Interp* interp, const ObjectView& object, int objc, Tcl_Obj* const objv[]) {
    const char* method = Tcl_GetString(objv[1]);
    for (const MethodRow& row : object.record.methodTable) {
        if (std::strcmp(row.name, method) != 0) continue;
        // The method's own words follow the handle; the command name stays.
        Tcl_Obj* fixed[16];
        std::vector<Tcl_Obj*> many;
        Tcl_Obj** words = fixed;
        if (objc > 16) {
            many.resize(objc);
            words = many.data();
        }
        for (int i = 0; i < objc; ++i) words[i] = objv[i];
        words[1] = object.handle;
        return runOperation(interp, *row.operation, objc, words);
    }
    if (std::strcmp(method, "cget") == 0) return cget(interp, object, objc, objv);
    if (std::strcmp(method, "configure") == 0) return configure(interp, object, objc, objv);
    return invalidMethod(interp, object.record);
}

int objectCommand(ClientData clientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    InstanceRecord* instance = static_cast<InstanceRecord*>(clientData);
    if (objc < 2) return fail(interp, "wrong # args.");
    const char* subcommand = Tcl_GetString(objv[1]);
    if (std::strcmp(subcommand, "-acquire") == 0) {
        instance->owner = true;
        KB::ownPointer(instance->address);
        return TCL_OK;
    }
    if (std::strcmp(subcommand, "-disown") == 0) {
        if (instance->owner) KB::disownPointer(instance->address);
        instance->owner = false;
        return TCL_OK;
    }
    if (std::strcmp(subcommand, "-delete") == 0) {
        Tcl_DeleteCommandFromToken(interp, instance->commandToken);
        return TCL_OK;
    }
    ObjectView object{instance->handleObject, *instance->classRecord, instance->address};
    Tcl_IncrRefCount(object.handle);
    int status = callMethod(interp, object, objc, objv);
    Tcl_DecrRefCount(object.handle);
    return status;
}

}  // namespace

std::vector<ClassRecord>& classRecords() {
    // Never destroyed: object commands may be deleted while the process exits.
    static std::vector<ClassRecord>* records = [] {
        auto* made = new std::vector<ClassRecord>;
        for (const char* name : kClassNames) made->push_back(makeClassRecord(name));
        return made;
    }();
    return *records;
}

void attachClassRecords() {
    for (ClassRecord& record : classRecords())
        if (record.typeIndex >= 0) KB::localType(record.typeIndex).classData = &record;
}

int classCommand(ClientData clientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    ClassRecord* record = static_cast<ClassRecord*>(clientData);
    if (record == nullptr) return fail(interp, "swig: internal runtime error. No class object defined.");
    const char* name = nullptr;
    Tcl_Obj* handleWord = nullptr;
    int firstArgument = 0;
    if (objc > 1) {
        const char* word1 = Tcl_GetString(objv[1]);
        if (std::strcmp(word1, "-this") == 0) {
            if (objc < 3) return fail(interp, "wrong # args.");
            handleWord = objv[2];
        } else if (std::strcmp(word1, "-args") == 0) {
            firstArgument = 1;
        } else {
            name = word1;
            firstArgument = 1;
            if (objc > 2 && std::strcmp(Tcl_GetString(objv[2]), "-this") == 0) {
                if (objc < 4) return fail(interp, "wrong # args.");
                handleWord = objv[3];
            }
        }
    }
    bool owner = handleWord == nullptr;
    std::string text;
    if (handleWord != nullptr) {
        text = Tcl_GetString(handleWord);
    } else {
        if (record->constructorCommand == nullptr) return fail(interp, "No constructor available.");
        int status = runOperation(interp, *record->constructorCommand, objc - firstArgument, objv + firstArgument);
        if (status != TCL_OK) return status;
        text = Tcl_GetStringResult(interp);
    }
    std::string commandName = name != nullptr ? name : text;
    void* address = nullptr;
    if (convertHandle(interp, text.c_str(), &address, typeRecord(record->typeIndex), 0) != 0) return TCL_ERROR;
    Tcl_Obj* handle = Tcl_NewStringObj(text.c_str(), static_cast<int>(text.size()));
    if (owner) KB::ownPointer(address);
    makeObjectCommand(interp, commandName.c_str(), handle, address, record, owner);
    return TCL_OK;
}

Tcl_Obj* newInstanceHandle(Tcl_Interp* interp, void* address, KB::TypeRecord* type, bool own) {
    Tcl_Obj* handle = newPointerHandle(address, type);
    ClassRecord* record = type != nullptr ? static_cast<ClassRecord*>(type->classData) : nullptr;
    // A null result is "NULL", which needs no command; only class objects have commands.
    if (address != nullptr && record != nullptr) {
        const char* name = Tcl_GetString(handle);
        Tcl_CmdInfo info;
        if (own || !Tcl_GetCommandInfo(interp, name, &info)) {
            makeObjectCommand(interp, name, handle, address, record, own);
            if (own) KB::ownPointer(address);
        }
    }
    return handle;
}

}  // namespace kestrane_tcl
