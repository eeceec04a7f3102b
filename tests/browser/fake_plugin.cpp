// A minimal NPAPI plug-in for testing the browser stand-in from the plug-in's
// side: it keeps the browser table it was given, reads the page address the
// way a plug-in does (and releases what it reads, as NPRuntime asks), and
// gives each instance an object with a few properties and methods.
//
// Object "fake":
//   url      (read)        the page address read at NPP_New
//   stored   (read/write)  any variant, strings kept byte for byte
//   storedType (read)      the kind of the variant last stored: "Int32", ...
//   count(args...)         number of arguments, as Int32
//   fail()                 invoke answers false
// Embed attribute fail="1" makes NPP_New fail with NPERR_GENERIC_ERROR.
#include <cstdlib>
#include <cstring>
#include <string>

#include "npapi/npfunctions.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

NPNetscapeFuncs browser;
NPPluginFuncs* handedTable = nullptr;
int instancesAlive = 0;

struct FakeObject {
    NPObject base;
    std::string url;
    NPVariantType storedType = NPVariantType_Void;
    NPVariant stored{};
    std::string storedText;
};

FakeObject* fake(NPObject* obj) { return reinterpret_cast<FakeObject*>(obj); }

NPObject* allocate(NPP, NPClass*) {
    void* mem = browser.memalloc(sizeof(FakeObject));
    return mem ? &(new (mem) FakeObject)->base : nullptr;
}

void deallocate(NPObject* obj) {
    fake(obj)->~FakeObject();
    browser.memfree(obj);
}

bool is(NPIdentifier id, const char* name) { return id == browser.getstringidentifier(name); }

bool hasMethod(NPObject*, NPIdentifier name) { return is(name, "count") || is(name, "fail"); }

bool invoke(NPObject*, NPIdentifier name, const NPVariant*, uint32_t argc, NPVariant* result) {
    if (!is(name, "count")) return false;
    INT32_TO_NPVARIANT(static_cast<int32_t>(argc), *result);
    return true;
}

bool hasProperty(NPObject*, NPIdentifier name) {
    return is(name, "url") || is(name, "stored") || is(name, "storedType");
}

const char* typeName(NPVariantType type) {
    static const char* const names[] = {"Void", "Null", "Bool", "Int32", "Double", "String", "Object"};
    return names[type];
}

// A string handed to the browser is the browser's: it comes from its allocator.
void giveString(const std::string& text, NPVariant* result) {
    auto* chars = static_cast<char*>(browser.memalloc(static_cast<uint32_t>(text.size() + 1)));
    std::memcpy(chars, text.data(), text.size() + 1);
    STRINGN_TO_NPVARIANT(chars, text.size(), *result);
}

bool getProperty(NPObject* obj, NPIdentifier name, NPVariant* result) {
    FakeObject* f = fake(obj);
    if (is(name, "url")) {
        giveString(f->url, result);
        return true;
    }
    if (is(name, "storedType")) {
        giveString(typeName(f->storedType), result);
        return true;
    }
    if (!is(name, "stored")) return false;
    if (f->storedType == NPVariantType_String) {
        giveString(f->storedText, result);
    } else {
        *result = f->stored;
        if (f->storedType == NPVariantType_Object) browser.retainobject(result->value.objectValue);
    }
    return true;
}

void clearStored(FakeObject* f) {
    if (f->storedType == NPVariantType_Object) browser.releaseobject(f->stored.value.objectValue);
    f->storedType = NPVariantType_Void;
    VOID_TO_NPVARIANT(f->stored);
}

bool setProperty(NPObject* obj, NPIdentifier name, const NPVariant* value) {
    if (!is(name, "stored")) return false;
    FakeObject* f = fake(obj);
    clearStored(f);
    f->storedType = value->type;
    if (value->type == NPVariantType_String) {
        const NPString& s = value->value.stringValue;
        f->storedText.assign(s.UTF8Characters, s.UTF8Length);
    } else {
        f->stored = *value;
        if (value->type == NPVariantType_Object) browser.retainobject(value->value.objectValue);
    }
    return true;
}

void invalidate(NPObject* obj) { clearStored(fake(obj)); }

NPClass fakeClass = {NP_CLASS_STRUCT_VERSION, allocate, deallocate, invalidate, hasMethod, invoke,
                     nullptr, hasProperty, getProperty, setProperty, nullptr, nullptr, nullptr};

// window.location.href, each variant released after use.
std::string readPageAddress(NPP instance) {
    NPObject* window = nullptr;
    if (browser.getvalue(instance, NPNVWindowNPObject, &window) != NPERR_NO_ERROR) return "";
    std::string href;
    NPVariant location;
    if (browser.getproperty(instance, window, browser.getstringidentifier("location"), &location)) {
        NPVariant text;
        if (location.type == NPVariantType_Object &&
            browser.getproperty(instance, location.value.objectValue,
                                browser.getstringidentifier("href"), &text)) {
            if (text.type == NPVariantType_String)
                href.assign(text.value.stringValue.UTF8Characters, text.value.stringValue.UTF8Length);
            browser.releasevariantvalue(&text);
        }
        browser.releasevariantvalue(&location);
    }
    browser.releaseobject(window);
    return href;
}

NPError newInstance(NPMIMEType, NPP instance, uint16_t, int16_t argc, char* argn[], char* argv[],
                    NPSavedData*) {
    for (int16_t i = 0; i < argc; ++i)
        if (std::strcmp(argn[i], "fail") == 0 && std::strcmp(argv[i], "1") == 0)
            return NPERR_GENERIC_ERROR;
    NPObject* obj = browser.createobject(instance, &fakeClass);
    if (!obj) return NPERR_OUT_OF_MEMORY_ERROR;
    fake(obj)->url = readPageAddress(instance);
    instance->pdata = obj;
    ++instancesAlive;
    return NPERR_NO_ERROR;
}

NPError destroyInstance(NPP instance, NPSavedData**) {
    auto* obj = static_cast<NPObject*>(instance->pdata);
    fakeClass.invalidate(obj);
    browser.releaseobject(obj);
    instance->pdata = nullptr;
    --instancesAlive;
    return NPERR_NO_ERROR;
}

NPError getValue(NPP instance, NPPVariable variable, void* value) {
    if (variable != NPPVpluginScriptableNPObject) return NPERR_GENERIC_ERROR;
    *static_cast<NPObject**>(value) = browser.retainobject(static_cast<NPObject*>(instance->pdata));
    return NPERR_NO_ERROR;
}

}  // namespace

FAKE_EXPORT const char* NP_GetMIMEDescription() { return "application/x-fake:fk:Fake plug-in"; }

FAKE_EXPORT NPError NP_Initialize(NPNetscapeFuncs* bFuncs, NPPluginFuncs* pFuncs) {
    if (!bFuncs || !pFuncs) return NPERR_INVALID_FUNCTABLE_ERROR;
    if (std::getenv("FAKE_PLUGIN_REFUSE_INIT")) return NPERR_INCOMPATIBLE_VERSION_ERROR;
    browser = *bFuncs;
    handedTable = pFuncs;
    pFuncs->newp = newInstance;
    pFuncs->destroy = destroyInstance;
    pFuncs->getvalue = getValue;
    return NPERR_NO_ERROR;
}

FAKE_EXPORT NPError NP_Shutdown() { return NPERR_NO_ERROR; }

// For the tests: what the browser handed over.
FAKE_EXPORT const NPNetscapeFuncs* fake_browser_table() { return &browser; }
FAKE_EXPORT int fake_instances_alive() { return instancesAlive; }
