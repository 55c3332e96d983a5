// The type registry: named fields of every supported kind through Value,
// clear errors for wrong input, and bound operations.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CoreTestSupport.h"

namespace rr::test {
namespace {

using testing::HasSubstr;

// Reads and writes C++ members by name, with Value as the common form for every kind of data. Each
// described class has a static describe() that lists its fields, properties and operations on a
// TypeBuilder, and add<T>(name) gives the TypeInfo through which the tests get, set and call. The
// fixture registers Kinds and puts one on each of two objects, so a test can write through the
// TypeInfo and then look at the plain member. Registration goes to the global registry and SetUp
// repeats it for each test, so adding the same class again has to be harmless.
enum class Gear { Park = 0, Drive = 3 };
// Tag for AssetHandle. kKind is the kind an AssetRefValue must carry for the icon field, so
// "sprite" is accepted below and "sound" is refused.
struct SpriteTag {
    static constexpr const char* kKind = "sprite";
};

// A record: not a component, but a described struct that sits inside one or in a list. kRecordName
// is the name messages show, as in "expected record (Pose)". lanes nests a list in the record, and
// Kinds::poses nests that in a list again.
struct Pose {
    static constexpr const char* kRecordName = "Pose";
    glm::vec3 position{0.0f};
    float heading = 0.0f;
    std::vector<int> lanes;
    static void describe(TypeBuilder<Pose>& t) {
        t.field("position", &Pose::position)
            .field("heading", &Pose::heading)
            .field("lanes", &Pose::lanes);
    }
};

struct Kinds : Component {
    bool flag = false;
    int count = 0;
    float speed = 0.0f;
    double total = 0.0;
    std::string title;
    Color tint = Color::white();
    glm::vec2 size{0.0f};
    glm::vec3 offset{0.0f};
    // The constructor takes w first, so this is the identity rotation.
    glm::quat turn{1.0f, 0.0f, 0.0f, 0.0f};
    Ref<SceneObject> target;
    Ref<Kinds> peer;
    AssetHandle<SpriteTag> icon;
    Gear gear = Gear::Park;
    std::vector<glm::vec3> points;
    std::vector<Ref<SceneObject>> stops;
    Pose pose;
    std::vector<Pose> poses;
    int stored = 0;  // reached only through the "doubled" property
    int jumps = 0;
    // Starts at a value no test passes, so a Select that never arrived would show.
    int selected = -1;
    void Jump() { ++jumps; }
    void Select(int i) { selected = i; }

    static void describe(TypeBuilder<Kinds>& t) {
        t.field("flag", &Kinds::flag)
            .field("count", &Kinds::count)
            .field("speed", &Kinds::speed)
            .field("total", &Kinds::total)
            .field("title", &Kinds::title)
            .field("tint", &Kinds::tint)
            .field("size", &Kinds::size)
            .field("offset", &Kinds::offset)
            .field("turn", &Kinds::turn)
            .field("target", &Kinds::target)
            .field("peer", &Kinds::peer)
            .field("icon", &Kinds::icon)
            .field("gear", &Kinds::gear)
            .field("points", &Kinds::points)
            .field("stops", &Kinds::stops)
            .field("pose", &Kinds::pose)
            .field("poses", &Kinds::poses);
        // get runs the first lambda and set the second. Writing 8 stores 8 / 2 = 4, which reads
        // back as 4 * 2 = 8. An odd number would not survive the trip: 7 is stored as 3 and reads
        // as 6.
        t.property<int>(
            "doubled", [](const Kinds& k) { return k.stored * 2; },
            [](Kinds& k, int v) { k.stored = v / 2; });
        t.op("Jump", &Kinds::Jump).op("Select", &Kinds::Select);
    }
};

// Values compare by content; references by their target.
bool same(const Value& a, const Value& b) {
    // Different alternatives are unequal even when the numbers agree, so int 1 and float 1.0
    // differ and a round trip checks the type as well. From here on both sides hold the same
    // alternative, which is what makes as<> on b valid.
    if (a.v.index() != b.v.index()) return false;
    if (a.is<ObjectRefValue>()) return a.as<ObjectRefValue>().ref == b.as<ObjectRefValue>().ref;
    if (a.is<ComponentRefValue>())
        return a.as<ComponentRefValue>().ref == b.as<ComponentRefValue>().ref;
    if (a.is<ValueList>()) {
        const auto &x = a.as<ValueList>(), &y = b.as<ValueList>();
        if (x.size() != y.size()) return false;
        // Through same() rather than ==, because an element may itself be a reference, a list or a
        // record.
        for (size_t i = 0; i < x.size(); ++i)
            if (!same(x[i], y[i])) return false;
        return true;
    }
    if (a.is<RecordValue>()) {
        const auto &x = a.as<RecordValue>(), &y = b.as<RecordValue>();
        // The names are compared as a sequence, so the order of the fields counts. The number of
        // values is checked too, as the loop indexes both vectors.
        if (x.names != y.names || x.values.size() != y.values.size()) return false;
        for (size_t i = 0; i < x.values.size(); ++i)
            if (!same(x.values[i], y.values[i])) return false;
        return true;
    }
    // The plain alternatives are left, compared with their own ==. The indices are equal, so
    // std::get<T> on b cannot throw.
    return std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            // These four have returned above, but visit instantiates the lambda for every
            // alternative. Without this branch == would have to compile for them too.
            if constexpr (std::is_same_v<T, ObjectRefValue> ||
                          std::is_same_v<T, ComponentRefValue> || std::is_same_v<T, ValueList> ||
                          std::is_same_v<T, RecordValue>)
                return false;
            else
                return x == std::get<T>(b.v);
        },
        a.v);
}

// Builds a record Value with names and values in step, in the order given, which same() relies on.
// The pairs are taken by value so that the values can be moved out.
Value record(std::vector<std::pair<std::string, Value>> fields) {
    RecordValue r;
    for (auto& [n, v] : fields) {
        r.names.push_back(n);
        r.values.push_back(std::move(v));
    }
    return Value(std::move(r));
}

// k is the component written to, and otherKinds is a valid target for its peer reference. probe is
// a live component of another class, which peer has to refuse.
class TypeRegistryTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        type = &TypeRegistry::global().add<Kinds>("Kinds");
        SceneObject& o = world.createObject("O");
        k = &o.addComponent<Kinds>();
        other = &world.createObject("Other");
        otherKinds = &other->addComponent<Kinds>();
        probe = &addProbe(*other, "p");
    }
    const TypeInfo* type = nullptr;
    Kinds* k = nullptr;
    SceneObject* other = nullptr;
    Kinds* otherKinds = nullptr;
    Probe* probe = nullptr;
};

// Each case is checked twice: landed looks at the C++ member, then get must return what was set.
// Without the first check a get and a set that were wrong in the same way would still agree.
TEST_F(TypeRegistryTest, EveryFieldKindRoundTripsThroughValue) {
    // All three fields, in the order of Pose::describe, because the record read back must match
    // name for name.
    const Value pose = record({{"position", glm::vec3(1, 2, 3)},
                               {"heading", 90.0f},
                               {"lanes", ValueList{Value(1), Value(2)}}});
    struct Case {
        const char* field;
        Value value;
        std::function<bool(const Kinds&)> landed;
    };
    // Each value is of the alternative that get must return, since same() compares that too. So
    // gear goes in and comes out as the int 3, not as a name.
    const std::vector<Case> cases = {
        {"flag", true, [](const Kinds& x) { return x.flag; }},
        {"count", -7, [](const Kinds& x) { return x.count == -7; }},
        {"speed", 2.5f, [](const Kinds& x) { return x.speed == 2.5f; }},
        {"total", 1e12, [](const Kinds& x) { return x.total == 1e12; }},
        {"title", std::string("Main street"),
         [](const Kinds& x) { return x.title == "Main street"; }},
        {"tint", Color{0.5f, 0.25f, 0, 1}, [](const Kinds& x) { return x.tint.r == 0.5f; }},
        {"size", glm::vec2(3, 4), [](const Kinds& x) { return x.size == glm::vec2(3, 4); }},
        {"offset", glm::vec3(1, 2, 3), [](const Kinds& x) { return x.offset.z == 3; }},
        {"turn", glm::quat(0, 1, 0, 0), [](const Kinds& x) { return x.turn.x == 1; }},
        {"target", ObjectRefValue{Ref<SceneObject>(other)},
         [this](const Kinds& x) { return x.target == other; }},
        {"peer", ComponentRefValue{Ref<Component>(otherKinds)},
         [this](const Kinds& x) { return x.peer == otherKinds; }},
        {"icon", AssetRefValue{"sprite", "ui/tick"},
         [](const Kinds& x) { return x.icon.path == "ui/tick"; }},
        {"gear", 3, [](const Kinds& x) { return x.gear == Gear::Drive; }},
        {"points", ValueList{Value(glm::vec3(1, 0, 0)), Value(glm::vec3(0, 1, 0))},
         [](const Kinds& x) { return x.points.size() == 2 && x.points[1].y == 1; }},
        {"stops",
         ValueList{Value(ObjectRefValue{Ref<SceneObject>(other)}), Value(ObjectRefValue{})},
         [this](const Kinds& x) {
             // The empty reference must keep its place in the list rather than be dropped.
             return x.stops.size() == 2 && x.stops[0] == other && !x.stops[1];
         }},
        {"pose", pose,
         [](const Kinds& x) { return x.pose.heading == 90 && x.pose.lanes.size() == 2; }},
        {"poses", ValueList{pose, pose},
         [](const Kinds& x) { return x.poses.size() == 2 && x.poses[1].position.y == 2; }},
        {"doubled", 8, [](const Kinds& x) { return x.stored == 4; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        // A refused write ends the test here, as the checks after it would only see an old value.
        ASSERT_NO_THROW(type->set(*k, c.field, c.value));
        EXPECT_TRUE(c.landed(*k));
        EXPECT_TRUE(same(type->get(*k, c.field), c.value));
    }
}

TEST_F(TypeRegistryTest, LooseInputIsConvertedWhereNothingIsLost) {
    type->set(*k, "count", 4.0);  // whole numbers from JSON arrive as double
    EXPECT_EQ(k->count, 4);
    type->set(*k, "speed", 2);
    EXPECT_EQ(k->speed, 2.0f);
    // 0.5 is exact in binary, so the widened float equals the double 0.5. With 0.1f the comparison
    // would fail.
    type->set(*k, "total", 0.5f);
    EXPECT_EQ(k->total, 0.5);
    // A plain string is taken as the path; the kind is fixed by the field.
    type->set(*k, "icon", std::string("ui/cross"));
    EXPECT_EQ(k->icon.path, "ui/cross");

    // Null clears references and assets; a partial record keeps the rest.
    k->target = other;
    k->peer = otherKinds;
    // All three are set at this point, icon by the string above, so clearing can be told from
    // never having been set.
    type->set(*k, "target", Value());
    type->set(*k, "peer", Value());
    type->set(*k, "icon", Value());
    EXPECT_FALSE(k->target);
    EXPECT_FALSE(k->peer);
    EXPECT_TRUE(k->icon.empty());
    // Not the default, so a set that rebuilt the whole Pose would show as zeros.
    k->pose.position = {7, 7, 7};
    type->set(*k, "pose", record({{"heading", 45.0f}}));
    EXPECT_EQ(k->pose.heading, 45.0f);
    EXPECT_EQ(k->pose.position, glm::vec3(7, 7, 7));
}

// A refused set must throw a FieldError that names the place and must leave nothing half written.
// The members preset to 9 are looked at after all the cases have run.
TEST_F(TypeRegistryTest, WrongInputIsRejectedNamingTheFieldAndLeavesItAlone) {
    k->points = {glm::vec3(9)};
    k->pose.heading = 9;
    k->count = 9;
    struct Case {
        const char* field;
        Value value;
        const char* message;
    };
    // For nested values the message gives the path from the outside in: element 0, then lanes,
    // then element 1. 3e10 is whole but above 2147483647, so it fails like 2.5. The list for
    // points has a good first element, so a set that wrote as it went would leave that behind.
    const std::vector<Case> cases = {
        {"speed", std::string("fast"), "Kinds.speed: expected float, got string"},
        {"count", 2.5, "Kinds.count: expected a 32-bit whole number"},
        {"count", 3e10, "Kinds.count: expected a 32-bit whole number"},
        {"count", true, "Kinds.count: expected int, got bool"},
        {"flag", 1, "Kinds.flag: expected bool, got int"},
        {"title", 5, "Kinds.title: expected string, got int"},
        {"offset", glm::quat(1, 0, 0, 0), "Kinds.offset: expected vec3, got quat"},
        {"turn", glm::vec3(0), "Kinds.turn: expected quat, got vec3"},
        {"target", ComponentRefValue{Ref<Component>(probe)},
         "Kinds.target: expected object ref, got component ref"},
        {"peer", ComponentRefValue{Ref<Component>(probe)},
         "Kinds.peer: expected component ref (Kinds), got component ref"},
        {"peer", ObjectRefValue{Ref<SceneObject>(other)},
         "Kinds.peer: expected component ref (Kinds), got object ref"},
        {"icon", AssetRefValue{"sound", "horn"}, "Kinds.icon: expected asset (sprite), got asset"},
        {"gear", std::string("drive"), "Kinds.gear: expected int, got string"},
        {"points", glm::vec3(1), "Kinds.points: expected list<vec3>, got vec3"},
        {"points", ValueList{Value(glm::vec3(1)), Value(std::string("x"))},
         "Kinds.points: element 1: expected vec3, got string"},
        {"pose", record({{"heading", std::string("north")}}),
         "Kinds.pose: heading: expected float, got string"},
        {"pose", record({{"speed", 1.0f}}), "Kinds.pose: record Pose has no field 'speed'"},
        {"pose", 3, "Kinds.pose: expected record (Pose), got int"},
        {"poses", ValueList{record({{"lanes", ValueList{Value(1), Value(std::string("two"))}}})},
         "Kinds.poses: element 0: lanes: element 1: expected int, got string"},
        {"nosuch", 1, "Kinds has no field 'nosuch'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            type->set(*k, c.field, c.value);
            // Reached only if set did not throw; without it an accepted value would go unnoticed.
            ADD_FAILURE() << "accepted";
        } catch (const FieldError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.message));
        }
    }
    EXPECT_EQ(k->points, std::vector<glm::vec3>{glm::vec3(9)});
    EXPECT_EQ(k->pose.heading, 9.0f);
    EXPECT_EQ(k->count, 9);
    EXPECT_THROW(type->get(*k, "nosuch"), FieldError);
}

// The int is optional in call, but it must match what the bound method takes. Both a surplus and a
// missing argument throw before the method runs, which the unchanged counters at the end show.
TEST_F(TypeRegistryTest, OperationsAreCalledByNameWithOrWithoutAnIntArgument) {
    type->call(*k, "Jump");
    type->call(*k, "Select", 4);
    EXPECT_EQ(k->jumps, 1);
    EXPECT_EQ(k->selected, 4);

    struct Case {
        const char* op;
        std::optional<int> arg;
        const char* message;
    };
    for (const Case& c : {Case{"Jump", 1, "Kinds.Jump takes no argument"},
                          Case{"Select", std::nullopt, "Kinds.Select takes an int argument"},
                          Case{"Fly", std::nullopt, "Kinds has no operation 'Fly'"}}) {
        SCOPED_TRACE(c.op);
        try {
            type->call(*k, c.op, c.arg);
            ADD_FAILURE() << "accepted";
        } catch (const FieldError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.message));
        }
    }
    EXPECT_EQ(k->jumps, 1);
    EXPECT_EQ(k->selected, 4);
}

// A described base, a derived component that takes its fields, and an
// unrelated base in front so the pointers really need adjusting.
struct Padding {
    virtual ~Padding() = default;
    // Known values, so that a write through an unadjusted pointer can be seen.
    double pad[3] = {1, 2, 3};
};
struct Vehicle : Component {
    float weight = 0.0f;
    int honks = 0;
    void Honk() { ++honks; }
    static void describe(TypeBuilder<Vehicle>& t) {
        t.field("weight", &Vehicle::weight).op("Honk", &Vehicle::Honk);
    }
};
// With Padding in front, a Vehicle inside a Truck normally starts at another address than the
// Truck itself. A setter for weight that reused the raw address would write into Padding.
struct Truck : Padding, Vehicle {
    int axles = 2;
    static void describe(TypeBuilder<Truck>& t) {
        // Takes over what Vehicle::describe lists, though this test does not add Vehicle to the
        // registry.
        t.inherit<Vehicle>().field("axles", &Truck::axles);
    }
};

TEST_F(TypeRegistryTest, DerivedTypeTakesItsBaseFieldsAndOperations) {
    TypeInfo& info = TypeRegistry::global().add<Truck>("Truck");
    ASSERT_NE(info.create, nullptr);
    std::unique_ptr<Component> made = info.create();
    // create gives a Component pointer; the cast to a reference throws std::bad_cast if the object
    // is not a Truck.
    Truck& t = dynamic_cast<Truck&>(*made);
    info.set(t, "weight", 1200.0f);
    info.set(t, "axles", 3);
    info.call(t, "Honk");
    EXPECT_EQ(t.weight, 1200.0f);
    EXPECT_EQ(t.axles, 3);
    EXPECT_EQ(t.honks, 1);
    EXPECT_EQ(t.pad[2], 3.0) << "a write landed in the wrong base";
    EXPECT_TRUE(same(info.get(t, "weight"), Value(1200.0f)));
}

TEST_F(TypeRegistryTest, RegisteringAgainIsHarmlessButOneNameCannotServeTwoClasses) {
    TypeInfo& again = TypeRegistry::global().add<Kinds>("Kinds");
    // The same address, not an equal copy: the fixture keeps a pointer to the TypeInfo from its
    // own add.
    EXPECT_EQ(&again, type);
    EXPECT_EQ(TypeRegistry::global().find("Kinds"), type);
    EXPECT_EQ(TypeRegistry::global().find(std::type_index(typeid(Kinds))), type);
    EXPECT_EQ(k->typeInfo(), type);
    EXPECT_EQ(k->typeName(), "Kinds");
    EXPECT_EQ(TypeRegistry::global().find("Nope"), nullptr);
    // The refused add must not disturb the entry that Kinds already holds under this name.
    EXPECT_THROW(TypeRegistry::global().add<Probe>("Kinds"), std::logic_error);
    EXPECT_EQ(TypeRegistry::global().find("Kinds"), type);
}

}  // namespace
}  // namespace rr::test
