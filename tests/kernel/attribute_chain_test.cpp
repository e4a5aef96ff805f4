// A chain is two runs, its reference links and then its other attributes, each closed backwards
// (the first of a run holds its last), so that a new attribute joins the end and the first one
// beyond the links is found without a walk; and its owner knows whether it holds more than
// reference links, so that the walks of a save, a copy and a transform pass links alone
// untouched. All of it must stay true however the chain came to be.

#include <functional>
#include <string>
#include <vector>

#include "test_support.hxx"

namespace {

class AttributeChainTest : public LeakCheckedTest {};

// The names of the named attributes of the entity, in chain order (reference links left out).
std::vector<std::string> names_along(const ENTITY* owner) {
    std::vector<std::string> names;
    for (ATTRIB* a = owner->attrib(); a != nullptr; a = a->next()) {
        if (is_ATTRIB_GEN_NAME(a))
            names.push_back(static_cast<ATTRIB_GEN_NAME*>(a)->name());
    }
    return names;
}

// The chain then walks back from its end to its start, so both directions agree.
std::vector<std::string> names_backwards(const ENTITY* owner) {
    std::vector<ATTRIB*> forward;
    for (ATTRIB* a = owner->attrib(); a != nullptr; a = a->next())
        forward.push_back(a);
    std::vector<std::string> names;
    for (auto it = forward.rbegin(); it != forward.rend(); ++it) {
        EXPECT_EQ((*it)->previous(), it + 1 != forward.rend() ? *(it + 1) : nullptr);
        if (is_ATTRIB_GEN_NAME(*it))
            names.insert(names.begin(), static_cast<ATTRIB_GEN_NAME*>(*it)->name());
    }
    return names;
}

// A body whose face carries the named attributes a, b and c, in that order.
BODY* body_with_named_face() {
    BODY* body = new BODY();
    FACE* face = new FACE(body);
    for (const char* name : {"a", "b", "c"})
        new ATTRIB_GEN_INTEGER(face, name, 1);
    return body;
}

struct chain_case {
    const char* how;
    // Turns the body into the one whose face gets the new attribute, putting anything else it
    // makes in `others`.
    std::function<BODY*(BODY*, ENTITY_LIST& others)> make;
    // The chain the face then has.
    std::vector<std::string> chain;
};

BODY* copied(BODY* body) {
    ENTITY* copy = nullptr;
    EXPECT_TRUE(api_copy_entity(body, copy).ok());
    api_del_entity(body);
    return static_cast<BODY*>(copy);
}

// Puts a collection's member link (which a copy leaves behind) first in the face's chain.
BODY* with_member_link_first(BODY* body, ENTITY_LIST& others) {
    FACE* face = body->face(0);
    ENTITY* holder = new FACE(nullptr);
    std::vector<ATTRIB*> named_ones;
    for (const char* name : {"a", "b", "c"})
        named_ones.push_back(named(face, name));
    for (ATTRIB* a : named_ones)
        a->move(holder);
    others.add(new KEPCOLLECTION(face));
    for (ATTRIB* a : named_ones)
        a->move(face);
    api_del_entity(holder);
    return body;
}

// A reference link first in the face's chain: a point that names the face as its owner.
BODY* with_reference_link(BODY* body, ENTITY_LIST& others) {
    auto* point = new APOINT(KEPposition(0, 0, 0));
    point->add_owner(body->face(0));
    others.add(point);
    return body;
}

// Three reference links first in the face's chain, from three points that name the face; the
// newest link stands first, so the chain runs from the third point's link to the first's.
BODY* with_three_reference_links(BODY* body, ENTITY_LIST& others) {
    for (int i = 0; i < 3; ++i)
        with_reference_link(body, others);
    return body;
}

// Loses the `i`th point of with_three_reference_links, and with it its link.
BODY* without_point(BODY* body, ENTITY_LIST& others, int i) {
    api_del_entity(others[i]);
    return body;
}

// The names the face of a save (in each form) and of a copy of the body carry: the walks of a
// save and a copy must find every attribute of the chain.
void expect_saves_and_copies_carry(BODY* body, const std::vector<std::string>& names) {
    for (const logical text_mode : {TRUE, FALSE}) {
        ENTITY_LIST list, out;
        list.add(body);
        ASSERT_TRUE(restore_from_bytes(save_to_bytes(list, text_mode), text_mode, out).ok());
        EXPECT_EQ(names_along(static_cast<BODY*>(out[0])->face(0)), names) << text_mode;
        delete_all(out);
    }
    ENTITY* copy = nullptr;
    ASSERT_TRUE(api_copy_entity(body, copy).ok());
    EXPECT_EQ(names_along(static_cast<BODY*>(copy)->face(0)), names);
    api_del_entity(copy);
}

// The searches find in the chain what a walk of it finds, links or not: a search for any class
// but the links' passes them by.
void expect_searches_find_along(const ENTITY* owner) {
    ATTRIB* first_named = nullptr;
    ATTRIB* first_link = nullptr;
    for (ATTRIB* a = owner->attrib(); a != nullptr; a = a->next()) {
        if (first_named == nullptr && is_ATTRIB_GEN_NAME(a))
            first_named = a;
        if (first_link == nullptr && is_ATTRIB_REFERENCE_LINK(a))
            first_link = a;
    }
    EXPECT_EQ(find_attrib(owner, ATTRIB_GEN_NAME_TYPE), first_named);
    EXPECT_EQ(find_any_attrib(owner, ATTRIB_GEN_NAME_TYPE), first_named);
    EXPECT_EQ(find_attrib(owner, ATTRIB_REFERENCE_LINK_TYPE), first_link);
    EXPECT_EQ(find_any_attrib(owner, ATTRIB_REFERENCE_LINK_TYPE), first_link);
    EXPECT_EQ(find_any_attrib(owner, ATTRIB_TYPE), owner->attrib());
    ATTRIB_GEN_NAME* found = nullptr;
    ASSERT_TRUE(api_find_named_attribute(owner,
                                         first_named != nullptr
                                             ? static_cast<ATTRIB_GEN_NAME*>(first_named)->name()
                                             : "a",
                                         found)
                    .ok());
    EXPECT_EQ(found, first_named);
}

BODY* restored(BODY* body, logical text_mode) {
    ENTITY_LIST list, out;
    list.add(body);
    const std::string bytes = save_to_bytes(list, text_mode);
    api_del_entity(body);
    EXPECT_TRUE(restore_from_bytes(bytes, text_mode, out).ok());
    return static_cast<BODY*>(out[0]);
}

TEST_F(AttributeChainTest, ANewAttributeJoinsTheEndOfEveryChain) {
    const std::vector<chain_case> cases = {
        {"as built", [](BODY* body, ENTITY_LIST&) { return body; }, {"a", "b", "c"}},
        {"its last attribute lost",
         [](BODY* body, ENTITY_LIST&) {
             api_del_entity(named(body->face(0), "c"));
             return body;
         },
         {"a", "b"}},
        {"its first attribute lost",
         [](BODY* body, ENTITY_LIST&) {
             api_del_entity(named(body->face(0), "a"));
             return body;
         },
         {"b", "c"}},
        {"a middle attribute lost",
         [](BODY* body, ENTITY_LIST&) {
             api_del_entity(named(body->face(0), "b"));
             return body;
         },
         {"a", "c"}},
        {"its first and only attributes lost",
         [](BODY* body, ENTITY_LIST&) {
             for (const char* name : {"a", "b", "c"})
                 api_del_entity(named(body->face(0), name));
             return body;
         },
         {}},
        {"the loss of its last attribute rolled back",
         [](BODY* body, ENTITY_LIST&) {
             DELTA_STATE* built = nullptr;
             api_note_state(built);
             api_del_entity(named(body->face(0), "c"));
             api_roll_n_states(1);
             return body;
         },
         {"a", "b", "c"}},
        {"a reference link put first", with_reference_link, {"a", "b", "c"}},
        {"its attributes lost beside a reference link",
         [](BODY* body, ENTITY_LIST& others) {
             with_reference_link(body, others);
             for (const char* name : {"a", "b", "c"})
                 api_del_entity(named(body->face(0), name));
             return body;
         },
         {}},
        {"the loss of its attributes beside a reference link rolled back",
         [](BODY* body, ENTITY_LIST& others) {
             with_reference_link(body, others);
             DELTA_STATE* built = nullptr;
             api_note_state(built);
             for (const char* name : {"a", "b", "c"})
                 api_del_entity(named(body->face(0), name));
             api_roll_n_states(1);
             return body;
         },
         {"a", "b", "c"}},
        {"an attribute lost beside a reference link",
         [](BODY* body, ENTITY_LIST& others) {
             with_reference_link(body, others);
             api_del_entity(named(body->face(0), "b"));
             return body;
         },
         {"a", "c"}},
        {"its attributes lost, then a reference link put first",
         [](BODY* body, ENTITY_LIST& others) {
             for (const char* name : {"a", "b", "c"})
                 api_del_entity(named(body->face(0), name));
             return with_reference_link(body, others);
         },
         {}},
        {"three reference links put first", with_three_reference_links, {"a", "b", "c"}},
        {"the first of three reference links lost",
         [](BODY* body, ENTITY_LIST& others) {
             return without_point(with_three_reference_links(body, others), others, 2);
         },
         {"a", "b", "c"}},
        {"a middle one of three reference links lost",
         [](BODY* body, ENTITY_LIST& others) {
             return without_point(with_three_reference_links(body, others), others, 1);
         },
         {"a", "b", "c"}},
        {"the last of three reference links lost",
         [](BODY* body, ENTITY_LIST& others) {
             return without_point(with_three_reference_links(body, others), others, 0);
         },
         {"a", "b", "c"}},
        {"every one of three reference links lost",
         [](BODY* body, ENTITY_LIST& others) {
             with_three_reference_links(body, others);
             for (int i = 0; i < 3; ++i)
                 without_point(body, others, i);
             return body;
         },
         {"a", "b", "c"}},
        {"its first attribute lost after three reference links",
         [](BODY* body, ENTITY_LIST& others) {
             with_three_reference_links(body, others);
             api_del_entity(named(body->face(0), "a"));
             return body;
         },
         {"b", "c"}},
        {"its last attribute lost after three reference links",
         [](BODY* body, ENTITY_LIST& others) {
             with_three_reference_links(body, others);
             api_del_entity(named(body->face(0), "c"));
             return body;
         },
         {"a", "b"}},
        {"its first attribute and its last link lost, then rolled back",
         [](BODY* body, ENTITY_LIST& others) {
             with_three_reference_links(body, others);
             DELTA_STATE* built = nullptr;
             api_note_state(built);
             api_del_entity(named(body->face(0), "a"));
             without_point(body, others, 0);
             api_roll_n_states(1);
             return body;
         },
         {"a", "b", "c"}},
        {"reference links put first between its attributes' losses",
         [](BODY* body, ENTITY_LIST& others) {
             api_del_entity(named(body->face(0), "a"));
             with_reference_link(body, others);
             api_del_entity(named(body->face(0), "b"));
             with_reference_link(body, others);
             return body;
         },
         {"c"}},
        {"restored from text",
         [](BODY* body, ENTITY_LIST&) { return restored(body, TRUE); },
         {"a", "b", "c"}},
        {"restored from binary",
         [](BODY* body, ENTITY_LIST&) { return restored(body, FALSE); },
         {"a", "b", "c"}},
        {"copied", [](BODY* body, ENTITY_LIST&) { return copied(body); }, {"a", "b", "c"}},
        {"copied without its last attribute",
         [](BODY* body, ENTITY_LIST& others) {
             others.add(new KEPCOLLECTION(body->face(0)));
             return copied(body);
         },
         {"a", "b", "c"}},
        {"copied without its first attribute",
         [](BODY* body, ENTITY_LIST& others) {
             return copied(with_member_link_first(body, others));
         },
         {"a", "b", "c"}},
        {"its first attribute moved to its end",
         [](BODY* body, ENTITY_LIST&) {
             named(body->face(0), "a")->move(body);
             named(body, "a")->move(body->face(0));
             return body;
         },
         {"b", "c", "a"}},
    };
    for (const chain_case& c : cases) {
        SCOPED_TRACE(c.how);
        ENTITY_LIST others;
        BODY* body = c.make(body_with_named_face(), others);
        FACE* face = body->face(0);
        EXPECT_EQ(names_along(face), c.chain);
        expect_searches_find_along(face);
        expect_saves_and_copies_carry(body, c.chain);
        new ATTRIB_GEN_POSITION(face, "new", KEPposition(1, 2, 3));
        std::vector<std::string> expected = c.chain;
        expected.push_back("new");
        EXPECT_EQ(names_along(face), expected);
        EXPECT_EQ(names_backwards(face), expected);
        expect_searches_find_along(face);
        expect_saves_and_copies_carry(body, expected);
        ASSERT_TRUE(api_transform_entity(body, translate_transf(KEPvector(0, 0, 1))).ok());
        EXPECT_EQ(static_cast<ATTRIB_GEN_POSITION*>(named(face, "new"))->value(),
                  KEPposition(1, 2, 4));
        api_del_entity(body);
        delete_all(others);
        api_prune_history();
    }
}

// An attribute copied on its own, or one that its owner's copy leaves out, has no owner and
// stands in no chain, wherever it stood in its owner's; a reference link is never copied (the
// copy would name no referrer).
TEST_F(AttributeChainTest, AnAttributeCopiedOnItsOwnIsInNoChain) {
    ENTITY_LIST others;
    BODY* body = with_reference_link(body_with_named_face(), others);
    FACE* face = body->face(0);
    others.add(new KEPCOLLECTION(face));
    std::vector<ATTRIB*> chain;
    for (ATTRIB* a = face->attrib(); a != nullptr; a = a->next())
        chain.push_back(a);
    ASSERT_EQ(chain.size(), 5u);
    for (ATTRIB* a : chain) {
        SCOPED_TRACE(a->type_name());
        ENTITY* copy = nullptr;
        const outcome result = api_copy_entity(a, copy);
        if (is_ATTRIB_REFERENCE_LINK(a)) {
            EXPECT_EQ(result.error_number(), VEXO_ERR_ARGUMENT);
            continue;
        }
        ASSERT_TRUE(result.ok()) << result.error_message();
        const auto* copied_one = static_cast<ATTRIB*>(copy);
        EXPECT_EQ(copied_one->entity(), nullptr);
        EXPECT_EQ(copied_one->next(), nullptr);
        EXPECT_EQ(copied_one->previous(), nullptr);
        EXPECT_TRUE(api_del_entity(copy).ok());
    }
    // Beside its owner: one that the owner's copy takes is the one in that copy's chain; one
    // that it leaves out is copied without an owner.
    for (ATTRIB* a : chain) {
        if (is_ATTRIB_REFERENCE_LINK(a))
            continue;
        SCOPED_TRACE(std::string(a->type_name()) + " beside its owner");
        ENTITY_LIST in, out;
        in.add(body);
        in.add(a);
        ASSERT_TRUE(api_copy_entity_list(in, out).ok());
        const FACE* face_copy = static_cast<BODY*>(out[0])->face(0);
        EXPECT_EQ(static_cast<ATTRIB*>(out[1])->entity(), a->copyable() ? face_copy : nullptr);
        EXPECT_EQ(names_backwards(face_copy), (std::vector<std::string>{"a", "b", "c"}));
        delete_all(out);
    }
    EXPECT_EQ(names_backwards(face), (std::vector<std::string>{"a", "b", "c"}));
    api_del_entity(body);
    delete_all(others);
    api_prune_history();
}

}  // namespace
