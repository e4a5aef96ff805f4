// The class protocol of the PMI root attribute: identity levels, type tests, records, searches,
// named methods, debug numbering and roll-back copies, beside the kernel classes it extends.

#include <set>
#include <string>

#include "kepxpmi/kepxpmi.hxx"
#include "sample_models.hxx"
#include "test_support.hxx"

// A class one level below the root, declared the way every PMI class is, so that searches and
// type tests for the root can be seen to take in its subclasses.
VEXO_DECLARE_ENTITY_GLOBALS(PROTOCOL_PROBE, )

class PROTOCOL_PROBE : public ATTRIB_KEPXPMI {
    VEXO_DECLARE_ENTITY(PROTOCOL_PROBE, ATTRIB_KEPXPMI)

    explicit PROTOCOL_PROBE(ENTITY* owner = nullptr) : ATTRIB_KEPXPMI(owner) {}
};

// The string is what type_name() answers and what a saved record starts with, as in
// "test_protocol_probe:3". The record tests below spell it out, so the two must change together.
VEXO_DEFINE_ENTITY(PROTOCOL_PROBE, ATTRIB_KEPXPMI, "test_protocol_probe", ATTRIB_KEPXPMI_subclasses)
VEXO_DEFINE_NO_FIELDS(PROTOCOL_PROBE)

namespace {

class ProtocolTest : public LeakCheckedTest {
  protected:
    ScopedFileInfo header_{"protocol", "Mon Jan 01 00:00:00 2024"};
};

// Level 0 asks for the object's own class. A positive level counts down from ENTITY: ATTRIB is 1,
// the root 2, the probe 3. A negative one counts up from the object's class, so the probe answers
// the root at -1 and ATTRIB at -2. Past either end the answer is -1: the root is at level 2, so -2
// still reaches ENTITY and -3 reaches nothing.
TEST_F(ProtocolTest, IdentityAnswersTheTypeNumberOfEachLevel) {
    BODY* body = new BODY();
    const ATTRIB* pmi = new ATTRIB_KEPXPMI(body);
    const ATTRIB* probe = new PROTOCOL_PROBE(body);
    api_add_generic_named_attribute(body, "text", "value");
    const ATTRIB* text = named(body, "text");
    ASSERT_NE(text, nullptr);

    struct level_case {
        const char* what;
        const ENTITY* entity;
        int level;
        // The type number expected, or -1 when the class chain has no such level.
        int type;
    };
    const level_case cases[] = {
        {"root, level 0", pmi, 0, ATTRIB_KEPXPMI_TYPE},
        {"root, own level", pmi, 2, ATTRIB_KEPXPMI_TYPE},
        {"root, parent level", pmi, 1, ATTRIB_TYPE},
        {"root, one level more", pmi, 3, -1},
        {"root, level -1", pmi, -1, ATTRIB_TYPE},
        {"root, level -2", pmi, -2, ENTITY_TYPE},
        {"root, past the kernel root", pmi, -3, -1},
        {"subclass, level 0", probe, 0, PROTOCOL_PROBE_TYPE},
        {"subclass, own level", probe, 3, PROTOCOL_PROBE_TYPE},
        {"subclass, root level", probe, 2, ATTRIB_KEPXPMI_TYPE},
        {"subclass, attribute level", probe, 1, ATTRIB_TYPE},
        {"subclass, one level more", probe, 4, -1},
        {"subclass, level -1", probe, -1, ATTRIB_KEPXPMI_TYPE},
        {"subclass, level -2", probe, -2, ATTRIB_TYPE},
        {"named string, level 2", text, 2, ATTRIB_GEN_NAME_TYPE},
        {"named string, level -1", text, -1, ATTRIB_GEN_NAME_TYPE},
        {"named string, level -3", text, -3, ENTITY_TYPE},
        {"body, level 0", body, 0, BODY_TYPE},
        {"body, own level", body, 1, BODY_TYPE},
        {"body, one level more", body, 2, -1},
        {"body, level -1", body, -1, ENTITY_TYPE},
    };
    for (const level_case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.entity->identity(c.level), c.type);
    }
    // A set drops duplicates, so seven entries prove the numbers pairwise distinct. If two classes
    // shared a number, the identity checks above could pass with the wrong class.
    const std::set<int> numbers = {ENTITY_TYPE,
                                   ATTRIB_TYPE,
                                   BODY_TYPE,
                                   ATTRIB_GEN_NAME_TYPE,
                                   ATTRIB_GEN_STRING_TYPE,
                                   ATTRIB_KEPXPMI_TYPE,
                                   PROTOCOL_PROBE_TYPE};
    EXPECT_EQ(numbers.size(), 7u) << "type numbers are not distinct";
    api_del_entity(body);
}

// A type test answers exactly 0 or 1, takes null as "no", and accepts the named class and its
// descendants but not its ancestors. That is why the root fails is_PROTOCOL_PROBE while the probe
// passes is_ATTRIB_KEPXPMI.
TEST_F(ProtocolTest, TypeTestsNameTheClassAndItsAncestors) {
    BODY* body = new BODY();
    const ATTRIB* pmi = new ATTRIB_KEPXPMI(body);
    const ATTRIB* probe = new PROTOCOL_PROBE(body);
    // The near miss: an object of the root's parent class, which the root's type test must refuse.
    const ATTRIB* plain = new ATTRIB(body);
    api_add_generic_named_attribute(body, "text", "value");
    const ATTRIB* text = named(body, "text");
    ASSERT_NE(text, nullptr);

    struct type_case {
        const char* what;
        int (*test)(const ENTITY*);
        const ENTITY* entity;
        int expected;
    };
    const type_case cases[] = {
        {"is_ATTRIB_KEPXPMI(null)", is_ATTRIB_KEPXPMI, nullptr, 0},
        {"is_ATTRIB_KEPXPMI(root)", is_ATTRIB_KEPXPMI, pmi, 1},
        {"is_ATTRIB_KEPXPMI(subclass)", is_ATTRIB_KEPXPMI, probe, 1},
        {"is_ATTRIB_KEPXPMI(named string)", is_ATTRIB_KEPXPMI, text, 0},
        {"is_ATTRIB_KEPXPMI(plain attribute)", is_ATTRIB_KEPXPMI, plain, 0},
        {"is_ATTRIB_KEPXPMI(body)", is_ATTRIB_KEPXPMI, body, 0},
        {"is_ATTRIB(root)", is_ATTRIB, pmi, 1},
        {"is_ATTRIB(null)", is_ATTRIB, nullptr, 0},
        {"is_ATTRIB_GEN_NAME(root)", is_ATTRIB_GEN_NAME, pmi, 0},
        {"is_BODY(root)", is_BODY, pmi, 0},
        {"is_PROTOCOL_PROBE(root)", is_PROTOCOL_PROBE, pmi, 0},
        {"is_PROTOCOL_PROBE(subclass)", is_PROTOCOL_PROBE, probe, 1},
    };
    for (const type_case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.test(c.entity), c.expected);
    }
    EXPECT_STREQ(pmi->type_name(), "kepxpmi");
    EXPECT_EQ(pmi->size(), static_cast<int>(sizeof(ATTRIB_KEPXPMI)));
    EXPECT_STREQ(probe->type_name(), "test_protocol_probe");
    EXPECT_EQ(probe->size(), static_cast<int>(sizeof(PROTOCOL_PROBE)));
    api_del_entity(body);
}

// The body is record 0 and its attributes follow in chain order as records 1 to 3. The number
// after each identifier is that class's level, the same one identity() counts by.
TEST_F(ProtocolTest, RecordsListTheIdentifierChainMostDerivedFirst) {
    BODY* body = new BODY();
    new ATTRIB_KEPXPMI(body);
    api_add_generic_named_attribute(body, "n", "v");
    new PROTOCOL_PROBE(body);
    ENTITY_LIST top;
    top.add(body);
    const std::string text = save_to_text(top);
    // The root adds no data to ATTRIB's: its record ends after next, previous and owner.
    EXPECT_EQ(saved_record(text, 1), "-1 kepxpmi:2 attrib:1 $-1 $2 $-1 $0 #");
    // The references read: no attribute of its own, next is record 3, previous is record 1, owner
    // is the body. Each string is preceded by its length, so "@1 n" is the one-character name.
    EXPECT_EQ(saved_record(text, 2),
              "-2 string_attrib:3 name_attrib:2 attrib:1 $-1 $3 $1 $0 @1 n @1 v #");
    // The probe has no fields, so its record differs from a root record just by the extra
    // identifier in front.
    EXPECT_EQ(saved_record(text, 3), "-3 test_protocol_probe:3 kepxpmi:2 attrib:1 $-1 $-1 $2 $0 #");
    api_del_entity(body);
}

TEST_F(ProtocolTest, RootAttributeComesBackOnItsOwnerAtEveryVersion) {
    for (int version : {100, 1500, 3500}) {
        SCOPED_TRACE(version);
        ScopedSaveVersion save_version(version);
        BODY* body = new BODY();
        // With an integer attribute before the root attribute and a probe after it, the checks on
        // previous() and next() below can tell whether the chain came back in order.
        api_add_generic_named_attribute(body, "before", 1);
        const ATTRIB* pmi = new ATTRIB_KEPXPMI(body);
        new PROTOCOL_PROBE(body);
        ASSERT_TRUE(pmi->savable());
        ENTITY_LIST top, restored;
        top.add(body);
        const std::string text = save_to_text(top);
        EXPECT_NE(text.find(" kepxpmi:2 attrib:1 "), std::string::npos);

        const outcome result = restore_from_text(text, restored);
        ASSERT_TRUE(result.ok()) << result.error_message();
        EXPECT_TRUE(result.warnings().empty());
        EXPECT_TRUE(same_model(top, restored));
        const ATTRIB* back = find_any_attrib(restored[0], ATTRIB_KEPXPMI_TYPE);
        ASSERT_NE(back, nullptr);
        // The search above also accepts subclasses, so a probe would satisfy it. This check makes
        // sure that the root attribute itself was found.
        EXPECT_EQ(back->identity(), ATTRIB_KEPXPMI_TYPE);
        EXPECT_EQ(back->entity(), restored[0]);
        EXPECT_TRUE(is_ATTRIB_GEN_INTEGER(back->previous()));
        EXPECT_TRUE(is_PROTOCOL_PROBE(back->next()));
        delete_all(top);
        delete_all(restored);
    }
}

TEST_F(ProtocolTest, UnregisteredPmiClassComesBackAsTheRoot) {
    BODY* body = new BODY();
    new PROTOCOL_PROBE(body);
    ENTITY_LIST top, restored;
    top.add(body);
    std::string text = save_to_text(top);
    const std::string probe_id = "test_protocol_probe:3";
    ASSERT_NE(text.find(probe_id), std::string::npos);
    // Just the leading identifier changes. The rest of the chain, kepxpmi:2 attrib:1, stays, and
    // the reader falls back to the nearest class it knows. As the probe writes no fields, the
    // record holds no data beyond what the root reads.
    text.replace(text.find(probe_id), probe_id.size(), "gizmo:3");

    const outcome result = restore_from_text(text, restored);
    ASSERT_TRUE(result.ok()) << result.error_message();
    ASSERT_EQ(result.warnings().size(), 1u);
    EXPECT_NE(result.warnings()[0].find("gizmo-kepxpmi-attrib is not registered; read as kepxpmi"),
              std::string::npos)
        << result.warnings()[0];
    const ATTRIB* back = restored[0]->attrib();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->identity(), ATTRIB_KEPXPMI_TYPE);
    EXPECT_EQ(back->entity(), restored[0]);
    delete_all(top);
    delete_all(restored);
}

// The chain is integer, root, string, probe, plain ATTRIB, root, real. The search must step over
// the kernel attributes, the plain ATTRIB among them, and stop at the probe because its class
// descends from the root.
TEST_F(ProtocolTest, SearchesForTheRootFindEveryPmiAttributeInChainOrder) {
    BODY* body = new BODY();
    api_add_generic_named_attribute(body, "first", 1);
    const ATTRIB* pmi = new ATTRIB_KEPXPMI(body);
    api_add_generic_named_attribute(body, "between", "x");
    const ATTRIB* probe = new PROTOCOL_PROBE(body);
    new ATTRIB(body);
    const ATTRIB* last = new ATTRIB_KEPXPMI(body);
    api_add_generic_named_attribute(body, "after", 2.0);

    // Each search resumes after the attribute found last, and null marks the end of the chain.
    const ATTRIB* found = find_any_attrib(body, ATTRIB_KEPXPMI_TYPE);
    EXPECT_EQ(found, pmi);
    found = find_next_any_attrib(found, ATTRIB_KEPXPMI_TYPE);
    EXPECT_EQ(found, probe);
    found = find_next_any_attrib(found, ATTRIB_KEPXPMI_TYPE);
    EXPECT_EQ(found, last);
    EXPECT_EQ(find_next_any_attrib(found, ATTRIB_KEPXPMI_TYPE), nullptr);

    EXPECT_EQ(find_any_attrib(body, PROTOCOL_PROBE_TYPE), probe);
    EXPECT_EQ(find_next_any_attrib(probe, PROTOCOL_PROBE_TYPE), nullptr);
    EXPECT_EQ(find_attrib(body, ATTRIB_KEPXPMI_TYPE), pmi);
    // The second type narrows the search: the root attribute stands earlier in the chain, yet the
    // answer is the probe.
    EXPECT_EQ(find_attrib(body, ATTRIB_KEPXPMI_TYPE, PROTOCOL_PROBE_TYPE), probe);
    // Every attribute descends from ATTRIB, so this finds the head of the chain.
    EXPECT_EQ(find_any_attrib(body, ATTRIB_TYPE), named(body, "first"));
    api_del_entity(body);
}

// The two argument types differ in nothing but id(), the string that the second part of a
// METHOD_ID is matched against.
struct args_a : METHOD_ARGS {
    const char* id() const override { return "args_a"; }
};
struct args_b : METHOD_ARGS {
    const char* id() const override { return "args_b"; }
};

// The object that the last method function ran on. The test sets it to null before each call, so
// null afterwards means that no function ran.
const void* last_called_on = nullptr;

// The two functions return different non-zero numbers, so the result of a call tells which one
// ran, and 0 means none did.
int pmi_method(void* object, const METHOD_ARGS&) {
    last_called_on = object;
    return 17;
}

int attrib_method(void* object, const METHOD_ARGS&) {
    last_called_on = object;
    return 23;
}

// A call runs a function when the name, the argument type in the id and the id() of the arguments
// passed all agree. A class without a match hands the call to its parent, so ATTRIB's method is
// reached from the root and from a named string. It does not go sideways: the named string cannot
// reach the root's "m".
TEST_F(ProtocolTest, NamedMethodsMatchTheirArgumentsAndFallThroughToParents) {
    ATTRIB_KEPXPMI::add_method(METHOD_ID("m", "args_a"), pmi_method);
    ATTRIB::add_method(METHOD_ID("protocol_attrib_m", "args_a"), attrib_method);
    BODY* body = new BODY();
    ATTRIB* pmi = new ATTRIB_KEPXPMI(body);
    ATTRIB* probe = new PROTOCOL_PROBE(body);
    api_add_generic_named_attribute(body, "text", "value");
    ATTRIB* text = const_cast<ATTRIB_GEN_NAME*>(named(body, "text"));
    ASSERT_NE(text, nullptr);
    const args_a a;
    const args_b b;

    struct call_case {
        const char* what;
        ENTITY* target;
        METHOD_ID id;
        // A reference, so the argument objects must outlive the table; that is why a and b are
        // named locals declared before it.
        const METHOD_ARGS& args;
        int result;
        const ENTITY* called_on;  // null when no function may run
    };
    const call_case cases[] = {
        {"own method", pmi, METHOD_ID("m", "args_a"), a, 17, pmi},
        {"own method, other arguments", pmi, METHOD_ID("m", "args_a"), b, 0, nullptr},
        {"own name, other argument type", pmi, METHOD_ID("m", "args_b"), b, 0, nullptr},
        {"parent's method", pmi, METHOD_ID("protocol_attrib_m", "args_a"), a, 23, pmi},
        {"unknown method", pmi, METHOD_ID("protocol_unknown", "args_a"), a, 0, nullptr},
        {"subclass inherits", probe, METHOD_ID("m", "args_a"), a, 17, probe},
        {"kernel class does not see it", text, METHOD_ID("m", "args_a"), a, 0, nullptr},
        {"kernel class sees ATTRIB's", text, METHOD_ID("protocol_attrib_m", "args_a"), a, 23, text},
    };
    for (const call_case& c : cases) {
        SCOPED_TRACE(c.what);
        last_called_on = nullptr;
        EXPECT_EQ(c.target->call_method(c.id, c.args), c.result);
        EXPECT_EQ(last_called_on, static_cast<const void*>(c.called_on));
    }
    api_del_entity(body);
}

TEST_F(ProtocolTest, DebugLookupNumbersEntitiesOfAClassInOrderMet) {
    debug_map::clear();
    BODY* body = new BODY();
    const ATTRIB* pmi[] = {new ATTRIB_KEPXPMI(body), new ATTRIB_KEPXPMI(body),
                           new ATTRIB_KEPXPMI(body), new ATTRIB_KEPXPMI(body)};
    const ATTRIB* probe = new PROTOCOL_PROBE(body);

    EXPECT_EQ(pmi[0]->lookup(FALSE), -1);
    // Numbers are given at the first lookup with TRUE, not at creation: the third attribute made
    // is asked for first and gets 0.
    EXPECT_EQ(pmi[2]->lookup(TRUE), 0);
    EXPECT_EQ(pmi[0]->lookup(TRUE), 1);
    EXPECT_EQ(pmi[1]->lookup(TRUE), 2);
    // Asking again returns the number already given and uses up no new one.
    EXPECT_EQ(pmi[2]->lookup(TRUE), 0);
    EXPECT_EQ(pmi[0]->lookup(FALSE), 1);
    EXPECT_EQ(pmi[3]->lookup(FALSE), -1);
    // Each class numbers its own.
    EXPECT_EQ(probe->lookup(TRUE), 0);
    EXPECT_EQ(body->lookup(TRUE), 0);
    // The earlier lookup with FALSE answered -1 and reserved nothing, so this attribute gets the
    // next free number, 3.
    EXPECT_EQ(pmi[3]->lookup(TRUE), 3);
    debug_map::clear();
    EXPECT_EQ(pmi[2]->lookup(FALSE), -1);
    api_del_entity(body);
}

// The roll-back copy (make_copy) must hold its own data: the live entity frees and replaces
// its data after the copy is made, and rolling back and forth exchanges the two.
TEST_F(ProtocolTest, RollBackCopiesAreIndependentOfTheLiveEntity) {
    BODY* body = new BODY();
    BODY* other = new BODY();
    api_add_generic_named_attribute(body, "text", "before");
    ATTRIB* pmi = new ATTRIB_KEPXPMI(body);
    ATTRIB* probe = new PROTOCOL_PROBE(body);
    auto* text = static_cast<ATTRIB_GEN_STRING*>(const_cast<ATTRIB_GEN_NAME*>(named(body, "text")));
    ASSERT_NE(text, nullptr);
    DELTA_STATE* state = nullptr;
    // Closes the state that holds the creations, so rolling back one state undoes the three
    // changes below and leaves the entities in existence.
    api_note_state(state);

    text->set_value("after, and longer than before");
    pmi->move(other);
    probe->unhook();
    api_note_state(state);

    // The second round repeats the exchange on data that has already been swapped once, which
    // would show a copy that was used up or shared in the first round.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(api_roll_n_states(1).ok());
        EXPECT_STREQ(text->value(), "before");
        EXPECT_EQ(pmi->entity(), body);
        EXPECT_EQ(probe->entity(), body);
        EXPECT_EQ(pmi->next(), probe);
        EXPECT_EQ(other->attrib(), nullptr);

        // A negative count rolls forward, so the changes are in force again.
        ASSERT_TRUE(api_roll_n_states(-1).ok());
        EXPECT_STREQ(text->value(), "after, and longer than before");
        EXPECT_EQ(pmi->entity(), other);
        EXPECT_EQ(other->attrib(), pmi);
        EXPECT_EQ(probe->entity(), nullptr);
        EXPECT_EQ(body->attrib(), text);
        EXPECT_EQ(text->next(), nullptr);
    }
    // After the last roll forward the probe has no owner, so deleting a body does not take it
    // along and it needs a deletion of its own. The root attribute now hangs on the other body and
    // goes with that.
    api_del_entity(probe);
    api_del_entity(body);
    api_del_entity(other);
}

}  // namespace
