/*
 * Binds C++ members to type-erased Values. TypeBuilder turns a member pointer into a FieldInfo
 * whose closures take the owner as void* and convert through the FieldTraits specialisation for
 * the member's type. Specialisations nest: a list of records converts each element with the record
 * traits, which run the setters of the record's own fields. Lists and records are converted into a
 * temporary and moved into place at the end, so a FieldError part way leaves the old value. The
 * void* is not checked, so callers must pass the address of the very class the builder was made
 * for.
 */
#pragma once

// The type registry: each component type (and each plain record type used in
// component fields) names its fields and its bindable operations in a describe
// function. Scene files set fields through it, buttons and animation events
// call operations through it, scripts and reports read fields through it.
//
//   struct Mover : Component {
//       float speed = 1;  Ref<SceneObject> target;
//       void Jump();  void Select(int i);
//       static void describe(TypeBuilder<Mover>& t) {
//           t.field("speed", &Mover::speed).field("target", &Mover::target);
//           t.field("lives", &Mover::lives).range(0, 9);  // content outside is refused
//           t.op("Jump", &Mover::Jump).op("Select", &Mover::Select);
//       }
//   };
//   TypeRegistry::global().add<Mover>("Mover");

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "engine/core/Value.h"

namespace rr {

// Only declared here; templates below that cast to or from Component need its full definition
// where they are instantiated.
class Component;
class SceneObject;
struct RecordInfo;

// A field of the wrong type, an unknown field or operation.
class FieldError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A new kind also needs a label in TypeDesc::name, which otherwise gives "?". Enum members of any
// type are described as Int.
enum class FieldKind {
    Bool,
    Int,
    Float,
    Double,
    String,
    Color,
    Vec2,
    Vec3,
    Quat,
    ObjectRef,
    ComponentRef,
    Asset,
    List,
    Record
};

// The run-time description of a field's type. A member marked with a kind is filled for that kind
// only and is otherwise empty or null, so look at `kind` first.
struct TypeDesc {
    FieldKind kind = FieldKind::Int;
    std::string assetKind;                          // Asset
    // std::type_index has no default constructor, so typeid(void) stands for no class.
    std::type_index refType = typeid(void);         // ComponentRef target class
    // Tests with dynamic_cast, so it also takes classes derived from the target, which comparing
    // refType would not.
    std::function<bool(const Component*)> accepts;  // ComponentRef: is it a target?
    // A pointer, because a TypeDesc cannot contain another by value; copies of a list description
    // share the element's.
    std::shared_ptr<const TypeDesc> element;        // List
    std::function<const RecordInfo*()> record;      // Record
    std::string name() const;                       // "float", "list<vec3>", ...
    static TypeDesc of(FieldKind k) {
        TypeDesc d;
        d.kind = k;
        return d;
    }
};

// The values a numeric field takes, both ends included. It applies to every
// number of the value: each axis of a vector, each element of a list.
struct FieldRange {
    double min = 0;
    double max = 0;
};

// Throws FieldError ("must be from 0 to 9, not 12") when a number of the
// value lies outside the range.
void checkRange(const Value& v, const FieldRange& range);

// One named field with its type-erased accessors. Both take the owner that the describing
// TypeBuilder was made for, passed as void*.
struct FieldInfo {
    std::string name;
    TypeDesc type;
    // Tells readers what the limits are. The check itself is built into `set`, so changing this
    // value alone does not change what is accepted.
    std::optional<FieldRange> range;  // set with TypeBuilder::range
    std::function<Value(const void* owner)> get;
    std::function<void(void* owner, const Value&)> set;  // throws FieldError
};

struct OpInfo {
    std::string name;
    bool takesInt = false;
    // One signature serves both forms; when takesInt is false the int is ignored.
    std::function<void(void* owner, int)> call;
};

struct RecordInfo {
    std::string name;
    // In the order they were described, which is also the order a record's values are written out.
    std::vector<FieldInfo> fields;
    const FieldInfo* field(std::string_view n) const;
};

// Separate bits, to be combined with |: Update and LateUpdate together are 2 + 4 = 6.
enum CallbackMask : uint32_t { kCbFixedUpdate = 1, kCbUpdate = 2, kCbLateUpdate = 4 };

struct TypeInfo {
    std::string name;
    std::type_index cppType = typeid(void);
    std::function<std::unique_ptr<Component>()> create;
    // Turns a Component* into the owner address that the closures in `fields` and `ops` cast back
    // from void*. Run it before calling one of them directly; get, set and call below do so
    // themselves.
    std::function<void*(Component*)> toOwner;
    // A combination of CallbackMask bits.
    uint32_t callbacks = 0;
    std::vector<FieldInfo> fields;
    std::vector<OpInfo> ops;

    const FieldInfo* field(std::string_view n) const;
    const OpInfo* op(std::string_view n) const;
    // Named access; each throws FieldError naming the type and member.
    Value get(const Component& c, std::string_view fieldName) const;
    void set(Component& c, std::string_view fieldName, const Value& v) const;
    // nullopt means that no argument was given, which differs from passing 0: an operation that
    // takes an int refuses the first and accepts the second.
    void call(Component& c, std::string_view opName, std::optional<int> arg = std::nullopt) const;
};

// ---- conversion between C++ field types and Value ----

template <class M, class = void>
struct FieldTraits;  // specialised below; an unsupported field type fails here

namespace detail {
[[noreturn]] void badValue(const TypeDesc& want, const Value& got);
template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type {};
template <class T>
struct IsAsset : std::false_type {};
template <class T>
struct IsAsset<AssetHandle<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T, class = void>
struct HasDescribe : std::false_type {};
// Chosen when &T::describe is a valid expression. Without such a member, or with an overloaded
// one, substitution fails quietly and the false version above applies.
template <class T>
struct HasDescribe<T, std::void_t<decltype(&T::describe)>> : std::true_type {};
}  // namespace detail

// Only declares fromValue; a type added to this list also needs its definition in
// TypeRegistry.cpp, or linking fails.
#define RR_SIMPLE_TRAIT(CppType, Kind)                                   \
    template <>                                                          \
    struct FieldTraits<CppType> {                                        \
        static TypeDesc desc() { return TypeDesc::of(FieldKind::Kind); } \
        static Value toValue(const CppType& x) { return Value(x); }      \
        static void fromValue(const Value& v, CppType& out);             \
    };
RR_SIMPLE_TRAIT(bool, Bool)
RR_SIMPLE_TRAIT(int32_t, Int)
RR_SIMPLE_TRAIT(float, Float)
RR_SIMPLE_TRAIT(double, Double)
RR_SIMPLE_TRAIT(std::string, String)
RR_SIMPLE_TRAIT(Color, Color)
RR_SIMPLE_TRAIT(glm::vec2, Vec2)
RR_SIMPLE_TRAIT(glm::vec3, Vec3)
RR_SIMPLE_TRAIT(glm::quat, Quat)
#undef RR_SIMPLE_TRAIT

template <class E>
struct FieldTraits<E, std::enable_if_t<std::is_enum_v<E>>> {
    static TypeDesc desc() { return TypeDesc::of(FieldKind::Int); }
    static Value toValue(const E& x) { return Value(static_cast<int32_t>(x)); }
    // Follows the int rules, so 2.0 is accepted and 2.5 refused. The number is not compared with
    // the enumerators; a range() on the field can limit it.
    static void fromValue(const Value& v, E& out) {
        int32_t i = 0;
        FieldTraits<int32_t>::fromValue(v, i);
        out = static_cast<E>(i);
    }
};

template <>
struct FieldTraits<Ref<SceneObject>> {
    static TypeDesc desc() { return TypeDesc::of(FieldKind::ObjectRef); }
    static Value toValue(const Ref<SceneObject>& x) { return Value(ObjectRefValue{x}); }
    static void fromValue(const Value& v, Ref<SceneObject>& out);
};

// SceneObject is left out because it is not a Component, so the casts below do not apply to it.
template <class T>
struct FieldTraits<Ref<T>, std::enable_if_t<!std::is_same_v<T, SceneObject>>> {
    static TypeDesc desc() {
        TypeDesc d = TypeDesc::of(FieldKind::ComponentRef);
        d.refType = typeid(T);
        d.accepts = [](const Component* c) { return dynamic_cast<const T*>(c) != nullptr; };
        return d;
    }
    // The class is dropped here, as the value holds a Ref<Component>; fromValue finds it again
    // with dynamic_cast.
    static Value toValue(const Ref<T>& x) { return Value(ComponentRefValue{Ref<Component>(x)}); }
    static void fromValue(const Value& v, Ref<T>& out) {
        if (v.isNull()) {
            out.reset();
            return;
        }
        if (!v.is<ComponentRefValue>()) detail::badValue(desc(), v);
        Component* c = v.as<ComponentRefValue>().ref.get();
        // A reference that yields null passes and leaves the field without a target. Only an
        // existing component that is neither a T nor derived from it is refused.
        if (c && !dynamic_cast<T*>(c)) detail::badValue(desc(), v);
        out = Ref<T>(static_cast<T*>(dynamic_cast<T*>(c)));
    }
};

template <class Tag>
struct FieldTraits<AssetHandle<Tag>> {
    static TypeDesc desc() {
        TypeDesc d = TypeDesc::of(FieldKind::Asset);
        d.assetKind = Tag::kKind;
        return d;
    }
    static Value toValue(const AssetHandle<Tag>& x) {
        return Value(AssetRefValue{Tag::kKind, x.path});
    }
    static void fromValue(const Value& v, AssetHandle<Tag>& out) {
        if (v.isNull()) {
            out.path.clear();
            return;
        }
        // A plain string is taken as the path whatever the asset kind, while an AssetRefValue must
        // carry the matching kind.
        if (v.is<std::string>()) {
            out.path = v.as<std::string>();
            return;
        }
        // The kind may be read only after the type test, so the order of the two conditions
        // matters.
        if (!v.is<AssetRefValue>() || v.as<AssetRefValue>().kind != Tag::kKind)
            detail::badValue(desc(), v);
        out.path = v.as<AssetRefValue>().path;
    }
};

template <class T, class A>
struct FieldTraits<std::vector<T, A>> {
    static TypeDesc desc() {
        TypeDesc d = TypeDesc::of(FieldKind::List);
        d.element = std::make_shared<TypeDesc>(FieldTraits<T>::desc());
        return d;
    }
    static Value toValue(const std::vector<T, A>& xs) {
        ValueList out;
        out.reserve(xs.size());
        for (const auto& x : xs) out.push_back(FieldTraits<T>::toValue(x));
        return Value(std::move(out));
    }
    // Replaces the whole list and does not append; an empty list value empties the field. Each
    // element starts from T{}, so a record element that leaves out a name gets the struct's
    // default, not what the old list held at that index.
    static void fromValue(const Value& v, std::vector<T, A>& out) {
        if (!v.is<ValueList>()) detail::badValue(desc(), v);
        const auto& list = v.as<ValueList>();
        std::vector<T, A> tmp(list.size());
        for (size_t i = 0; i < list.size(); ++i) {
            // Through a plain element, as std::vector<bool> hands out proxies.
            T element{};
            try {
                FieldTraits<T>::fromValue(list[i], element);
            } catch (const FieldError& e) {
                throw FieldError("element " + std::to_string(i) + ": " + e.what());
            }
            tmp[i] = std::move(element);
        }
        out = std::move(tmp);
    }
};

template <class Owner>
class TypeBuilder;

// ---- describing a type ----

template <class Owner>
class TypeBuilder {
public:
    // `ops` is null for records, which makes addOp throw. Both vectors are kept by address and
    // must outlive the builder; the closures do not refer to the builder and may outlive it.
    TypeBuilder(std::vector<FieldInfo>& fields, std::vector<OpInfo>* ops)
        : fields_(fields), ops_(ops) {}

    // C is deduced apart from Owner because a pointer to an inherited member has the base class in
    // its type.
    template <class C, class M>
    TypeBuilder& field(std::string name, M C::*member) {
        static_assert(std::is_base_of_v<C, Owner>, "field of another class");
        FieldInfo f;
        f.name = std::move(name);
        f.type = FieldTraits<M>::desc();
        // Captures the member pointer, not an object, so one closure serves every instance of
        // Owner.
        f.get = [member](const void* o) {
            return FieldTraits<M>::toValue(static_cast<const Owner*>(o)->*member);
        };
        f.set = [member](void* o, const Value& v) {
            FieldTraits<M>::fromValue(v, static_cast<Owner*>(o)->*member);
        };
        add(std::move(f));
        return *this;
    }

    // A field read and written through accessors (for state kept elsewhere).
    template <class M>
    TypeBuilder& property(std::string name, std::function<M(const Owner&)> get,
                          std::function<void(Owner&, M)> set) {
        // M cannot be deduced from a lambda, so callers that pass lambdas name it, as in
        // property<float>(...).
        FieldInfo f;
        f.name = std::move(name);
        f.type = FieldTraits<M>::desc();
        f.get = [get](const void* o) {
            return FieldTraits<M>::toValue(get(*static_cast<const Owner*>(o)));
        };
        // Converts into a fresh M, so the setter runs only with a value that was accepted. For a
        // record type, names missing from the value arrive as defaults and not as the current
        // state.
        f.set = [set](void* o, const Value& v) {
            M m{};
            FieldTraits<M>::fromValue(v, m);
            set(*static_cast<Owner*>(o), std::move(m));
        };
        add(std::move(f));
        return *this;
    }

    // The valid values of the field declared just before (numbers, vectors,
    // lists of numbers): setting one outside them, from content, a script or
    // code through the registry, is a FieldError and changes nothing.
    TypeBuilder& range(double min, double max) {
        // Before the first field last_ is the largest size_t, so this test catches that case too.
        if (last_ >= fields_.size()) throw std::logic_error("range() must follow a field");
        // Written as a negation so that a NaN limit is refused as well.
        if (!(min <= max)) throw std::logic_error("range() needs min <= max");
        FieldInfo& f = fields_[last_];
        f.range = FieldRange{min, max};
        // Wraps the setter already there and checks before it runs. A second range() on the field
        // wraps the first, so a value must pass both: 0 to 9 and then 5 to 20 leaves 5 to 9.
        f.set = [set = std::move(f.set), r = *f.range](void* o, const Value& v) {
            checkRange(v, r);
            set(o, v);
        };
        return *this;
    }

    template <class C>
    TypeBuilder& op(std::string name, void (C::*fn)()) {
        static_assert(std::is_base_of_v<C, Owner>, "operation of another class");
        addOp({std::move(name), false, [fn](void* o, int) { (static_cast<Owner*>(o)->*fn)(); }});
        return *this;
    }
    template <class C>
    TypeBuilder& op(std::string name, void (C::*fn)(int)) {
        static_assert(std::is_base_of_v<C, Owner>, "operation of another class");
        // The flag is takesInt; the overload, and with it the flag, follows from the signature of
        // the member function.
        addOp({std::move(name), true, [fn](void* o, int i) { (static_cast<Owner*>(o)->*fn)(i); }});
        return *this;
    }

    // Takes the fields and operations a base class describes.
    template <class Base>
    TypeBuilder& inherit() {
        // Lets the base describe itself into separate vectors and then wraps each closure. Entries
        // with a name already present are replaced, so call this before describing members meant
        // to override the base's.
        static_assert(std::is_base_of_v<Base, Owner>);
        std::vector<FieldInfo> baseFields;
        std::vector<OpInfo> baseOps;
        TypeBuilder<Base> b(baseFields, &baseOps);
        Base::describe(b);
        for (auto& f : baseFields) {
            FieldInfo g = f;
            // The base closure expects a Base address, and with multiple inheritance that can
            // differ from the Owner address. The cast through Owner makes the adjustment; handing
            // on the void* unchanged would skip it.
            g.get = [get = f.get](const void* o) {
                return get(static_cast<const Base*>(static_cast<const Owner*>(o)));
            };
            // f.set already contains any range check of the base, and the copied `range` still
            // matches it.
            g.set = [set = f.set](void* o, const Value& v) {
                set(static_cast<Base*>(static_cast<Owner*>(o)), v);
            };
            add(std::move(g));
        }
        for (auto& op : baseOps) {
            OpInfo p = op;
            p.call = [call = op.call](void* o, int i) {
                call(static_cast<Base*>(static_cast<Owner*>(o)), i);
            };
            addOp(std::move(p));
        }
        return *this;
    }

private:
    // A field with a known name is replaced in its old position, so names stay unique and the
    // order holds. last_ is set on both paths because range() depends on it.
    void add(FieldInfo f) {
        for (size_t i = 0; i < fields_.size(); ++i)
            if (fields_[i].name == f.name) {
                fields_[i] = std::move(f);
                last_ = i;
                return;
            }
        fields_.push_back(std::move(f));
        last_ = fields_.size() - 1;
    }
    void addOp(OpInfo op) {
        if (!ops_) throw FieldError("records have no operations");
        // As with fields, a later operation of the same name takes the place of the earlier one.
        for (auto& existing : *ops_)
            if (existing.name == op.name) {
                existing = std::move(op);
                return;
            }
        ops_->push_back(std::move(op));
    }
    std::vector<FieldInfo>& fields_;
    std::vector<OpInfo>* ops_;
    size_t last_ = static_cast<size_t>(-1);
};

// Plain structs with a describe function and a kRecordName are record fields.
template <class S>
struct FieldTraits<S, std::enable_if_t<std::is_class_v<S> && detail::HasDescribe<S>::value &&
                                       !std::is_base_of_v<Component, S>>> {
    // Built on first use and kept until the program ends, so the pointer can be stored and
    // describe runs once per record type.
    static const RecordInfo* info() {
        static const RecordInfo record = [] {
            RecordInfo r;
            r.name = S::kRecordName;
            TypeBuilder<S> b(r.fields, nullptr);
            S::describe(b);
            return r;
        }();
        return &record;
    }
    static TypeDesc desc() {
        TypeDesc d = TypeDesc::of(FieldKind::Record);
        // Passes a function instead of calling info() now. A record holding a list of its own type
        // would otherwise enter info() again while its static is still being initialised.
        d.record = [] { return info(); };
        return d;
    }
    static Value toValue(const S& x) {
        RecordValue r;
        // names and values run in parallel: the entry at an index in one belongs to the same index
        // in the other.
        for (const auto& f : info()->fields) {
            r.names.push_back(f.name);
            r.values.push_back(f.get(&x));
        }
        return Value(std::move(r));
    }
    static void fromValue(const Value& v, S& out) {
        if (!v.is<RecordValue>()) detail::badValue(desc(), v);
        const auto& r = v.as<RecordValue>();
        // Starts from the current value, so fields the record does not name keep theirs: {a: 1, b:
        // 2} set from {b: 5} becomes {a: 1, b: 5}. If a later name is unknown or its value
        // refused, `out` is untouched.
        S tmp = out;
        for (size_t i = 0; i < r.names.size(); ++i) {
            const FieldInfo* f = info()->field(r.names[i]);
            if (!f)
                throw FieldError("record " + info()->name + " has no field '" + r.names[i] + "'");
            try {
                f->set(&tmp, r.values[i]);
            } catch (const FieldError& e) {
                // Puts the field name in front, so nested records produce a path such as "outer:
                // inner: expected ...".
                throw FieldError(r.names[i] + ": " + e.what());
            }
        }
        out = std::move(tmp);
    }
};

// Which per-frame callbacks a component class overrides, so the world only
// calls those.
template <class T>
constexpr uint32_t callbackMaskOf();

// byName_ owns the TypeInfo objects and byType_ points to them. No method removes an entry, so the
// pointers that find, of and all return last as long as the registry.
class TypeRegistry {
public:
    static TypeRegistry& global();

    template <class T>
    TypeInfo& add(std::string name);

    const TypeInfo* find(std::string_view name) const;
    const TypeInfo* find(std::type_index type) const;
    const TypeInfo* of(const Component& c) const;
    std::vector<const TypeInfo*> all() const;

private:
    TypeInfo& insert(std::unique_ptr<TypeInfo> info);
    // std::less<> allows lookup with a string_view without building a std::string.
    std::map<std::string, std::unique_ptr<TypeInfo>, std::less<>> byName_;
    std::map<std::type_index, TypeInfo*> byType_;
};

}  // namespace rr
