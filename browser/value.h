// A script value as the browser stand-in hands it to, and takes it from, a
// plug-in object: the seven NPRuntime variant kinds, held by value. Strings
// may hold embedded NULs; an object value keeps one reference of its own.
#ifndef WEBATM_HOST_VALUE_H
#define WEBATM_HOST_VALUE_H

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "npapi/npruntime.h"

namespace webatm::host {

class Value {
public:
    enum class Type { Void, Null, Bool, Int32, Double, String, Object };

    Value() = default;  // void
    explicit Value(bool b);
    explicit Value(int32_t i);
    explicit Value(double d);
    explicit Value(std::string s);
    explicit Value(std::string_view s);
    explicit Value(const char* s);
    static Value null();
    // Takes a reference of its own on the object (released with the value).
    static Value object(NPObject* obj);

    Value(const Value& other);
    Value(Value&& other) noexcept;
    Value& operator=(Value other) noexcept;
    ~Value();

    // A copy of the variant's value; the variant itself is left as it is
    // (the caller still releases it if it owns it).
    static Value fromVariant(const NPVariant& variant);
    // A borrowed variant: its string points into this value and its object
    // carries no reference of its own, so it is valid while this value lives
    // and must not be released.
    NPVariant borrowVariant() const;

    Type type() const { return type_; }
    bool isVoid() const { return type_ == Type::Void; }
    bool isNull() const { return type_ == Type::Null; }
    bool isBool() const { return type_ == Type::Bool; }
    bool isInt() const { return type_ == Type::Int32; }
    bool isDouble() const { return type_ == Type::Double; }
    bool isString() const { return type_ == Type::String; }
    bool isObject() const { return type_ == Type::Object; }

    // Each accessor answers a neutral value (false, 0, "", null) when the
    // value is of another kind.
    bool asBool() const { return type_ == Type::Bool && bool_; }
    int32_t asInt() const { return type_ == Type::Int32 ? int_ : 0; }
    double asDouble() const { return type_ == Type::Double ? double_ : 0.0; }
    const std::string& asString() const;
    NPObject* asObject() const { return type_ == Type::Object ? object_ : nullptr; }

    // Same kind and same value (objects: the same object).
    friend bool operator==(const Value& a, const Value& b);

private:
    Type type_ = Type::Void;
    bool bool_ = false;
    int32_t int_ = 0;
    double double_ = 0.0;
    std::string string_;
    NPObject* object_ = nullptr;
};

std::string_view typeName(Value::Type type);
// Readable form for test messages: Int32(5), String("abc"), Null, ...
std::ostream& operator<<(std::ostream& out, const Value& value);

}  // namespace webatm::host

#endif
