#include <algorithm>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "sample_models.hxx"
#include "test_support.hxx"

VEXO_DECLARE_ENTITY_GLOBALS(ATTRIB_RB_PROBE, )
VEXO_DECLARE_ENTITY_GLOBALS(ATTRIB_RB_STILLBORN, )

// An attribute whose constructor fails once its ATTRIB part is built and hooked to the owner.
class ATTRIB_RB_STILLBORN : public ATTRIB {
    VEXO_DECLARE_ENTITY(ATTRIB_RB_STILLBORN, ATTRIB)

    ATTRIB_RB_STILLBORN() = default;
    explicit ATTRIB_RB_STILLBORN(ENTITY* owner) : ATTRIB(owner) {
        sys_error(VEXO_ERR_INTERRUPTED, "the attribute refuses to be made");
    }
    ATTRIB_RB_STILLBORN(const ATTRIB_RB_STILLBORN&) = default;
    ATTRIB_RB_STILLBORN& operator=(const ATTRIB_RB_STILLBORN&) = default;
};

VEXO_DEFINE_ENTITY(ATTRIB_RB_STILLBORN, ATTRIB, "rollback_stillborn_attrib", ATTRIB_subclasses)
VEXO_DEFINE_NO_FIELDS(ATTRIB_RB_STILLBORN)

VEXO_DECLARE_ENTITY_GLOBALS(FACE_RB_STILLBORN, )
VEXO_DECLARE_ENTITY_GLOBALS(KEPCOLLECTION_RB_STILLBORN, )
VEXO_DECLARE_ENTITY_GLOBALS(ENTITY_RB_STILLBORN, )

// A face whose constructor fails once it is in its body.
class FACE_RB_STILLBORN : public FACE {
    VEXO_DECLARE_ENTITY(FACE_RB_STILLBORN, FACE)

    FACE_RB_STILLBORN() = default;
    explicit FACE_RB_STILLBORN(BODY* body) : FACE(body) {
        sys_error(VEXO_ERR_INTERRUPTED, "the face refuses to be made");
    }
    FACE_RB_STILLBORN(const FACE_RB_STILLBORN&) = default;
    FACE_RB_STILLBORN& operator=(const FACE_RB_STILLBORN&) = default;
};

VEXO_DEFINE_ENTITY(FACE_RB_STILLBORN, FACE, "rollback_stillborn_face", FACE_subclasses)
VEXO_DEFINE_NO_FIELDS(FACE_RB_STILLBORN)

// A collection whose constructor fails once it holds its member.
class KEPCOLLECTION_RB_STILLBORN : public KEPCOLLECTION {
    VEXO_DECLARE_ENTITY(KEPCOLLECTION_RB_STILLBORN, KEPCOLLECTION)

    KEPCOLLECTION_RB_STILLBORN() = default;
    explicit KEPCOLLECTION_RB_STILLBORN(ENTITY* member) : KEPCOLLECTION(member) {
        sys_error(VEXO_ERR_INTERRUPTED, "the collection refuses to be made");
    }
    KEPCOLLECTION_RB_STILLBORN(const KEPCOLLECTION_RB_STILLBORN&) = default;
    KEPCOLLECTION_RB_STILLBORN& operator=(const KEPCOLLECTION_RB_STILLBORN&) = default;
};

VEXO_DEFINE_ENTITY(KEPCOLLECTION_RB_STILLBORN, KEPCOLLECTION, "rollback_stillborn_collection",
                   KEPCOLLECTION_subclasses)
VEXO_DEFINE_NO_FIELDS(KEPCOLLECTION_RB_STILLBORN)

// An entity whose constructor fails once it names its target and carries a named attribute.
class ENTITY_RB_STILLBORN : public ENTITY {
    VEXO_DECLARE_ENTITY(ENTITY_RB_STILLBORN, ENTITY)

    ENTITY_RB_STILLBORN() = default;
    explicit ENTITY_RB_STILLBORN(ENTITY* target) {
        vexo_refer(this, target);
        new ATTRIB_GEN_INTEGER(this, "own", 1);
        sys_error(VEXO_ERR_INTERRUPTED, "the entity refuses to be made");
    }
    ENTITY_RB_STILLBORN(const ENTITY_RB_STILLBORN&) = default;
    ENTITY_RB_STILLBORN& operator=(const ENTITY_RB_STILLBORN&) = default;
};

VEXO_DEFINE_ENTITY(ENTITY_RB_STILLBORN, ENTITY, "rollback_stillborn_entity", ENTITY_subclasses)
VEXO_DEFINE_NO_FIELDS(ENTITY_RB_STILLBORN)

// An attribute with a value of its own. It counts the roll-back copies made of it, changes
// itself twice in every split or merge of its owner, and can be made to fail there, when it is
// lost and when it is rolled (or to act as it is lost or rolled); a split can make it give the new
// piece an attribute that fails to be made.
class ATTRIB_RB_PROBE : public ATTRIB {
    VEXO_DECLARE_ENTITY(ATTRIB_RB_PROBE, ATTRIB)

    ATTRIB_RB_PROBE() = default;
    explicit ATTRIB_RB_PROBE(ENTITY* owner) : ATTRIB(owner) {}
    ATTRIB_RB_PROBE(const ATTRIB_RB_PROBE&) = default;
    ATTRIB_RB_PROBE& operator=(const ATTRIB_RB_PROBE&) = default;

    int value() const { return value_; }
    void set_value(int value) {
        backup();
        value_ = value;
    }
    void split_owner(ENTITY* piece) override {
        if (make_stillborn)
            new ATTRIB_RB_STILLBORN(piece);
        bump_twice();
    }
    void merge_owner(ENTITY*, logical) override { bump_twice(); }
    void lose() override {
        ATTRIB::lose();
        if (while_losing) {
            const std::function<void()> act = std::move(while_losing);
            while_losing = nullptr;
            act();
        }
        if (fail)
            sys_error(VEXO_ERR_INTERRUPTED, "the probe refuses");
    }
    void roll_notify(BULLETIN_TYPE type, ENTITY* other) override {
        ATTRIB::roll_notify(type, other);
        if (while_rolling)
            while_rolling();
        if (fail_rolling)
            sys_error(VEXO_ERR_INTERRUPTED, "the probe refuses to roll");
    }

    static int copies;
    static bool fail;
    static bool fail_rolling;
    static bool make_stillborn;
    static std::function<void()> while_rolling;
    static std::function<void()> while_losing;

  private:
    void bump_twice() {
        set_value(value_ + 1);
        set_value(value_ + 1);
        if (fail)
            sys_error(VEXO_ERR_INTERRUPTED, "the probe refuses");
    }
    int value_ = 0;
};

VEXO_DEFINE_ENTITY(ATTRIB_RB_PROBE, ATTRIB, "rollback_probe_attrib", ATTRIB_subclasses)

int ATTRIB_RB_PROBE::copies = 0;
bool ATTRIB_RB_PROBE::fail = false;
bool ATTRIB_RB_PROBE::fail_rolling = false;
bool ATTRIB_RB_PROBE::make_stillborn = false;
std::function<void()> ATTRIB_RB_PROBE::while_rolling;
std::function<void()> ATTRIB_RB_PROBE::while_losing;

void ATTRIB_RB_PROBE::save_fields(ENTITY_LIST&) const {
    write_int(value_);
}
void ATTRIB_RB_PROBE::restore_fields() {
    value_ = read_int();
}
void ATTRIB_RB_PROBE::scan_fields(ENTITY_LIST&, SCAN_TYPE, logical) const {}
void ATTRIB_RB_PROBE::copy_fields(ENTITY_LIST&, const ATTRIB_RB_PROBE* from, pointer_map*, logical,
                                  SCAN_TYPE) {
    value_ = from->value_;
}
void ATTRIB_RB_PROBE::fix_fields(ENTITY*[], SCAN_TYPE) {}
void ATTRIB_RB_PROBE::fixup_fields(ATTRIB_RB_PROBE*) const {
    ++copies;
}

VEXO_DECLARE_ENTITY_GLOBALS(ATTRIB_RB_TWO_TEXTS, )

// A part of an entity whose copy assignment can be made to fail.
struct refusing_part {
    static bool refuse;
    refusing_part() = default;
    refusing_part(const refusing_part&) = default;
    refusing_part& operator=(const refusing_part&) {
        if (refuse)
            sys_error(VEXO_ERR_INTERRUPTED, "the part refuses to be copied");
        return *this;
    }
};
bool refusing_part::refuse = false;

// An attribute owning two texts, with a part between them: its member-wise assignment fails
// after the first text is shared with the copy and before the second is. A split of its owner
// changes it.
class ATTRIB_RB_TWO_TEXTS : public ATTRIB {
    VEXO_DECLARE_ENTITY(ATTRIB_RB_TWO_TEXTS, ATTRIB)

    ATTRIB_RB_TWO_TEXTS() = default;
    ATTRIB_RB_TWO_TEXTS(ENTITY* owner, const char* first, const char* second) : ATTRIB(owner) {
        first_ = text_copy(first);
        second_ = text_copy(second);
    }
    ATTRIB_RB_TWO_TEXTS(const ATTRIB_RB_TWO_TEXTS&) = delete;

    std::string texts() const { return std::string(first_) + "|" + second_; }
    void set_texts(const char* first, const char* second) {
        backup();
        vexo_delete_array(first_);
        first_ = text_copy(first);
        vexo_delete_array(second_);
        second_ = text_copy(second);
    }
    void split_owner(ENTITY*) override { set_texts("split", "split"); }

  protected:
    ~ATTRIB_RB_TWO_TEXTS() override {
        vexo_delete_array(first_);
        vexo_delete_array(second_);
    }
    // Member-wise, texts shared: only make_copy uses it, and fixup_copy then gives the
    // roll-back copy its own.
    ATTRIB_RB_TWO_TEXTS& operator=(const ATTRIB_RB_TWO_TEXTS&) = default;

  private:
    static char* text_copy(const char* text) {
        if (text == nullptr)
            return nullptr;
        const std::size_t length = std::strlen(text);
        char* copy = vexo_new_array<char>(length + 1);
        std::memcpy(copy, text, length + 1);
        return copy;
    }

    char* first_ = nullptr;
    refusing_part part_;
    char* second_ = nullptr;
};

VEXO_DEFINE_ENTITY(ATTRIB_RB_TWO_TEXTS, ATTRIB, "rollback_two_texts_attrib", ATTRIB_subclasses)

void ATTRIB_RB_TWO_TEXTS::save_fields(ENTITY_LIST&) const {
    write_string(first_);
    write_string(second_);
}
void ATTRIB_RB_TWO_TEXTS::restore_fields() {
    first_ = read_string();
    second_ = read_string();
}
void ATTRIB_RB_TWO_TEXTS::scan_fields(ENTITY_LIST&, SCAN_TYPE, logical) const {}
void ATTRIB_RB_TWO_TEXTS::copy_fields(ENTITY_LIST&, const ATTRIB_RB_TWO_TEXTS* from, pointer_map*,
                                      logical, SCAN_TYPE) {
    first_ = text_copy(from->first_);
    second_ = text_copy(from->second_);
}
void ATTRIB_RB_TWO_TEXTS::fix_fields(ENTITY*[], SCAN_TYPE) {}
void ATTRIB_RB_TWO_TEXTS::fixup_fields(ATTRIB_RB_TWO_TEXTS* rollback) const {
    rollback->first_ = text_copy(first_);
    rollback->second_ = text_copy(second_);
}

namespace {

DELTA_STATE* note() {
    DELTA_STATE* state = nullptr;
    EXPECT_TRUE(api_note_state(state).ok());
    return state;
}

// A body of three faces (the first with two edges, the others with one), named attributes on
// the faces, a collection of the first two and a probe on the second, made directly and through
// api calls.
struct sample {
    BODY* body;
    FACE* faces[3];
    KEPCOLLECTION* collection;
    ATTRIB_RB_PROBE* probe;
};

sample make_sample() {
    sample s;
    s.body = new BODY();
    for (FACE*& f : s.faces) {
        f = new FACE(s.body);
        new EDGE(f);
    }
    new EDGE(s.faces[0]);
    EXPECT_TRUE(api_add_generic_named_attribute(s.faces[0], "mass", 2.5).ok());
    EXPECT_TRUE(api_add_generic_named_attribute(s.faces[1], "label", "left").ok());
    EXPECT_TRUE(api_add_generic_named_attribute(s.faces[2], "spot", KEPposition(1, 2, 3)).ok());
    s.collection = new KEPCOLLECTION();
    s.collection->add_ent(s.faces[0]);
    s.collection->add_ent(s.faces[1]);
    // Last in its owner's chain, so a failing probe comes after every other notification.
    s.probe = new ATTRIB_RB_PROBE(s.faces[1]);
    return s;
}

class RollbackTest : public LeakCheckedTest {
  protected:
    void SetUp() override {
        LeakCheckedTest::SetUp();
        ATTRIB_RB_PROBE::fail = false;
        ATTRIB_RB_PROBE::fail_rolling = false;
        ATTRIB_RB_PROBE::make_stillborn = false;
        ATTRIB_RB_PROBE::while_rolling = nullptr;
        ATTRIB_RB_PROBE::while_losing = nullptr;
        refusing_part::refuse = false;
    }
    void TearDown() override {
        ATTRIB_RB_PROBE::fail = false;
        ATTRIB_RB_PROBE::fail_rolling = false;
        ATTRIB_RB_PROBE::make_stillborn = false;
        ATTRIB_RB_PROBE::while_rolling = nullptr;
        ATTRIB_RB_PROBE::while_losing = nullptr;
        refusing_part::refuse = false;
        LeakCheckedTest::TearDown();
    }
    // A fixed date, so that texts saved at different moments compare equal.
    ScopedFileInfo header_{"", "Mon Jan 01 00:00:00 2024"};
};

TEST_F(RollbackTest, EveryStateComesBackRollingBackAndForward) {
    // texts[k]: the model after k states.
    std::vector<std::string> texts{text_of({})};
    sample s = make_sample();
    FACE* const f0 = s.faces[0];
    FACE* const f1 = s.faces[1];
    FACE* const f2 = s.faces[2];
    EDGE* const moved_edge = f2->edge(0);
    EDGE* const lost_edge = f0->edge(1);
    ATTRIB_GEN_NAME* const old_label = named(f1, "label");
    ATTRIB_GEN_NAME* const mass = named(f0, "mass");
    ATTRIB_GEN_NAME* const spot = named(f2, "spot");
    auto model = [&] { return text_of({s.body, s.collection}); };
    ASSERT_NE(note(), nullptr);
    texts.push_back(model());

    // 2: values change, one of them by replacing the attribute.
    ASSERT_TRUE(api_add_generic_named_attribute(f1, "label", "right").ok());
    ATTRIB_GEN_NAME* const new_label = named(f1, "label");
    s.probe->set_value(7);
    static_cast<ATTRIB_GEN_REAL*>(mass)->set_value(4.0);
    note();
    texts.push_back(model());

    // 3: a transform moves the position.
    const KEPtransf t = rotate_transf(0.5, KEPvector(0, 0, 1)) * scale_transf(2) *
                        translate_transf(KEPvector(1, -1, 0));
    ASSERT_TRUE(api_transform_entity(s.body, t).ok());
    note();
    texts.push_back(model());

    // 4: an attribute comes, another goes.
    ASSERT_TRUE(api_add_generic_named_attribute(f2, "count", 3).ok());
    ATTRIB_GEN_NAME* const count = named(f2, "count");
    ASSERT_TRUE(api_del_entity(mass).ok());
    note();
    texts.push_back(model());

    // 5: the collection takes the third face and lets the first go.
    s.collection->add_ent(f2);
    s.collection->remove_ent(f0);
    note();
    texts.push_back(model());

    // 6: the second face splits.
    ENTITY* piece = nullptr;
    ASSERT_TRUE(api_split_entity(f1, piece).ok());
    note();
    texts.push_back(model());

    // 7: the third face merges into the second.
    ASSERT_TRUE(api_merge_entities(f1, f2).ok());
    note();
    texts.push_back(model());

    // 8: the first face is lost.
    ASSERT_TRUE(api_del_entity(f0).ok());
    note();
    texts.push_back(model());

    const int last = static_cast<int>(texts.size()) - 1;
    for (int k = 1; k < last; ++k)
        ASSERT_NE(texts[k], texts[k + 1]) << "state " << k + 1 << " changed nothing";

    struct lifetime {
        const char* name;
        ENTITY* entity;
        int born, gone;  // live in states [born, gone); 99 is past the last
    };
    const lifetime lifetimes[] = {{"body", s.body, 1, 99},
                                  {"first face", f0, 1, 8},
                                  {"second face", f1, 1, 99},
                                  {"third face", f2, 1, 7},
                                  {"collection", s.collection, 1, 99},
                                  {"edge moved by the merge", moved_edge, 1, 99},
                                  {"edge of the lost face", lost_edge, 1, 8},
                                  {"replaced label", old_label, 1, 2},
                                  {"replacing label", new_label, 2, 99},
                                  {"deleted attribute", mass, 1, 4},
                                  {"added attribute", count, 4, 99},
                                  {"merged attribute", spot, 1, 99},
                                  {"split piece", piece, 6, 99}};
    auto check_state = [&](int k) {
        SCOPED_TRACE("state " + std::to_string(k));
        EXPECT_EQ(model(), texts[static_cast<std::size_t>(k)]);
        for (const lifetime& l : lifetimes)
            EXPECT_EQ(l.entity->is_deleted(), !(l.born <= k && k < l.gone)) << l.name;
        if (k == 0)
            return;
        // The entities kept their addresses: the model links the same objects again.
        const std::vector<std::vector<ENTITY*>> faces = {
            {},           {f0, f1, f2},        {f0, f1, f2},    {f0, f1, f2}, {f0, f1, f2},
            {f0, f1, f2}, {f0, f1, piece, f2}, {f0, f1, piece}, {f1, piece}};
        const std::vector<std::vector<ENTITY*>> members = {
            {},       {f0, f1},        {f0, f1},    {f0, f1},   {f0, f1},
            {f1, f2}, {f1, f2, piece}, {f1, piece}, {f1, piece}};
        EXPECT_EQ(faces_of(s.body), faces[static_cast<std::size_t>(k)]);
        EXPECT_EQ(members_of(s.collection), members[static_cast<std::size_t>(k)]);
        EXPECT_EQ(named(f1, "label"), k < 2 ? old_label : new_label);
        EXPECT_EQ(moved_edge->face(), k < 7 ? f2 : f1);
        EXPECT_EQ(s.probe->value(), k < 2 ? 0 : k < 6 ? 7 : k < 7 ? 9 : 11);
    };
    check_state(last);

    // Rolls of every size in both directions, some past either end.
    int state = last;
    for (int n : {1,  1,  1,  1, 1,  1, 1,  1,  -1, -1,  -1, -1, -1,
                  -1, -1, -1, 3, -2, 5, -6, 20, -3, -20, -1, 8,  -8}) {
        const int expected = std::max(0, std::min(last, state - n));
        int rolled = 0;
        ASSERT_TRUE(api_roll_n_states(n, rolled).ok());
        EXPECT_EQ(rolled, state - expected) << "rolling " << n << " from state " << state;
        state = expected;
        EXPECT_EQ(vexo_undoable_states(), state);
        EXPECT_EQ(vexo_redoable_states(), last - state);
        check_state(state);
    }
    ASSERT_EQ(state, last);
    ASSERT_TRUE(api_del_entity(s.body).ok());
    ASSERT_TRUE(api_del_entity(s.collection).ok());
}

TEST_F(RollbackTest, UndoingEveryStateLeavesNothingToDelete) {
    sample s = make_sample();
    note();
    ENTITY* piece = nullptr;
    ASSERT_TRUE(api_split_entity(s.faces[0], piece).ok());
    ASSERT_TRUE(api_del_entity(s.faces[2]).ok());
    note();
    ASSERT_TRUE(api_roll_n_states(2).ok());
    for (ENTITY* e : {static_cast<ENTITY*>(s.body), static_cast<ENTITY*>(s.faces[2]), piece,
                      static_cast<ENTITY*>(s.collection)})
        EXPECT_TRUE(e->is_deleted());
    // The creations are released when the history goes (TearDown checks the allocator).
}

TEST_F(RollbackTest, NewChangeAfterUndoDropsRedoStatesAndFreesWhatTheyHeld) {
    sample s = make_sample();
    ASSERT_TRUE(api_prune_history().ok());
    // What a change of the probe records: one copy of it.
    const long blocks_before_change = mmgr_live_blocks();
    const long bytes_before_change = mmgr_live_bytes();
    s.probe->set_value(1);
    const long copy_blocks = mmgr_live_blocks() - blocks_before_change;
    const long copy_bytes = mmgr_live_bytes() - bytes_before_change;
    ASSERT_GT(copy_blocks, 0);
    ASSERT_TRUE(api_prune_history().ok());
    const long blocks = mmgr_live_blocks();
    const std::string text = text_of({s.body, s.collection});

    ASSERT_TRUE(api_add_generic_named_attribute(s.faces[0], "note", "redo me").ok());
    note();
    new FACE(s.body);
    ASSERT_TRUE(api_del_entity(s.faces[2]).ok());
    note();
    ASSERT_TRUE(api_roll_n_states(2).ok());
    ASSERT_EQ(vexo_redoable_states(), 2);
    EXPECT_GT(mmgr_live_blocks(), blocks) << "the redo states hold their creations and copies";
    EXPECT_EQ(text_of({s.body, s.collection}), text);

    s.probe->set_value(2);
    EXPECT_EQ(vexo_redoable_states(), 0);
    int rolled = 0;
    ASSERT_TRUE(api_roll_n_states(-1, rolled).ok());
    EXPECT_EQ(rolled, 0);
    EXPECT_EQ(s.body->face_count(), 3);
    EXPECT_EQ(named(s.faces[0], "note"), nullptr);
    EXPECT_FALSE(s.faces[2]->is_deleted());
    EXPECT_EQ(s.probe->value(), 2);
    // The history holds the new change's copy and nothing of the dropped states.
    const long held_blocks = mmgr_live_blocks();
    const long held_bytes = mmgr_live_bytes();
    ASSERT_TRUE(api_prune_history().ok());
    EXPECT_EQ(held_blocks - mmgr_live_blocks(), copy_blocks);
    EXPECT_EQ(held_bytes - mmgr_live_bytes(), copy_bytes);
    ASSERT_TRUE(api_del_entity(s.body).ok());
    ASSERT_TRUE(api_del_entity(s.collection).ok());
}

std::string truncated(const std::string& text) {
    return text.substr(0, text.size() / 2);
}

std::string with_bad_reference(std::string text) {
    const std::size_t at = text.rfind(" $");
    return text.replace(at, 2, " $9999");
}

TEST_F(RollbackTest, FailedCallLeavesTheModelAsItWas) {
    sample s = make_sample();
    FACE* const lost = new FACE(s.body);
    new EDGE(lost);
    ASSERT_TRUE(api_del_entity(lost).ok());
    const std::string saved = text_of({s.body, s.collection});
    struct failing_call {
        const char* name;
        std::function<outcome()> call;
    };
    const failing_call calls[] = {
        {"restore of a truncated file",
         [&] {
             ENTITY_LIST out;
             return restore_from_text(truncated(saved), out);
         }},
        {"restore of a file with a reference outside it",
         [&] {
             ENTITY_LIST out;
             return restore_from_text(with_bad_reference(saved), out);
         }},
        {"split failing after the other attributes were told",
         [&] {
             ATTRIB_RB_PROBE::fail = true;
             ENTITY* piece = nullptr;
             outcome result = api_split_entity(s.faces[1], piece);
             ATTRIB_RB_PROBE::fail = false;
             EXPECT_EQ(piece, nullptr);
             return result;
         }},
        {"merge failing after the edges moved",
         [&] {
             ATTRIB_RB_PROBE::fail = true;
             outcome result = api_merge_entities(s.faces[0], s.faces[1]);
             ATTRIB_RB_PROBE::fail = false;
             return result;
         }},
        {"split failing, the probe failing again as the split is undone",
         [&] {
             ATTRIB_RB_PROBE::fail = true;
             ATTRIB_RB_PROBE::fail_rolling = true;
             ENTITY* piece = nullptr;
             outcome result = api_split_entity(s.faces[1], piece);
             ATTRIB_RB_PROBE::fail = false;
             ATTRIB_RB_PROBE::fail_rolling = false;
             EXPECT_EQ(piece, nullptr);
             return result;
         }},
        {"split failing, the probe pruning the history as the split is undone",
         [&] {
             ATTRIB_RB_PROBE::fail = true;
             outcome pruned;
             ATTRIB_RB_PROBE::while_rolling = [&pruned] { pruned = api_prune_history(); };
             ENTITY* piece = nullptr;
             outcome result = api_split_entity(s.faces[1], piece);
             ATTRIB_RB_PROBE::fail = false;
             ATTRIB_RB_PROBE::while_rolling = nullptr;
             EXPECT_FALSE(pruned.ok());
             return result;
         }},
        {"split failing as the new piece's attribute fails to be made",
         [&] {
             ATTRIB_RB_PROBE::make_stillborn = true;
             ENTITY* piece = nullptr;
             outcome result = api_split_entity(s.faces[1], piece);
             ATTRIB_RB_PROBE::make_stillborn = false;
             EXPECT_EQ(piece, nullptr);
             return result;
         }},
        {"deletion failing after the face's edges and attributes were lost",
         [&] {
             ATTRIB_RB_PROBE::fail = true;
             outcome result = api_del_entity(s.faces[1]);
             ATTRIB_RB_PROBE::fail = false;
             return result;
         }},
        {"split of a lost face",
         [&] {
             ENTITY* piece = nullptr;
             return api_split_entity(lost, piece);
         }},
        {"merge with a lost face", [&] { return api_merge_entities(s.faces[0], lost); }},
        {"transform of a lost face",
         [&] { return api_transform_entity(lost, translate_transf(KEPvector(1, 0, 0))); }},
        {"named attribute on a lost face",
         [&] { return api_add_generic_named_attribute(lost, "late", 1); }},
        {"copy of a lost face",
         [&] {
             ENTITY* copy = nullptr;
             return api_copy_entity(lost, copy);
         }},
        {"deletion of a lost face", [&] { return api_del_entity(lost); }},
    };
    note();
    const int undoable = vexo_undoable_states();
    // Alone, and inside a bracket of the application's that goes on after the failure: either
    // way the failed call takes back what it did.
    for (const bool enclosed : {false, true}) {
        for (const failing_call& c : calls) {
            SCOPED_TRACE(std::string(c.name) + (enclosed ? ", enclosed" : ""));
            // Blocks, not bytes: an undone change hands back the recorded copy, whose
            // containers are sized to their contents.
            const long blocks = mmgr_live_blocks();
            if (enclosed)
                api_bb_begin();
            EXPECT_FALSE(c.call().ok());
            if (enclosed) {
                outcome going_on;
                api_bb_end(going_on);
            }
            EXPECT_EQ(text_of({s.body, s.collection}), saved);
            EXPECT_EQ(mmgr_live_blocks(), blocks);
            EXPECT_EQ(note(), nullptr) << "the failed call left changes in the open state";
            EXPECT_EQ(vexo_undoable_states(), undoable);
            EXPECT_TRUE(lost->is_deleted());
            EXPECT_EQ(lost->attrib(), nullptr);
        }
    }
    EXPECT_EQ(s.probe->value(), 0);
    EXPECT_EQ(s.body->face_count(), 3);
    EXPECT_EQ(s.faces[0]->edge_count(), 2);
    ASSERT_TRUE(api_del_entity(s.body).ok());
    ASSERT_TRUE(api_del_entity(s.collection).ok());
}

// An entity whose constructor fails was never made: nothing in the history or the model names
// it, and the history rolls as before.
TEST_F(RollbackTest, AnEntityWhoseConstructorFailsLeavesNoTrace) {
    struct failed_making {
        const char* name;
        std::function<void(sample&)> make;
    };
    const failed_making kinds[] = {
        {"an attribute",
         [](sample& s) {
             EXPECT_THROW(static_cast<void>(new ATTRIB_RB_STILLBORN(s.faces[0])), vexo_exception);
         }},
        {"a face of the body",
         [](sample& s) {
             EXPECT_THROW(static_cast<void>(new FACE_RB_STILLBORN(s.body)), vexo_exception);
         }},
        {"a collection of a face",
         [](sample& s) {
             EXPECT_THROW(static_cast<void>(new KEPCOLLECTION_RB_STILLBORN(s.faces[0])),
                          vexo_exception);
         }},
        {"an entity naming a face",
         [](sample& s) {
             EXPECT_THROW(static_cast<void>(new ENTITY_RB_STILLBORN(s.faces[0])), vexo_exception);
         }},
    };
    struct way {
        const char* name;
        std::function<void(const std::function<void()>&)> around;
    };
    const way ways[] = {
        {"directly", [](const std::function<void()>& make) { make(); }},
        {"in a bracket of the application's that fails",
         [](const std::function<void()>& make) {
             api_bb_begin();
             make();
             outcome failed(VEXO_ERR_INTERRUPTED);
             api_bb_end(failed);
         }},
        {"in a bracket of the application's that goes on",
         [](const std::function<void()>& make) {
             api_bb_begin();
             make();
             outcome going_on;
             api_bb_end(going_on);
         }},
    };
    for (const failed_making& kind : kinds) {
        for (const way& w : ways) {
            SCOPED_TRACE(std::string(kind.name) + " made " + w.name);
            sample s = make_sample();
            ASSERT_NE(note(), nullptr);
            const std::string before = text_of({s.body, s.collection});
            w.around([&] { kind.make(s); });
            EXPECT_EQ(text_of({s.body, s.collection}), before);
            EXPECT_EQ(find_attrib(s.faces[0], ATTRIB_RB_STILLBORN_TYPE), nullptr);
            EXPECT_EQ(s.body->face_count(), 3);
            EXPECT_FALSE(vexo_is_referred(s.faces[0]));
            note();
            // Back past the sample's making, and forward again.
            ASSERT_TRUE(api_roll_n_states(10).ok());
            EXPECT_TRUE(s.body->is_deleted());
            ASSERT_TRUE(api_roll_n_states(-10).ok());
            EXPECT_EQ(text_of({s.body, s.collection}), before);
            EXPECT_FALSE(vexo_is_referred(s.faces[0]));
            ASSERT_TRUE(api_del_entity(s.body).ok());
            ASSERT_TRUE(api_del_entity(s.collection).ok());
            ASSERT_TRUE(api_prune_history().ok());
        }
    }
}

// A roll that an entity's roll_notify stops part way answers the error and leaves the model and
// the history where they were; once the entity lets it, the same roll goes through.
TEST_F(RollbackTest, ARollThatFailsPartWayLeavesTheModelAsItWas) {
    sample s = make_sample();
    note();
    std::vector<std::string> texts{text_of({s.body, s.collection})};
    // The probe changes in the middle of the second state, so that undoing and redoing it both
    // fail part way; the third state does not touch it.
    ASSERT_TRUE(api_add_generic_named_attribute(s.faces[0], "extra", 1).ok());
    s.probe->set_value(5);
    ASSERT_TRUE(api_del_entity(s.faces[2]).ok());
    note();
    texts.push_back(text_of({s.body, s.collection}));
    ASSERT_TRUE(api_transform_entity(s.body, translate_transf(KEPvector(1, 2, 3))).ok());
    note();
    texts.push_back(text_of({s.body, s.collection}));
    struct failed_roll {
        const char* name;
        int from;  // the state the roll starts in: 0 is the sample as made
        int n;
    };
    const failed_roll rolls[] = {
        {"undoing one state", 1, 1},
        {"undoing two states, the second failing", 2, 2},
        {"redoing one state", 0, -1},
        {"redoing two states, the first failing", 0, -2},
    };
    int state = 2;
    for (const failed_roll& r : rolls) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(api_roll_n_states(state - r.from).ok());
        state = r.from;
        const long blocks = mmgr_live_blocks();
        ATTRIB_RB_PROBE::fail_rolling = true;
        int rolled = -99;
        outcome result;
        EXPECT_NO_THROW(result = api_roll_n_states(r.n, rolled));
        ATTRIB_RB_PROBE::fail_rolling = false;
        EXPECT_EQ(result.error_number(), VEXO_ERR_INTERRUPTED);
        EXPECT_EQ(rolled, 0);
        EXPECT_EQ(vexo_undoable_states(), 1 + state);
        EXPECT_EQ(vexo_redoable_states(), 2 - state);
        EXPECT_EQ(text_of({s.body, s.collection}), texts[static_cast<std::size_t>(state)]);
        EXPECT_EQ(mmgr_live_blocks(), blocks);
        EXPECT_EQ(s.faces[2]->is_deleted(), state > 0);
        // The same roll, let through.
        ASSERT_TRUE(api_roll_n_states(r.n, rolled).ok());
        EXPECT_EQ(rolled, r.n);
        state -= r.n;
        EXPECT_EQ(text_of({s.body, s.collection}), texts[static_cast<std::size_t>(state)]);
    }
    ASSERT_TRUE(api_roll_n_states(state - 2).ok());
    EXPECT_EQ(text_of({s.body, s.collection}), texts[2]);
    ASSERT_TRUE(api_del_entity(s.body).ok());
    ASSERT_TRUE(api_del_entity(s.collection).ok());
}

// Nothing changes the model or the history under a roll: an entity that tries as it is rolled
// is refused, and the roll ends in the state it goes to, or, when the entity lets the refusal
// go on, fails and leaves the model where it was.
TEST_F(RollbackTest, NothingChangesTheModelWhileItRolls) {
    struct meddling {
        const char* name;
        std::function<outcome(sample&)> act;
        bool roll_fails;
    };
    const meddling cases[] = {
        {"pruning the history", [](sample&) { return api_prune_history(); }, false},
        {"rolling again", [](sample&) { return api_roll_n_states(1); }, false},
        {"deleting an entity through the api", [](sample& s) { return api_del_entity(s.faces[0]); },
         false},
        {"adding a named attribute through the api",
         [](sample& s) { return api_add_generic_named_attribute(s.faces[1], "late", 2); }, false},
        {"changing itself directly",
         [](sample& s) {
             s.probe->set_value(99);
             return outcome();
         },
         true},
    };
    for (const meddling& c : cases) {
        SCOPED_TRACE(c.name);
        sample s = make_sample();
        note();
        const std::string made = text_of({s.body, s.collection});
        ASSERT_TRUE(api_add_generic_named_attribute(s.faces[0], "extra", 1).ok());
        s.probe->set_value(5);
        ASSERT_TRUE(api_del_entity(s.faces[2]).ok());
        note();
        const std::string changed = text_of({s.body, s.collection});
        for (const int n : {1, -1}) {
            SCOPED_TRACE(n > 0 ? "undoing" : "redoing");
            const std::string before = text_of({s.body, s.collection});
            const long blocks = mmgr_live_blocks();
            std::vector<outcome> meddled;
            ATTRIB_RB_PROBE::while_rolling = [&] { meddled.push_back(c.act(s)); };
            outcome result;
            EXPECT_NO_THROW(result = api_roll_n_states(n));
            ATTRIB_RB_PROBE::while_rolling = nullptr;
            for (const outcome& m : meddled)
                EXPECT_FALSE(m.ok());
            if (c.roll_fails) {
                EXPECT_EQ(result.error_number(), VEXO_ERR_ARGUMENT);
                EXPECT_EQ(text_of({s.body, s.collection}), before);
                EXPECT_EQ(mmgr_live_blocks(), blocks);
                ASSERT_TRUE(api_roll_n_states(n).ok());
            } else {
                EXPECT_TRUE(result.ok());
                EXPECT_FALSE(meddled.empty());
            }
            EXPECT_EQ(text_of({s.body, s.collection}), n > 0 ? made : changed);
            EXPECT_EQ(vexo_undoable_states(), n > 0 ? 1 : 2);
            EXPECT_EQ(vexo_redoable_states(), n > 0 ? 1 : 0);
        }
        ASSERT_TRUE(api_del_entity(s.body).ok());
        ASSERT_TRUE(api_del_entity(s.collection).ok());
        ASSERT_TRUE(api_prune_history().ok());
    }
}

// A call made while another one loses entities, that fails, takes back its own losses: what it
// queued to lose is not lost by the enclosing call that goes on.
TEST_F(RollbackTest, ACallFailingInsideALossTakesBackWhatItQueued) {
    sample s = make_sample();
    // A second probe, on the first face, carrying a named attribute of its own.
    ATTRIB_RB_PROBE* const inner = new ATTRIB_RB_PROBE(s.faces[0]);
    ASSERT_TRUE(api_add_generic_named_attribute(inner, "carried", 1).ok());
    ATTRIB_GEN_NAME* const carried = named(inner, "carried");
    ASSERT_NE(carried, nullptr);
    note();
    const std::string before = text_of({s.body, s.collection});
    // The sample's probe, lost with the second face, deletes the second probe, which fails.
    outcome inner_result;
    ATTRIB_RB_PROBE::while_losing = [&] {
        ATTRIB_RB_PROBE::fail = true;
        inner_result = api_del_entity(inner);
        ATTRIB_RB_PROBE::fail = false;
    };
    ASSERT_TRUE(api_del_entity(s.faces[1]).ok());
    EXPECT_FALSE(inner_result.ok());
    EXPECT_TRUE(s.faces[1]->is_deleted());
    EXPECT_FALSE(inner->is_deleted());
    EXPECT_FALSE(carried->is_deleted());
    EXPECT_EQ(named(inner, "carried"), carried);
    note();
    ASSERT_TRUE(api_roll_n_states(1).ok());
    EXPECT_EQ(text_of({s.body, s.collection}), before);
    ASSERT_TRUE(api_roll_n_states(-1).ok());
    EXPECT_EQ(named(inner, "carried"), carried);
    ASSERT_TRUE(api_del_entity(s.body).ok());
    ASSERT_TRUE(api_del_entity(s.collection).ok());
}

// An entity that a roll-back took out is lost until it is redone: nothing is made onto it, and
// the refused making drops nothing that could be redone.
TEST_F(RollbackTest, NothingIsMadeOntoAnEntityRolledOut) {
    BODY* const body = new BODY();
    FACE* const face = new FACE(body);
    ASSERT_NE(note(), nullptr);
    ASSERT_TRUE(api_roll_n_states(1).ok());
    ASSERT_TRUE(face->is_deleted());
    expect_nothing_made_onto(face, body, [] { EXPECT_EQ(vexo_redoable_states(), 1); });
    ASSERT_TRUE(api_roll_n_states(-1).ok());
    EXPECT_EQ(faces_of(body), std::vector<ENTITY*>{face});
    EXPECT_EQ(face->attrib(), nullptr);
    EXPECT_EQ(face->edge_count(), 0);
    ASSERT_TRUE(api_del_entity(body).ok());
}

// While a loss is in progress the history stays as it is: an entity lost directly, whose lose
// calls for a prune, a roll or a state, is refused them, and the loss goes through whole.
TEST_F(RollbackTest, TheHistoryStaysWhileALossIsInProgress) {
    struct history_call {
        const char* name;
        std::function<outcome()> call;
    };
    const history_call calls[] = {
        {"pruning the history", [] { return api_prune_history(); }},
        {"rolling back", [] { return api_roll_n_states(1); }},
        {"noting a state",
         [] {
             DELTA_STATE* state = nullptr;
             return api_note_state(state);
         }},
    };
    for (const history_call& c : calls) {
        SCOPED_TRACE(c.name);
        sample s = make_sample();
        ASSERT_TRUE(api_add_generic_named_attribute(s.probe, "carried", 1).ok());
        ATTRIB_GEN_NAME* const carried = named(s.probe, "carried");
        ASSERT_NE(note(), nullptr);
        const std::string before = text_of({s.body, s.collection});
        outcome result;
        ATTRIB_RB_PROBE::while_losing = [&] { result = c.call(); };
        s.faces[1]->lose();
        EXPECT_EQ(result.error_number(), VEXO_ERR_ARGUMENT);
        EXPECT_TRUE(s.faces[1]->is_deleted());
        EXPECT_TRUE(s.probe->is_deleted());
        EXPECT_TRUE(carried->is_deleted());
        EXPECT_EQ(vexo_undoable_states(), 1);
        ASSERT_NE(note(), nullptr);
        ASSERT_TRUE(api_roll_n_states(1).ok());
        EXPECT_EQ(text_of({s.body, s.collection}), before);
        EXPECT_EQ(named(s.probe, "carried"), carried);
        ASSERT_TRUE(api_del_entity(s.body).ok());
        ASSERT_TRUE(api_del_entity(s.collection).ok());
        ASSERT_TRUE(api_prune_history().ok());
    }
}

TEST_F(RollbackTest, DirectChangesAreRecordedAndRollBack) {
    sample s = make_sample();
    note();
    const std::string before = text_of({s.body, s.collection});

    FACE* const made = new FACE(s.body);
    EDGE* const edge = new EDGE(made);
    ATTRIB_GEN_INTEGER* const attribute = new ATTRIB_GEN_INTEGER(s.faces[0], "direct", 5);
    s.collection->add_ent(made);
    s.collection->remove_ent(s.faces[0]);
    s.probe->set_value(3);
    static_cast<ATTRIB_GEN_STRING*>(named(s.faces[1], "label"))->set_value("direct");
    EDGE* const dropped = s.faces[0]->edge(0);
    dropped->lose();
    const std::string after = text_of({s.body, s.collection});

    // A failing call afterwards undoes only its own board.
    ATTRIB_RB_PROBE::fail = true;
    ENTITY* piece = nullptr;
    EXPECT_FALSE(api_split_entity(s.faces[1], piece).ok());
    ATTRIB_RB_PROBE::fail = false;
    EXPECT_EQ(text_of({s.body, s.collection}), after);

    ASSERT_NE(note(), nullptr);
    ASSERT_TRUE(api_roll_n_states(1).ok());
    EXPECT_EQ(text_of({s.body, s.collection}), before);
    EXPECT_TRUE(made->is_deleted());
    EXPECT_TRUE(edge->is_deleted());
    EXPECT_TRUE(attribute->is_deleted());
    EXPECT_FALSE(dropped->is_deleted());
    EXPECT_EQ(s.faces[0]->edge(0), dropped);
    EXPECT_NE(find_collection_link(s.faces[0], s.collection), nullptr);
    EXPECT_FALSE(s.collection->contains(made));

    ASSERT_TRUE(api_roll_n_states(-1).ok());
    EXPECT_EQ(text_of({s.body, s.collection}), after);
    EXPECT_EQ(s.body->face(3), made);
    EXPECT_EQ(made->edge(0), edge);
    EXPECT_EQ(named(s.faces[0], "direct"), attribute);
    ASSERT_TRUE(api_del_entity(s.body).ok());
    ASSERT_TRUE(api_del_entity(s.collection).ok());
}

// A collection remembers its members' links; after a roll-back it must lose the link the member
// holds in that state, not one the roll-back took away.
TEST_F(RollbackTest, ACollectionLosesTheLinkOfTheStateItIsIn) {
    FACE* const face = new FACE(nullptr);
    KEPCOLLECTION* const collection = new KEPCOLLECTION(face);
    ATTRIB_COLLECTION_MEMBER* const first_link = find_collection_link(face, collection);
    ASSERT_NE(first_link, nullptr);
    ASSERT_NE(note(), nullptr);
    ASSERT_TRUE(api_prune_history().ok());
    collection->remove_ent(face);
    ASSERT_NE(note(), nullptr);
    collection->add_ent(face);
    ATTRIB_COLLECTION_MEMBER* const second_link = find_collection_link(face, collection);
    ASSERT_NE(second_link, first_link);
    ASSERT_NE(note(), nullptr);

    ASSERT_TRUE(api_roll_n_states(2).ok());
    ASSERT_EQ(find_collection_link(face, collection), first_link);
    ASSERT_TRUE(api_del_entity(collection).ok());
    EXPECT_TRUE(first_link->is_deleted());
    EXPECT_EQ(find_collection_link(face, collection), nullptr);
    EXPECT_EQ(face->attrib(), nullptr);

    // A restored collection knows its links from the file.
    ENTITY_LIST kept, restored;
    KEPCOLLECTION* const saved = new KEPCOLLECTION(face);
    kept.add(saved);
    ASSERT_TRUE(restore_from_bytes(save_to_bytes(kept, TRUE), TRUE, restored).ok());
    auto* const back = static_cast<KEPCOLLECTION*>(restored[0]);
    ENTITY* const face_back = back->member(0);
    ASSERT_TRUE(api_del_entity(back).ok());
    EXPECT_EQ(face_back->attrib(), nullptr);
    for (ENTITY* e : std::vector<ENTITY*>{face_back, saved, face})
        ASSERT_TRUE(api_del_entity(e).ok());
}

TEST_F(RollbackTest, AnEntityIsCopiedOncePerBoard) {
    sample s = make_sample();
    note();
    struct board_case {
        const char* name;
        std::function<void()> change;
        int copies;
    };
    const board_case cases[] = {
        {"two direct changes",
         [&] {
             s.probe->set_value(1);
             s.probe->set_value(2);
         },
         1},
        {"direct changes in two boards",
         [&] {
             s.probe->set_value(1);
             update_from_bb();
             s.probe->set_value(2);
         },
         2},
        {"one api call changing it twice",
         [&] {
             ENTITY* piece = nullptr;
             ASSERT_TRUE(api_split_entity(s.faces[1], piece).ok());
         },
         1},
        {"two api calls",
         [&] {
             ENTITY* piece = nullptr;
             ASSERT_TRUE(api_split_entity(s.faces[1], piece).ok());
             ASSERT_TRUE(api_split_entity(s.faces[1], piece).ok());
         },
         2},
    };
    const std::string before = text_of({s.body, s.collection});
    for (const board_case& c : cases) {
        SCOPED_TRACE(c.name);
        ATTRIB_RB_PROBE::copies = 0;
        c.change();
        EXPECT_EQ(ATTRIB_RB_PROBE::copies, c.copies);
        EXPECT_NE(s.probe->value(), 0);
        // Undo brings back the value from before every change of the state.
        ASSERT_TRUE(api_roll_n_states(1).ok());
        EXPECT_EQ(s.probe->value(), 0);
        EXPECT_EQ(text_of({s.body, s.collection}), before);
    }
    ASSERT_TRUE(api_del_entity(s.body).ok());
    ASSERT_TRUE(api_del_entity(s.collection).ok());
}

// A roll-back copy whose class's assignment fails is not made: the change that asked for it
// fails before it changes anything, the copy frees what it took and nothing else, and the next
// change is recorded as any first change is.
TEST_F(RollbackTest, AChangeWhoseCopyFailsLeavesTheModelAsItWas) {
    struct failing_change {
        const char* name;
        std::function<void(sample&, ATTRIB_RB_TWO_TEXTS*)> change;
    };
    const failing_change cases[] = {
        {"directly",
         [](sample&, ATTRIB_RB_TWO_TEXTS* a) {
             EXPECT_THROW(a->set_texts("new", "new"), vexo_exception);
         }},
        {"in an api call",
         [](sample& s, ATTRIB_RB_TWO_TEXTS*) {
             ENTITY* piece = nullptr;
             const outcome result = api_split_entity(s.faces[2], piece);
             EXPECT_EQ(result.error_number(), VEXO_ERR_INTERRUPTED);
             EXPECT_EQ(piece, nullptr);
         }},
        {"in a bracket of the application's",
         [](sample&, ATTRIB_RB_TWO_TEXTS* a) {
             api_bb_begin();
             EXPECT_THROW(a->set_texts("new", "new"), vexo_exception);
             outcome failed(VEXO_ERR_INTERRUPTED);
             api_bb_end(failed);
         }},
    };
    for (const failing_change& c : cases) {
        SCOPED_TRACE(c.name);
        sample s = make_sample();
        auto* a = new ATTRIB_RB_TWO_TEXTS(s.faces[2], "first", "second");
        ASSERT_NE(note(), nullptr);
        const std::string before = text_of({s.body, s.collection});
        refusing_part::refuse = true;
        c.change(s, a);
        refusing_part::refuse = false;
        EXPECT_EQ(a->texts(), "first|second");
        EXPECT_EQ(s.body->face_count(), 3);
        EXPECT_EQ(text_of({s.body, s.collection}), before);

        // Nothing was recorded of it: the next change is, and undoing it brings the texts back.
        a->set_texts("changed", "again");
        note();
        ASSERT_TRUE(api_roll_n_states(1).ok());
        EXPECT_EQ(a->texts(), "first|second");
        EXPECT_EQ(text_of({s.body, s.collection}), before);
        ASSERT_TRUE(api_roll_n_states(-1).ok());
        EXPECT_EQ(a->texts(), "changed|again");
        ASSERT_TRUE(api_del_entity(s.body).ok());
        ASSERT_TRUE(api_del_entity(s.collection).ok());
        ASSERT_TRUE(api_prune_history().ok());
    }
}

TEST_F(RollbackTest, PruningKeepsTheLiveModelAndFreesTheRest) {
    struct history_case {
        const char* name;
        std::function<void(sample&)> make_history;
    };
    const history_case cases[] = {
        {"changes that leave the model's size",
         [](sample& s) {
             s.probe->set_value(4);
             note();
             ASSERT_TRUE(api_add_generic_named_attribute(s.faces[2], "temp", "x").ok());
             ASSERT_TRUE(api_transform_entity(s.body, scale_transf(3)).ok());
             note();
             ASSERT_TRUE(api_del_entity(named(s.faces[2], "temp")).ok());
             ASSERT_TRUE(api_add_generic_named_attribute(s.faces[1], "label", "tilt").ok());
         }},
        {"growth undone",
         [](sample& s) {
             ENTITY* piece = nullptr;
             ASSERT_TRUE(api_split_entity(s.faces[0], piece).ok());
             s.collection->add_ent(s.body);
             note();
             ASSERT_TRUE(api_merge_entities(s.faces[1], s.faces[2]).ok());
             ASSERT_TRUE(api_roll_n_states(2).ok());
         }},
        {"losses and copies undone",
         [](sample& s) {
             ENTITY* copy = nullptr;
             ASSERT_TRUE(api_copy_entity(s.body, copy).ok());
             ASSERT_TRUE(api_del_entity(s.faces[0]).ok());
             note();
             ASSERT_TRUE(api_roll_n_states(1).ok());
         }},
    };
    for (const history_case& c : cases) {
        SCOPED_TRACE(c.name);
        sample s = make_sample();
        ASSERT_TRUE(api_prune_history().ok());
        const long blocks = mmgr_live_blocks();
        c.make_history(s);
        EXPECT_GT(mmgr_live_blocks(), blocks);
        const std::string text = text_of({s.body, s.collection});
        ASSERT_TRUE(api_prune_history().ok());
        EXPECT_EQ(vexo_undoable_states(), 0);
        EXPECT_EQ(vexo_redoable_states(), 0);
        // Blocks, not bytes: an undone change hands back the recorded copy, whose containers
        // are sized to their contents.
        EXPECT_EQ(mmgr_live_blocks(), blocks);
        EXPECT_EQ(text_of({s.body, s.collection}), text);
        ASSERT_TRUE(api_del_entity(s.body).ok());
        ASSERT_TRUE(api_del_entity(s.collection).ok());
        ASSERT_TRUE(api_prune_history().ok());
    }
}

}  // namespace
