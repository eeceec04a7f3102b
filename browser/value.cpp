/*
 * Holds one script value as a type tag plus a separate member for each kind of content, and
 * converts it to and from NPVariant. An object value owns one reference, taken through
 * retainObject and given back by the destructor, and copying, moving and assignment keep that
 * count balanced. fromVariant makes an independent value, while borrowVariant only lends a view of
 * this one.
 */
#include "browser/value.h"

#include <utility>

#include "browser/services.h"

namespace webatm::host {

Value::Value(bool b) : type_(Type::Bool), bool_(b) {}
Value::Value(int32_t i) : type_(Type::Int32), int_(i) {}
Value::Value(double d) : type_(Type::Double), double_(d) {}
Value::Value(std::string s) : type_(Type::String), string_(std::move(s)) {}
Value::Value(std::string_view s) : type_(Type::String), string_(s) {}
// Without this overload a string literal would convert to bool and pick that constructor. A null
// pointer gives an empty string, as std::string cannot be built from null.
Value::Value(const char* s) : type_(Type::String), string_(s ? s : "") {}

Value Value::null() {
    Value v;
    v.type_ = Type::Null;
    return v;
}

Value Value::object(NPObject* obj) {
    // A null pointer becomes the Null type, so an Object value made here has a real object behind
    // it.
    if (!obj) return null();
    Value v;
    v.type_ = Type::Object;
    // Takes a reference of its own; the one the caller holds remains the caller's to release.
    v.object_ = retainObject(obj);
    return v;
}

Value::Value(const Value& other)
    : type_(other.type_), bool_(other.bool_), int_(other.int_), double_(other.double_),
      string_(other.string_), object_(other.object_) {
    // Both copies will release in their destructors, so the second needs its own reference.
    if (object_) retainObject(object_);
}

// The reference moves over without touching the count: the source's pointer is nulled, so its
// destructor releases nothing. Its tag becomes Void, or it would claim to be an Object with no
// object.
Value::Value(Value&& other) noexcept
    : type_(other.type_), bool_(other.bool_), int_(other.int_), double_(other.double_),
      string_(std::move(other.string_)), object_(std::exchange(other.object_, nullptr)) {
    other.type_ = Type::Void;
}

// The parameter is already a copy or a moved value, so swapping is enough. The old contents leave
// with the parameter, whose destructor releases any old object; assigning a value to itself works
// too.
Value& Value::operator=(Value other) noexcept {
    std::swap(type_, other.type_);
    std::swap(bool_, other.bool_);
    std::swap(int_, other.int_);
    std::swap(double_, other.double_);
    std::swap(string_, other.string_);
    std::swap(object_, other.object_);
    return *this;
}

Value::~Value() {
    if (object_) releaseObject(object_);
}

Value Value::fromVariant(const NPVariant& variant) {
    switch (variant.type) {
    case NPVariantType_Void: return Value();
    case NPVariantType_Null: return null();
    case NPVariantType_Bool: return Value(variant.value.boolValue);
    case NPVariantType_Int32: return Value(variant.value.intValue);
    case NPVariantType_Double: return Value(variant.value.doubleValue);
    case NPVariantType_String: {
        const NPString& s = variant.value.stringValue;
        if (!s.UTF8Characters) return Value(std::string());
        // The length is passed explicitly, as an NPString need not end in a NUL and may contain
        // some.
        return Value(std::string(s.UTF8Characters, s.UTF8Length));
    }
    case NPVariantType_Object: return object(variant.value.objectValue);
    }
    // Reached only when the tag is none of the known variant types.
    return Value();
}

// Nothing is copied or retained: a string points into string_ and an object is passed without a
// new reference. The variant is good only while this Value lives unchanged, and it must not be
// given to releaseVariant.
NPVariant Value::borrowVariant() const {
    NPVariant v;
    VOID_TO_NPVARIANT(v);
    switch (type_) {
    case Type::Void: break;
    case Type::Null: NULL_TO_NPVARIANT(v); break;
    case Type::Bool: BOOLEAN_TO_NPVARIANT(bool_, v); break;
    case Type::Int32: INT32_TO_NPVARIANT(int_, v); break;
    case Type::Double: DOUBLE_TO_NPVARIANT(double_, v); break;
    case Type::String: STRINGN_TO_NPVARIANT(string_.data(), string_.size(), v); break;
    case Type::Object: OBJECT_TO_NPVARIANT(object_, v); break;
    }
    return v;
}

const std::string& Value::asString() const {
    static const std::string empty;
    // Returning a reference requires an object that outlives the call, hence the static empty
    // string for the other types.
    return type_ == Type::String ? string_ : empty;
}

bool operator==(const Value& a, const Value& b) {
    // Types are not converted: Int32 1 and Double 1.0 differ.
    if (a.type_ != b.type_) return false;
    switch (a.type_) {
    case Value::Type::Void:
    case Value::Type::Null: return true;
    case Value::Type::Bool: return a.bool_ == b.bool_;
    case Value::Type::Int32: return a.int_ == b.int_;
    // Plain floating-point comparison, so a NaN value is unequal even to itself.
    case Value::Type::Double: return a.double_ == b.double_;
    case Value::Type::String: return a.string_ == b.string_;
    // Objects are equal by identity; their properties are not compared.
    case Value::Type::Object: return a.object_ == b.object_;
    }
    return false;
}

std::string_view typeName(Value::Type type) {
    switch (type) {
    case Value::Type::Void: return "Void";
    case Value::Type::Null: return "Null";
    case Value::Type::Bool: return "Bool";
    case Value::Type::Int32: return "Int32";
    case Value::Type::Double: return "Double";
    case Value::Type::String: return "String";
    case Value::Type::Object: return "Object";
    }
    return "?";
}

// Writes the type name and then the content, such as Int32(5) or Bool(true); Void and Null print
// the name alone. Strings are written as they are, without escaping quotes inside them.
std::ostream& operator<<(std::ostream& out, const Value& value) {
    out << typeName(value.type());
    switch (value.type()) {
    case Value::Type::Void:
    case Value::Type::Null: break;
    case Value::Type::Bool: out << (value.asBool() ? "(true)" : "(false)"); break;
    case Value::Type::Int32: out << '(' << value.asInt() << ')'; break;
    case Value::Type::Double: out << '(' << value.asDouble() << ')'; break;
    case Value::Type::String: out << "(\"" << value.asString() << "\")"; break;
    case Value::Type::Object: out << '(' << static_cast<const void*>(value.asObject()) << ')'; break;
    }
    return out;
}

}  // namespace webatm::host
