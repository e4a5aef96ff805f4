/*
 * Supplies a model full of difficult values, a comparison of two models, and checks that a restore
 * is stable and leaves nothing behind. The builder spreads the value tables over attributes of a
 * body, its faces and its edges, and ties entities together through a shared point and two
 * overlapping collections. The comparison walks both models in step from their top-level lists,
 * keeping a one-to-one map between them, so it catches differences in sharing as well as in data.
 * The restore checks compare saved bytes and the allocator's live counts, so they need the same
 * file header from one save to the next.
 */
#include "sample_models.hxx"

#include "test_support.hxx"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <limits>
#include <map>
#include <sstream>
#include <utility>

// The position in the table matters: build_sample_model names attributes by index and combines
// neighbouring entries into positions. The two zeros compare equal with == and the NaN equals
// nothing, so a check on these values has to compare bits, as same_bits does.
const std::vector<double>& awkward_reals() {
    static const std::vector<double> reals = {
        0.1,
        -0.0,
        0.0,
        1.0 / 3.0,
        -2.5,
        123456789.125,
        1e-300,
        1e300,
        std::numeric_limits<double>::denorm_min(),
        std::numeric_limits<double>::min() - std::numeric_limits<double>::denorm_min(),
        std::numeric_limits<double>::max(),
        -std::numeric_limits<double>::min(),
        std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(),
    };
    return reals;
}

// Entries reach the kernel through c_str(), so one with an embedded zero character would be cut
// short there. The last entry is UTF-8, with two bytes for its final letter.
const std::vector<std::string>& awkward_strings() {
    static const std::vector<std::string> strings = {
        "",
        " ",
        "two words",
        "line\nbreak",
        "cr\r\nlf",
        "tab\there",
        "#",
        "hash # inside",
        "@",
        "@3 not a length",
        "$-1",
        " leading and trailing ",
        "End-of-VEXO-data",
        "-0 body:1 $-1 0 #\n",
        "caf\xC3\xA9",
    };
    return strings;
}

// The characters written with \U lie above U+FFFF: they take two units where wchar_t has 16 bits
// and one where it has 32.
const std::vector<std::wstring>& awkward_wide_strings() {
    static const std::vector<std::wstring> strings = {
        L"",
        L"caf\u00e9 na\u00efve \u00c5ngstr\u00f6m",
        L"\u65e5\u672c\u8a9e\u306e\u6587\u5b57",
        L"\u25C6",
        L"\U0001F600 outside the BMP \U00010348",
        L"mixed \u25C6 # @3 $-1\nnext line",
    };
    return strings;
}

sample_model build_sample_model(ENTITY_LIST& top) {
    sample_model m;
    m.body = new BODY();
    // The loop variable is a reference to the pointer, so the assignment fills the array itself.
    for (FACE*& face : m.faces)
        face = new FACE(m.body);
    m.edges[0] = new EDGE(m.faces[0]);
    m.edges[1] = new EDGE(m.faces[0]);
    m.edges[2] = new EDGE(m.faces[1]);

    api_add_generic_named_attribute(m.body, "count", 42);
    api_add_generic_named_attribute(m.body, "length", 0.1);
    api_add_generic_named_attribute(m.body, "label", "a body");
    api_add_generic_named_attribute(m.body, "wide label", L"\u25C6 body");
    api_add_generic_named_attribute(m.body, "origin", KEPposition(1.5, -0.0, 1e300));
    // The pointers from these two lines are not kept; the attributes are reached through the
    // body's attribute chain.
    new ATTRIB_GEN_NAME(m.body, "flag only");
    new ATTRIB(m.body);

    const std::vector<std::string>& strings = awkward_strings();
    for (std::size_t i = 0; i < strings.size(); ++i) {
        // Odd indices also get a space and a line break in the name, so names are tested as well
        // as values: 1 gives "s1 odd\nname" on faces[1], 2 gives plain "s2" on faces[0].
        const std::string name = "s" + std::to_string(i) + (i % 2 ? " odd\nname" : "");
        api_add_generic_named_attribute(m.faces[i % 2], name.c_str(), strings[i].c_str());
    }
    const std::vector<std::wstring>& wide = awkward_wide_strings();
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const std::string name = "w" + std::to_string(i);
        api_add_generic_named_attribute(m.edges[0], name.c_str(), wide[i].c_str());
    }
    const std::vector<double>& reals = awkward_reals();
    for (std::size_t i = 0; i < reals.size(); ++i) {
        const std::string name = "r" + std::to_string(i);
        api_add_generic_named_attribute(m.edges[1], name.c_str(), reals[i]);
        // The indices wrap around, so every real appears once in each coordinate. With 15 reals, i
        // = 13 takes entries 13, 14 and 0: minus infinity, the NaN and 0.1.
        const KEPposition p(reals[i], reals[(i + 1) % reals.size()], reals[(i + 2) % reals.size()]);
        api_add_generic_named_attribute(m.edges[2], ("p" + std::to_string(i)).c_str(), p);
    }
    // A root attribute between named ones, so chains mix classes.
    new ATTRIB(m.edges[1]);
    api_add_generic_named_attribute(m.edges[1], "after root", -1);

    m.point = new APOINT(KEPposition(std::numeric_limits<double>::denorm_min(), -0.0, 1e-300));
    m.point->add_owner(m.faces[0]);
    m.point->add_owner(m.edges[0]);

    // Both collections hold faces[1], which makes it an entity shared between two top-level ones.
    // Each collection changes a different setting, so swapping the two would show in a comparison.
    m.collections[0] = new KEPCOLLECTION();
    m.collections[0]->set_copy_member_action(collection_copy_action::add_copy);
    m.collections[0]->add_ent(m.faces[1]);
    m.collections[0]->add_ent(m.edges[2]);
    m.collections[1] = new KEPCOLLECTION();
    m.collections[1]->set_replace_member_action(collection_replace_action::drop_member);
    m.collections[1]->add_ent(m.faces[1]);
    m.collections[1]->add_ent(m.point);

    // Faces and edges are not listed, as they are reached through the body. The order counts:
    // same_model pairs top-level entities by position.
    top.add(m.body);
    top.add(m.point);
    top.add(m.collections[0]);
    top.add(m.collections[1]);
    return m;
}

namespace {

// Compares representations, not values: 0.0 and -0.0 differ, while a NaN matches a NaN with the
// same bits. memcpy reads the bits without breaking the aliasing rules.
bool same_bits(double a, double b) {
    std::uint64_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

bool same_bits(const KEPposition& a, const KEPposition& b) {
    return same_bits(a.x(), b.x()) && same_bits(a.y(), b.y()) && same_bits(a.z(), b.z());
}

// Two nulls match, but a null and an empty string do not. The loop stops at the end of `a` or at
// the first difference, and the last comparison tells which: for "ab" and "abc" it stops at index
// 2, where the terminator meets 'c', and the result is false.
template <class C>
bool same_text(const C* a, const C* b) {
    if (a == nullptr || b == nullptr)
        return a == b;
    std::size_t i = 0;
    for (; a[i] != C() && a[i] == b[i]; ++i) {
    }
    return a[i] == b[i];
}

// Walks both models from the top-level pairs, pairing every entity reached in one with the
// entity reached the same way in the other.
class model_comparer {
  public:
    // Pairs the top-level entities first, then works through pending_ until it is empty or a
    // difference is found. The maps and the failure text are never reset, so an object serves one
    // run.
    bool run(const ENTITY_LIST& expected, const ENTITY_LIST& actual) {
        // The loop below is driven by `expected` alone, so without this check extra entities at
        // the end of `actual` would go unnoticed.
        if (expected.iteration_count() != actual.iteration_count()) {
            failure_ << "top-level counts differ: " << expected.iteration_count() << " and "
                     << actual.iteration_count();
            return false;
        }
        expected.init();
        actual.init();
        int index = 0;
        for (ENTITY* a = expected.next(); a != nullptr; a = expected.next(), ++index) {
            if (!pair(a, actual.next(), "top[" + std::to_string(index) + "]"))
                return false;
        }
        while (!pending_.empty()) {
            // Copied out, not referenced: pop_back destroys the element, and compare() pushes onto
            // the same vector, which may move its storage.
            const item next = pending_.back();
            pending_.pop_back();
            if (!compare(next))
                return false;
        }
        return true;
    }
    std::string failure() const { return failure_.str(); }

  private:
    struct item {
        const ENTITY* a;
        const ENTITY* b;
        std::string path;
    };

    // Returns false so that callers can record the difference and leave in a single statement.
    bool fail(const std::string& path, const std::string& what) {
        failure_ << path << ": " << what;
        return false;
    }

    // Records that `a` corresponds to `b`, or checks it against what was recorded earlier. If one
    // model refers twice to X where the other refers to X1 and then X2, the first call maps X to
    // X1 and the second fails, because X is already taken. The map in the other direction catches
    // the opposite case.
    bool pair(const ENTITY* a, const ENTITY* b, const std::string& path) {
        if (a == nullptr || b == nullptr) {
            return a == b || fail(path, a == nullptr ? "absent in the first model only"
                                                     : "absent in the second model only");
        }
        auto found_a = a_to_b_.find(a);
        auto found_b = b_to_a_.find(b);
        if (found_a != a_to_b_.end() || found_b != b_to_a_.end()) {
            // A known pair is accepted without being queued again, which ends the walk on cycles
            // such as body to face and back to body.
            if (found_a != a_to_b_.end() && found_a->second == b)
                return true;
            return fail(path, "references do not correspond (shared in one model only)");
        }
        // Both maps are filled when the pair is queued, not when it is compared, so a pair met
        // again while still waiting is not queued twice.
        a_to_b_.emplace(a, b);
        b_to_a_.emplace(b, a);
        pending_.push_back(item{a, b, path + "/" + a->type_name()});
        return true;
    }

    template <class A, class B>
    bool pair_children(int count_a, int count_b, A child_a, B child_b, const std::string& path,
                       const char* what) {
        // Checked before any child is fetched, so one index is valid for both sides in the loop.
        if (count_a != count_b)
            return fail(path, std::string(what) + " counts differ: " + std::to_string(count_a) +
                                  " and " + std::to_string(count_b));
        for (int i = 0; i < count_a; ++i) {
            if (!pair(child_a(i), child_b(i), path + "." + what + "[" + std::to_string(i) + "]"))
                return false;
        }
        return true;
    }

    // Compares one pair's own data and hands each entity it refers to over to pair(), so the depth
    // of the model uses no call stack. Only the first difference is reported, with the path by
    // which the walk first reached the pair.
    bool compare(const item& it) {
        const ENTITY* a = it.a;
        const ENTITY* b = it.b;
        const std::string& path = it.path;
        // This must come first: the code below tests the class of `a` only and then casts `b` to
        // the same class.
        if (std::strcmp(a->type_name(), b->type_name()) != 0 || a->identity() != b->identity())
            return fail(path, std::string("classes differ: ") + b->type_name());
        if (a->is_deleted() != b->is_deleted())
            return fail(path, "one of them is lost");

        int index = 0;
        const ATTRIB* x = a->attrib();
        const ATTRIB* y = b->attrib();
        // Attributes are only paired by position here; their names and values are compared when
        // they come off the pending list.
        for (; x != nullptr && y != nullptr; x = x->next(), y = y->next(), ++index) {
            if (!pair(x, y, path + ".attrib[" + std::to_string(index) + "]"))
                return false;
        }
        // The loop ends as soon as either chain does, so a pointer that is still set means that
        // chain is longer.
        if (x != nullptr || y != nullptr)
            return fail(path, "attribute chains differ in length");

        // The attribute checks do not return on success, so one attribute can have its owner, name
        // and value checked in turn.
        if (is_ATTRIB(a)) {
            const auto* p = static_cast<const ATTRIB*>(a);
            const auto* q = static_cast<const ATTRIB*>(b);
            if (!pair(p->entity(), q->entity(), path + ".owner"))
                return false;
        }
        if (is_ATTRIB_GEN_NAME(a) && !same_text(static_cast<const ATTRIB_GEN_NAME*>(a)->name(),
                                                static_cast<const ATTRIB_GEN_NAME*>(b)->name()))
            return fail(path, "names differ");
        if (is_ATTRIB_GEN_INTEGER(a) && static_cast<const ATTRIB_GEN_INTEGER*>(a)->value() !=
                                            static_cast<const ATTRIB_GEN_INTEGER*>(b)->value())
            return fail(path, "integer values differ");
        if (is_ATTRIB_GEN_REAL(a) && !same_bits(static_cast<const ATTRIB_GEN_REAL*>(a)->value(),
                                                static_cast<const ATTRIB_GEN_REAL*>(b)->value()))
            return fail(path, "real values differ");
        if (is_ATTRIB_GEN_STRING(a) &&
            !same_text(static_cast<const ATTRIB_GEN_STRING*>(a)->value(),
                       static_cast<const ATTRIB_GEN_STRING*>(b)->value()))
            return fail(path, "string values differ");
        if (is_ATTRIB_GEN_WSTRING(a) &&
            !same_text(static_cast<const ATTRIB_GEN_WSTRING*>(a)->value(),
                       static_cast<const ATTRIB_GEN_WSTRING*>(b)->value()))
            return fail(path, "wide string values differ");
        if (is_ATTRIB_GEN_POSITION(a) &&
            !same_bits(static_cast<const ATTRIB_GEN_POSITION*>(a)->value(),
                       static_cast<const ATTRIB_GEN_POSITION*>(b)->value()))
            return fail(path, "position values differ");
        // Following the link from member to collection brings in collections that are not in the
        // top-level lists.
        if (is_ATTRIB_COLLECTION_MEMBER(a) &&
            !pair(static_cast<const ATTRIB_COLLECTION_MEMBER*>(a)->collection(),
                  static_cast<const ATTRIB_COLLECTION_MEMBER*>(b)->collection(),
                  path + ".collection"))
            return false;

        // From here on each class has a branch that returns, since an entity matches at most one
        // of them.
        if (is_BODY(a)) {
            const auto* p = static_cast<const BODY*>(a);
            const auto* q = static_cast<const BODY*>(b);
            return pair_children(
                p->face_count(), q->face_count(), [p](int i) { return p->face(i); },
                [q](int i) { return q->face(i); }, path, "face");
        }
        if (is_FACE(a)) {
            const auto* p = static_cast<const FACE*>(a);
            const auto* q = static_cast<const FACE*>(b);
            // The link up to the body is checked as well as the edges below, so a face listed by
            // one body but pointing to another is noticed.
            return pair(p->body(), q->body(), path + ".body") &&
                   pair_children(
                       p->edge_count(), q->edge_count(), [p](int i) { return p->edge(i); },
                       [q](int i) { return q->edge(i); }, path, "edge");
        }
        if (is_EDGE(a)) {
            return pair(static_cast<const EDGE*>(a)->face(), static_cast<const EDGE*>(b)->face(),
                        path + ".face");
        }
        if (is_APOINT(a)) {
            const auto* p = static_cast<const APOINT*>(a);
            const auto* q = static_cast<const APOINT*>(b);
            if (!same_bits(p->coords(), q->coords()))
                return fail(path, "coordinates differ");
            // Owners are matched by index, so the same owners in another order count as a
            // difference.
            return pair_children(
                p->owner_count(), q->owner_count(), [p](int i) { return p->owner_at(i); },
                [q](int i) { return q->owner_at(i); }, path, "owner");
        }
        if (is_KEPCOLLECTION(a)) {
            const auto* p = static_cast<const KEPCOLLECTION*>(a);
            const auto* q = static_cast<const KEPCOLLECTION*>(b);
            if (p->copy_member_action() != q->copy_member_action() ||
                p->replace_member_action() != q->replace_member_action() ||
                p->save_behavior() != q->save_behavior())
                return fail(path, "collection settings differ");
            return pair_children(
                p->member_count(), q->member_count(), [p](int i) { return p->member(i); },
                [q](int i) { return q->member(i); }, path, "member");
        }
        // Attributes end here, as does an entity of a class not tested above; for the latter only
        // class, loss state and attribute chain have been compared.
        return true;
    }

    std::map<const ENTITY*, const ENTITY*> a_to_b_, b_to_a_;
    std::vector<item> pending_;
    std::ostringstream failure_;
};

}  // namespace

::testing::AssertionResult same_model(const ENTITY_LIST& expected, const ENTITY_LIST& actual) {
    model_comparer comparer;
    if (comparer.run(expected, actual))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << comparer.failure();
}

ScopedFileInfo::ScopedFileInfo(const char* product_id, const char* date) {
    FileInfo info;
    info.set_product_id(product_id);
    info.set_date(date);
    api_set_file_info(info);
}

// Sets the tests' header rather than the one in force before, so after a nested scope the outer
// scope's header does not come back.
ScopedFileInfo::~ScopedFileInfo() {
    set_test_file_info();
}

// The leading line break ties the match to the start of a line, and the space after the number
// keeps index 1 from matching "-12 ". For "\n-2 body #\n" and index 2, `from` is 0 and `to` is 8,
// so 9 characters from position 1 are returned: "-2 body #".
std::string saved_record(const std::string& text, long index) {
    const std::string start = "\n-" + std::to_string(index) + " ";
    const std::size_t from = text.find(start);
    if (from == std::string::npos)
        return std::string();
    const std::size_t to = text.find(" #\n", from + 1);
    if (to == std::string::npos)
        return std::string();
    return text.substr(from + 1, to + 2 - (from + 1));
}

// The checks are EXPECTs, so a failure does not skip delete_all and the restored entities are lost
// either way.
void expect_resaves(const ENTITY_LIST& list, logical text_mode) {
    const std::string first = save_to_bytes(list, text_mode);
    ENTITY_LIST again;
    const outcome result = restore_from_bytes(first, text_mode, again);
    EXPECT_TRUE(result.ok()) << result.error_message();
    EXPECT_TRUE(result.warnings().empty());
    EXPECT_EQ(save_to_bytes(again, text_mode), first);
    delete_all(again);
}

// text_ is the reference copy that restore() compares against. It is always in the text form,
// whatever form the restored files have, and it matches later only if the header stays the same
// between construction and that comparison.
caller_model::caller_model(logical text_mode) : text_mode_(text_mode), body_(new BODY()) {
    new FACE(body_);
    api_add_generic_named_attribute(body_, "mine", 1);
    ENTITY_LIST list;
    list.add(body_);
    text_ = save_to_text(list);
}

caller_model::~caller_model() {
    api_del_entity(body_);
}

outcome caller_model::restore(const std::string& bytes,
                              const std::function<void(const ENTITY_LIST&)>& inspect) {
    // Entities held only by the history would count in the baseline and vanish at the second
    // prune, so they are dropped before measuring.
    api_prune_history();
    const long baseline = mmgr_live_blocks();
    outcome result;
    {
        // The inner scope destroys both lists before the baseline is compared, so storage they
        // hold is not taken for a leak.
        ENTITY_LIST into;
        into.add(body_);
        // Measured again once the list exists and holds the body, so that a failed restore can be
        // held to exactly these figures, with no prune to help it.
        const long blocks = mmgr_live_blocks(), live_bytes = mmgr_live_bytes();
        result = restore_from_bytes(bytes, text_mode_, into);
        EXPECT_EQ(into[0], body_);
        if (!result.ok()) {
            EXPECT_EQ(into.count(), 1) << "a failed restore added to the caller's list";
            EXPECT_EQ(mmgr_live_blocks(), blocks) << "a failed restore left blocks behind";
            EXPECT_EQ(mmgr_live_bytes(), live_bytes);
        } else {
            ENTITY_LIST restored;
            // Index 0 is the caller's own body, which must be neither resaved nor deleted with the
            // restored entities.
            for (int i = 1; i < into.count(); ++i)
                restored.add(into[i]);
            if (inspect)
                inspect(restored);
            expect_resaves(restored, text_mode_);
            for (int i = 0; i < restored.count(); ++i) {
                // Deleting an earlier entity may already have lost this one.
                if (!restored[i]->is_deleted()) {
                    EXPECT_TRUE(api_del_entity(restored[i]).ok());
                }
            }
            // The roll-back has to come before the prune below, which drops the recorded history.
            api_roll_n_states(1);
        }
    }
    // Lost entities stay allocated while the history holds them, so the live count can return to
    // the baseline only after this prune.
    api_prune_history();
    EXPECT_EQ(mmgr_live_blocks(), baseline) << "the restored model was not all released";
    ENTITY_LIST list;
    list.add(body_);
    EXPECT_EQ(save_to_text(list), text_) << "the caller's model changed";
    return result;
}
