// Every PMI class under the changes of its owner: a copy shares nothing with its original, and a
// transform moves each place the object is shown at once, whether its info was made before or is
// made after.

#include <functional>
#include <string>
#include <vector>

#include "kepxpmi/kepxpmi.hxx"
#include "note_test_support.hxx"
#include "tolerance_test_support.hxx"

namespace {

// A body of two faces, a PMI object on or over the first, and the top-level entities to save.
struct owned_model {
    // Made by base_model before a builder runs, so a builder can count on the body and both faces
    // being there.
    BODY* body = nullptr;
    FACE* faces[2] = {};
    // The body is entry 0, and the copy test relies on that when it picks what to transform.
    // Builders add captures and dimensions after it.
    ENTITY_LIST tops;
    // Free-standing entities the PMI object names, lost at the end.
    ENTITY_LIST loose;
};

// One parameter of the suite. The name ends up in the test's name through class_name, so it must
// be unique and hold only letters, digits and underscores. The builder gets a model fresh from
// base_model and puts what has to be saved by itself into tops, and what is only named by a PMI
// object into loose.
struct pmi_class {
    const char* name;
    std::function<void(owned_model&)> build;
};

// Display properties at (x, 0, 0) with a leader and text properties.
KEPXPMI_DISPLAY_PROPERTIES* shown_with_leader(double x) {
    const double color[3] = {0.1, 0.2, 0.3};
    // The leader is made for x + 1, so its place differs from the display point:
    // shown_with_leader(4) shows at (4, 0, 0) with the leader of leader_to(5).
    return display_properties(KEPposition(x, 0, 0), KEPvector(0, 0, 1), KEPvector(1, 0, 0),
                              leader_list({leader_to(x + 1)}),
                              new KEPXPMI_TEXT_PROPERTIES(new KEPXPMI_TEXT_PROPERTIES_INFO(
                                  2, 0, 1, 0, 0, 0, 0, 1.0, 0.0, 3.5, color)));
}

// An object of the older form, without info, shown through an extended info of its own.
void older_shown(ENTITY* object) {
    // The position is the same for each older object, and its z is 1, not 0: one move by 5 gives z
    // 6, and a second one would show as 11.
    new KEPXPMI_EXTENDED_INFO(object, KEPposition(1, 1, 1), KEPvector(0, 0, 1), KEPvector(1, 0, 0),
                              leader_list({leader_to(7)}));
}

// The datum's one target is `target`; the datum stands on the first face, and both are left to
// the model to delete.
void datum_of_one_target(owned_model& m, KEPXPMI_DATUM* datum, KEPXPMI_DATUMTGT* target) {
    // The count comes before the target is set, so that index 0 lies within it.
    datum->set_datumtgt_count(1);
    datum->set_datumtgt_at(0, target);
    // The attribute on the face names only the datum, so from the body the target is reached
    // through the datum.
    new ATTRIB_KEPXPMI_DATUM(m.faces[0], datum);
    m.loose.add(datum);
    m.loose.add(target);
}

// A frame of one reference to a datum, named by a tolerance on each of the first `count` faces.
// The frame and its reference are shown through display properties of their infos, or, of the
// older form, through extended info of their own.
void tolerances_of_a_frame(owned_model& m, bool with_info, int count) {
    // The datum has no info and no extended info here, so only the frame, its reference and the
    // tolerances are given a place.
    auto* datum = new KEPXPMI_DATUM("A");
    auto* reference = new KEPXPMI_DREF(
        "A", with_info ? new KEPXPMI_DREF_INFO(L"A", shown_with_leader(9)) : nullptr);
    reference->set_number_of_datums(1);
    reference->set_datum_at(0, datum, datum_modifier_type{});
    ENTITY_LIST references;
    references.add(reference);
    auto* frame = new KEPXPMI_DRF(
        references, "f", with_info ? new KEPXPMI_DRF_INFO(L"f", shown_with_leader(10)) : nullptr);
    // Only the frame and the reference change their form with the flag. The tolerances below have
    // an info of their own either way.
    if (!with_info) {
        older_shown(reference);
        older_shown(frame);
    }
    // With a count of 2, two tolerances name the same frame. A transform of the body then meets
    // the frame and its reference twice and must still move them once.
    for (int i = 0; i < count; ++i) {
        // Each tolerance gets its own array, even where the frame is shared. Neither the array nor
        // the row is freed here: both are handed to the attribute.
        KEPXPMI_GEOM_TOL_ROW** rows = vexo_new_array<KEPXPMI_GEOM_TOL_ROW*>(1);
        rows[0] = row_with({{1, 1, 0.5}}, frame);
        // The first tolerance is shown at x = 4 and the second at x = 5, so the two can be told
        // apart in the saved text.
        new ATTRIB_KEPXPMI_GEOM_TOL(m.faces[i], KEPXPMI_TOL_POSITION, 1, rows, 0, "tol",
                                    new KEPXPMI_GEOM_TOL_INFO(L"tol", shown_with_leader(4 + i)));
    }
    // These stay out of tops, so the translation test never transforms them directly. Their places
    // move only if the transform of the body reaches them through the tolerance.
    m.loose.add(frame);
    m.loose.add(reference);
    m.loose.add(datum);
}

// Each call gives a separate model, so two calls followed by the same builder make twins that
// share no entity.
owned_model base_model() {
    owned_model m;
    m.body = new BODY();
    m.faces[0] = new FACE(m.body);
    m.faces[1] = new FACE(m.body);
    m.tops.add(m.body);
    return m;
}

// The table is built at the first call and stays the same from then on. The suite's range, the
// test names and pmi() all index into it, so one index means the same class everywhere. A new
// entry here is run by both tests without any other change.
const std::vector<pmi_class>& classes() {
    static const std::vector<pmi_class> all = {
        {"datum",
         [](owned_model& m) {
             // Both the datum and its target have display properties, at x = 1 and x = 2. The
             // target's are reached from the face only by way of the datum.
             auto* datum =
                 new KEPXPMI_DATUM("A", new KEPXPMI_DATUM_INFO(L"A", shown_with_leader(1)));
             auto* target = new KEPXPMI_DATUMTGT(
                 m.faces[0], datum, datum_target_type{}, new APOINT(KEPposition(1, 2, 3)),
                 new APOINT(KEPposition(4, 5, 6)), "A1", "note",
                 new KEPXPMI_DATUMTGT_INFO(L"A1", L"note", shown_with_leader(2)));
             datum_of_one_target(m, datum, target);
         }},
        {"datum_target",
         [](owned_model& m) {
             // Without a datum, the target hangs on the face through an attribute of its own. Its
             // second point is null as well, so copying and transforming must cope with a missing
             // point.
             auto* target = new KEPXPMI_DATUMTGT(
                 m.faces[0], nullptr, datum_target_type{}, new APOINT(KEPposition(1, 2, 3)),
                 nullptr, "T", "note", new KEPXPMI_DATUMTGT_INFO(L"T", L"n", shown_with_leader(2)));
             new ATTRIB_KEPXPMI_DATUM_TARGET(m.faces[0], target);
             m.loose.add(target);
         }},
        {"flag_note",
         [](owned_model& m) {
             new ATTRIB_KEPXPMI_FLAGNOTE(m.faces[0],
                                         new KEPXPMI_FLAGNOTE_INFO(L"flag", shown_with_leader(3)));
         }},
        {"geom_tol",
         [](owned_model& m) {
             KEPXPMI_GEOM_TOL_ROW** rows = vexo_new_array<KEPXPMI_GEOM_TOL_ROW*>(1);
             rows[0] = row_with({{1, 1, 0.5}, {2, 0, 0.0}});
             new ATTRIB_KEPXPMI_GEOM_TOL(m.faces[0], KEPXPMI_TOL_POSITION, 1, rows, 0, "tol",
                                         new KEPXPMI_GEOM_TOL_INFO(L"tol", shown_with_leader(4)));
         }},
        {"geom_tol_frame",
         [](owned_model& m) {
             // The row names only the frame. Everything make_frame returns goes to loose, so that
             // it can be copied and deleted along with the model.
             frame_model f = make_frame();
             for (ENTITY* e : f.all())
                 m.loose.add(e);
             KEPXPMI_GEOM_TOL_ROW** rows = vexo_new_array<KEPXPMI_GEOM_TOL_ROW*>(1);
             rows[0] = row_with({{1, 1, 0.5}}, f.drf);
             new ATTRIB_KEPXPMI_GEOM_TOL(m.faces[0], KEPXPMI_TOL_POSITION, 1, rows, 0, "tol",
                                         new KEPXPMI_GEOM_TOL_INFO(L"tol", shown_with_leader(4)));
         }},
        {"geom_tol_frame_shown", [](owned_model& m) { tolerances_of_a_frame(m, true, 1); }},
        {"geom_tol_frame_without_info", [](owned_model& m) { tolerances_of_a_frame(m, false, 1); }},
        {"geom_tol_frame_reached_twice", [](owned_model& m) { tolerances_of_a_frame(m, true, 2); }},
        {"roughness",
         [](owned_model& m) {
             auto* info = new KEPXPMI_ROUGHNESS_INFO(shown_with_leader(5));
             new ATTRIB_KEPXPMI_ROUGHNESS(m.faces[0], info, roughness_obtention_type(1),
                                          roughness_applicability_type(1), 2.0);
         }},
        {"text_with_info",
         [](owned_model& m) {
             // The plain text is null, so the note's text stands only in its info. The case
             // text_without_info is the reverse.
             new ATTRIB_KEPXPMI_TEXT(m.faces[0], nullptr,
                                     new KEPXPMI_TEXT_INFO(L"text", shown_with_leader(6)));
         }},
        {"dimension",
         [](owned_model& m) {
             auto* info = new KEPXPMI_DIMENSION_INFO(shown_with_leader(8));
             auto* d =
                 new KEPXPMI_DIMENSION(m.faces[0], m.faces[1], dimension_type(1),
                                       dimension_subtype(1), 10.0, 0.1, -0.1, 2, 3, L"10", info);
             // The dimension names two faces but is added as a top-level entity beside the body.
             // The translation test therefore transforms both the body and the dimension, and the
             // dimension's place must still move once.
             m.tops.add(d);
         }},
        {"datum_target_reached_twice",
         [](owned_model& m) {
             // The target is reached by two ways: from the first face through the datum, and from
             // the second face through its own attribute. Its place must move by 5, not by 10.
             auto* datum =
                 new KEPXPMI_DATUM("A", new KEPXPMI_DATUM_INFO(L"A", shown_with_leader(1)));
             auto* target = new KEPXPMI_DATUMTGT(
                 m.faces[1], datum, datum_target_type{}, nullptr, nullptr, "A1", "note",
                 new KEPXPMI_DATUMTGT_INFO(L"A1", L"note", shown_with_leader(2)));
             datum_of_one_target(m, datum, target);
             new ATTRIB_KEPXPMI_DATUM_TARGET(m.faces[1], target);
         }},
        {"rows_shared_by_two",
         [](owned_model& m) {
             // Both arrays hold the same row. Copying must cope with a row met twice, and losing
             // the body, which takes both attributes, must not free the row once for each of them.
             KEPXPMI_GEOM_TOL_ROW* row = row_with({{1, 1, 0.5}});
             for (int i = 0; i < 2; ++i) {
                 KEPXPMI_GEOM_TOL_ROW** rows = vexo_new_array<KEPXPMI_GEOM_TOL_ROW*>(1);
                 rows[0] = row;
                 new ATTRIB_KEPXPMI_GEOM_TOL(
                     m.faces[i], KEPXPMI_TOL_POSITION, 1, rows, 0, "tol",
                     new KEPXPMI_GEOM_TOL_INFO(L"tol", shown_with_leader(4 + i)));
             }
         }},
        {"capture_of_pmi",
         [](owned_model& m) {
             auto* c = new KEPXPMI_CAPTURE(
                 new KEPXPMI_CAMERA(L"cam", camera_type(0), KEPposition(1, 2, 3),
                                    KEPposition(4, 5, 6), KEPvector(0, 0, 1), KEPvector(0, 1, 0),
                                    30, 1),
                 new KEPXPMI_CLIPPINGPLANE(KEPposition(1, 1, 1), KEPvector(0, 0, 1)), L"hidden");
             // The text is on the face and also a member of the capture, so it can be reached from
             // the body and from the capture.
             c->add_ent(new ATTRIB_KEPXPMI_TEXT(
                 m.faces[0], nullptr, new KEPXPMI_TEXT_INFO(L"text", shown_with_leader(6))));
             auto* info = new KEPXPMI_DIMENSION_INFO(shown_with_leader(8));
             auto* d =
                 new KEPXPMI_DIMENSION(m.faces[0], m.faces[1], dimension_type(1),
                                       dimension_subtype(1), 10.0, 0.1, -0.1, 2, 3, L"10", info);
             c->add_ent(d);
             // The dimension is a member of the capture and a top-level entity too. With the
             // capture first, the dimension may already have been moved when its own turn comes.
             m.tops.add(c);
             m.tops.add(d);
         }},
        {"geom_tol_without_info",
         [](owned_model& m) {
             KEPXPMI_GEOM_TOL_ROW** rows = vexo_new_array<KEPXPMI_GEOM_TOL_ROW*>(1);
             rows[0] = row_with({{1, 1, 0.5}});
             older_shown(new ATTRIB_KEPXPMI_GEOM_TOL(m.faces[0], KEPXPMI_TOL_POSITION, 1, rows, 0,
                                                     "tol", nullptr));
         }},
        {"roughness_without_info",
         [](owned_model& m) {
             older_shown(new ATTRIB_KEPXPMI_ROUGHNESS(m.faces[0], nullptr,
                                                      roughness_obtention_type(1),
                                                      roughness_applicability_type(1), 2.0));
         }},
        {"datum_without_info",
         [](owned_model& m) {
             // Only the datum is shown, through its extended info. The target has neither an info
             // nor an extended info.
             auto* datum = new KEPXPMI_DATUM("A");
             older_shown(datum);
             auto* target = new KEPXPMI_DATUMTGT(m.faces[0], datum, datum_target_type{}, nullptr,
                                                 nullptr, "A1", "note");
             datum_of_one_target(m, datum, target);
         }},
        {"dimension_without_info",
         [](owned_model& m) {
             // This constructor takes one number fewer before the text and no info, so the
             // extended info is the only place given to the dimension.
             auto* d = new KEPXPMI_DIMENSION(m.faces[0], m.faces[1], dimension_type(1),
                                             dimension_subtype(1), 10.0, 0.1, -0.1, 2, L"10");
             older_shown(d);
             m.tops.add(d);
         }},
        {"text_without_info",
         [](owned_model& m) { older_shown(new ATTRIB_KEPXPMI_TEXT(m.faces[0], "older text")); }},
        {"datum_target_without_info",
         [](owned_model& m) {
             auto* target = new KEPXPMI_DATUMTGT(m.faces[0], nullptr, datum_target_type{}, nullptr,
                                                 nullptr, "T", "note");
             older_shown(target);
             new ATTRIB_KEPXPMI_DATUM_TARGET(m.faces[0], target);
             m.loose.add(target);
         }},
        {"display_shared_by_three",
         [](owned_model& m) {
             // One set of display properties serves three infos. Moving it once for each note
             // would lift z from 0 to 15 instead of 5, and freeing it once for each would free it
             // three times.
             KEPXPMI_DISPLAY_PROPERTIES* shared = shown_with_leader(6);
             for (const wchar_t* text : {L"one", L"two", L"three"})
                 new ATTRIB_KEPXPMI_TEXT(m.faces[0], nullptr, new KEPXPMI_TEXT_INFO(text, shared));
         }},
        {"capture",
         [](owned_model& m) {
             // No display properties are given here. What a copy could wrongly share is the
             // camera, the clipping plane and the list of members.
             auto* c = new KEPXPMI_CAPTURE(
                 new KEPXPMI_CAMERA(L"cam", camera_type(0), KEPposition(1, 2, 3),
                                    KEPposition(4, 5, 6), KEPvector(0, 0, 1), KEPvector(0, 1, 0),
                                    30, 1),
                 new KEPXPMI_CLIPPINGPLANE(KEPposition(1, 1, 1), KEPvector(0, 0, 1)), L"hidden");
             c->add_ent(m.faces[0]);
             m.tops.add(c);
         }},
    };
    return all;
}

// The lines of `actual` that differ from those of `expected`, for readable failures.
::testing::AssertionResult same_lines(const std::string& expected, const std::string& actual) {
    // The whole strings decide the result. The split into lines below serves only the message.
    if (expected == actual)
        return ::testing::AssertionSuccess();
    std::vector<std::string> a, b;
    std::string line;
    for (char ch : expected) {
        if (ch == '\n') {
            a.push_back(line);
            line.clear();
        } else
            line += ch;
    }
    for (char ch : actual) {
        if (ch == '\n') {
            b.push_back(line);
            line.clear();
        } else
            line += ch;
    }
    auto r = ::testing::AssertionFailure();
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        const std::string x = i < a.size() ? a[i] : "<none>";
        const std::string y = i < b.size() ? b[i] : "<none>";
        if (x != y)
            r << "\n- " << x << "\n+ " << y;
    }
    return r;
}

// The numbers of the saved records of one kind: for display properties the display point, for
// leaders head and tail.
std::vector<std::vector<double>> placed_values(const std::string& text) {
    std::vector<std::vector<double>> out;
    std::size_t at = 0;
    // The search goes to a newline first, so the first line of the text is passed over. After that
    // each round stands at the start of a line, and the next search finds that line's end.
    while ((at = text.find('\n', at)) != std::string::npos) {
        ++at;
        const std::size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        std::vector<std::string> tokens;
        std::size_t p = 0;
        while (p < line.size()) {
            // Each single space ends a token, so two spaces in a row give an empty one. The fixed
            // indexes below count on this exact spacing.
            const std::size_t q = line.find(' ', p);
            tokens.push_back(line.substr(p, q == std::string::npos ? std::string::npos : q - p));
            if (q == std::string::npos)
                break;
            p = q + 1;
        }
        // The size is checked before any token is read. A record whose tokens 3 and 6 are not both
        // "1" gives no point and is left out on both sides of a comparison.
        if (tokens.size() > 10 && tokens[1] == "display_properties:1" && tokens[3] == "1" &&
            tokens[6] == "1")
            out.push_back({std::stod(tokens[8]), std::stod(tokens[9]), std::stod(tokens[10])});
        if (tokens.size() > 9 && tokens[1] == "leader_general:1") {
            // A leader gives two entries, so display properties with one such leader add three in
            // all, in the order of the saved records.
            out.push_back({std::stod(tokens[4]), std::stod(tokens[5]), std::stod(tokens[6])});
            out.push_back({std::stod(tokens[7]), std::stod(tokens[8]), std::stod(tokens[9])});
        }
    }
    return out;
}

// The parameter is an index into classes() and not the entry itself, which keeps it cheap to copy
// and to print.
class OwnerChangeTest : public LeakCheckedTest, public ::testing::WithParamInterface<int> {
  protected:
    const pmi_class& pmi() const { return classes()[GetParam()]; }

  private:
    // Held for the whole test, because texts saved at different moments are compared line by line
    // and must not differ by their header.
    ScopedFileInfo header_{"owners", "Mon Jan 01 00:00:00 2024"};
};

// The copy of the model saves as the original does; a scale of the copy, then its loss, leave the
// original as it was, and the same the other way round.
TEST_P(OwnerChangeTest, CopiesShareNothingWithTheirOriginal) {
    // Each round builds its own model, since the one before has been changed and deleted.
    for (int changed_original = 0; changed_original < 2; ++changed_original) {
        SCOPED_TRACE(changed_original ? "original changed" : "copy changed");
        owned_model m = base_model();
        pmi().build(m);
        // The loose entities join the list to copy, so that one delete_all per side clears
        // everything. The loose list is then emptied, as they must not be deleted twice.
        for (int i = 0; i < m.loose.count(); ++i)
            m.tops.add(m.loose[i]);
        m.loose.clear();
        ENTITY_LIST copies;
        ASSERT_TRUE(api_copy_entity_list(m.tops, copies).ok());
        // Saved once, before any change, and used as the reference for both sides. It can stand
        // for the copies too, because the next check shows that they save alike.
        const std::string original = save_to_text(m.tops);
        EXPECT_TRUE(same_lines(original, save_to_text(copies)));
        ENTITY_LIST& changed = changed_original ? m.tops : copies;
        ENTITY_LIST& kept = changed_original ? copies : m.tops;
        for (int i = 0; i < changed.count(); ++i) {
            // Entry 0 is the body. Apart from it only collections are scaled directly; dimensions
            // and the former loose entities are not.
            if (i == 0 || is_KEPCOLLECTION(changed[i])) {
                EXPECT_TRUE(api_transform_entity(changed[i], scale_transf(3)).ok());
            }
        }
        EXPECT_TRUE(same_lines(original, save_to_text(kept)));
        // The kept side is saved again after the loss, which catches a pointer into the other
        // model that a scale alone would not show.
        delete_all(changed);
        EXPECT_TRUE(same_lines(original, save_to_text(kept)));
        delete_all(kept);
    }
}

// A translation of every top-level entity moves each display point and leader exactly once, as
// a twin moved by nothing shows, also where the display properties are made by the transform.
TEST_P(OwnerChangeTest, ATranslationMovesEachPlaceShownOnce) {
    // The loose entities are not merged into tops in this test, so their places are moved only by
    // what the transform reaches from the top-level entities.
    owned_model m = base_model();
    pmi().build(m);
    owned_model twin = base_model();
    pmi().build(twin);
    // The twin is moved by nothing, so that it makes what a transform makes.
    for (int i = 0; i < m.tops.count(); ++i) {
        EXPECT_TRUE(api_transform_entity(m.tops[i], translate_transf(KEPvector(0, 0, 5))).ok());
        // Older objects may get their display properties during the transform. Doing the same to
        // the twin gives both texts the same records in the same order, so that entry i means the
        // same place in each.
        EXPECT_TRUE(api_transform_entity(twin.tops[i], translate_transf(KEPvector(0, 0, 0))).ok());
    }
    const auto before = placed_values(save_to_text(twin.tops));
    const auto after = placed_values(save_to_text(m.tops));
    // The check does not stop the test, so the loop is bounded by both sizes and the deletion
    // below still runs.
    EXPECT_EQ(before.size(), after.size());
    for (std::size_t i = 0; i < before.size() && i < after.size(); ++i) {
        EXPECT_EQ(after[i][0], before[i][0]) << i;
        EXPECT_EQ(after[i][1], before[i][1]) << i;
        // The values compare exactly, as small whole numbers and their sum with 5 have no
        // rounding. From z = 1 one move gives 6; a missed move leaves 1 and a double one gives 11.
        EXPECT_EQ(after[i][2], before[i][2] + 5) << i;
    }
    for (owned_model* model : {&m, &twin}) {
        // The body and the other top-level entities go first, with the attributes that name the
        // loose ones, and the loose ones follow.
        delete_all(model->tops);
        delete_all(model->loose);
    }
}

std::string class_name(const ::testing::TestParamInfo<int>& info) {
    return classes()[info.param].name;
}

// The end of the range is exclusive, so the last index is the size less one.
INSTANTIATE_TEST_SUITE_P(Classes, OwnerChangeTest, ::testing::Range(0, int(classes().size())),
                         class_name);

}  // namespace
