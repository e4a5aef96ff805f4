// The captured view: its members, camera, clipping plane and hidden text through records of
// every version, copies, transforms, loss and roll-back, older camera and plane records and
// hostile files.

#include <string>
#include <vector>

#include "file_form_test_support.hxx"
#include "kepxpmi/kepxpmi.hxx"
#include "presentation_test_support.hxx"
#include "record_text.hxx"

namespace {

using namespace std::string_literals;

// The start of a capture's text record: a name and a level for the capture and for the collection
// it derives from. The levels are the ones that identity(2) and identity(1) take.
const char* const capture_chain = "capture:2 collection:1";

// The caller owns the result until a capture takes it over. Origin x 1 and target z 6 are the two
// numbers that view_of prints.
KEPXPMI_CAMERA* front_camera() {
    return new KEPXPMI_CAMERA(L"front", CAMERA_PARALLEL, KEPposition(1, 2, 3), KEPposition(4, 5, 6),
                              KEPvector(0, 0, -1), KEPvector(0, 1, 0), 0.75, 2.5);
}

// The point's z, 2, is the number that view_of prints for the plane.
KEPXPMI_CLIPPINGPLANE* cut_plane() {
    return new KEPXPMI_CLIPPINGPLANE(KEPposition(0, 0, 2), KEPvector(0, 0, 1));
}

// A capture of two leaders with a camera, a clipping plane and a hidden text.
KEPXPMI_CAPTURE* full_capture(KEPXPMI_LEADER_GEN* first, KEPXPMI_LEADER_GEN* second) {
    // The capture takes over the camera and the plane but copies the text. The leaders are not its
    // own: each test has to delete them separately.
    auto* capture = new KEPXPMI_CAPTURE(front_camera(), cut_plane(), L"hidden \u25C6 text");
    // The order of these two calls decides which leader is member(0) and which is member(1), and
    // the tests count on it.
    capture->add_ent(first);
    capture->add_ent(second);
    return capture;
}

// Needs a capture that has a camera; view_of checks for one before it calls this.
KEPposition origin_of(const KEPXPMI_CAPTURE* capture) {
    KEPposition p;
    capture->GetCamera()->GetOrigin(p);
    return p;
}

KEPposition target_of(const KEPXPMI_CAPTURE* capture) {
    KEPposition p;
    capture->GetCamera()->GetTargetPosition(p);
    return p;
}

// Needs a capture that has a clipping plane. The normal is read only because the getter gives both
// values together.
KEPposition plane_point_of(const KEPXPMI_CAPTURE* capture) {
    KEPposition p;
    KEPvector n;
    capture->GetClippingPlane()->GetClippingPlaneData(p, n);
    return p;
}

// The start value null stays in place when the camera has no name, and is turned into a visible
// marker.
std::wstring name_of(const KEPXPMI_CAMERA* camera) {
    wchar_t* name = nullptr;
    camera->GetName(name);
    return name != nullptr ? name : L"<none>";
}

// What a capture holds besides its members, as one comparable text.
std::string view_of(const KEPXPMI_CAPTURE* capture) {
    // Shows only the name, origin x, target z, plane z and text length, so a change in any other
    // value goes unnoticed here. For full_capture it gives "camera front 1.000000 6.000000 plane
    // 2.000000 text 13".
    std::string view;
    if (const KEPXPMI_CAMERA* camera = capture->GetCamera()) {
        const std::wstring name = name_of(camera);
        KEPposition o = origin_of(capture), t = target_of(capture);
        // Each wide character is cut to one char, which is enough for the ASCII names used here.
        view += "camera " + std::string(name.begin(), name.end()) + " " + std::to_string(o.x()) +
                " " + std::to_string(t.z());
    }
    // The space belongs to the part that follows it, so a view without a camera begins with a
    // space, as in " plane 2.000000".
    if (capture->GetClippingPlane() != nullptr)
        view += " plane " + std::to_string(plane_point_of(capture).z());
    // Counts wide characters and leaves the content out. A text that is present but empty gives "
    // text 0", which keeps it apart from no text.
    if (const wchar_t* text = capture->GetHiddenText())
        view += " text " + std::to_string(std::wstring(text).size());
    return view.empty() ? "nothing" : view;
}

// Uses EXPECT because a GoogleTest ASSERT needs a function that returns void. The cast is
// therefore made even after a failed check.
KEPXPMI_CAPTURE* as_capture(ENTITY* entity) {
    EXPECT_TRUE(is_KEPXPMI_CAPTURE(entity));
    return static_cast<KEPXPMI_CAPTURE*>(entity);
}

class CaptureTest : public LeakCheckedTest {};

TEST_F(CaptureTest, ConstructorsSetMembersAndTheViewTheyAreGiven) {
    KEPXPMI_LEADER_GEN* first = leader_to(1);
    KEPXPMI_LEADER_GEN* second = leader_to(2);
    ENTITY_LIST members;
    members.add(first);
    members.add(second);
    KEPXPMI_CAMERA* camera = front_camera();
    KEPXPMI_CLIPPINGPLANE* plane = cut_plane();
    wchar_t text[] = L"hidden";
    auto* from_list = new KEPXPMI_CAPTURE(members);
    auto* from_one = new KEPXPMI_CAPTURE(static_cast<ENTITY*>(second));
    // The cast selects the constructor that takes one entity, since a bare nullptr would fit the
    // camera constructor as well. A null entity gives a capture without members.
    auto* from_null = new KEPXPMI_CAPTURE(static_cast<ENTITY*>(nullptr));
    auto* with_view = new KEPXPMI_CAPTURE(camera, plane, text);
    // Changed after construction: a capture that had kept the pointer would now report L"Hidden".
    text[0] = L'H';

    EXPECT_EQ(members_of(from_list), (std::vector<ENTITY*>{first, second}));
    EXPECT_EQ(members_of(from_one), std::vector<ENTITY*>{second});
    EXPECT_TRUE(members_of(from_null).empty());
    EXPECT_TRUE(members_of(with_view).empty());
    // The constructors that take members leave camera, plane and text unset, yet the capture has
    // its stamp from the start.
    for (KEPXPMI_CAPTURE* capture : {from_list, from_one, from_null}) {
        EXPECT_EQ(view_of(capture), "nothing");
        EXPECT_EQ(capture->GetVersion(), 3500);
    }
    EXPECT_EQ(with_view->GetCamera(), camera) << "the camera given, not a copy";
    EXPECT_EQ(with_view->GetClippingPlane(), plane);
    ASSERT_NE(with_view->GetHiddenText(), nullptr);
    EXPECT_EQ(std::wstring(with_view->GetHiddenText()), L"hidden") << "a copy of the text";
    EXPECT_STREQ(with_view->type_name(), "capture");
    EXPECT_TRUE(is_KEPCOLLECTION(with_view));
    EXPECT_EQ(with_view->identity(2), KEPXPMI_CAPTURE_TYPE);
    EXPECT_EQ(with_view->identity(1), KEPCOLLECTION_TYPE);
    EXPECT_FALSE(is_KEPXPMI_CAPTURE(first));
    EXPECT_FALSE(is_KEPXPMI_CAPTURE(nullptr));
    // Deleting a capture leaves its members alive, so the leaders are in this list too.
    for (ENTITY* e : std::vector<ENTITY*>{from_list, from_one, from_null, with_view, first, second})
        api_del_entity(e);
}

TEST_F(CaptureTest, TheCopyConstructorCopiesTheViewButNotTheMembers) {
    KEPXPMI_LEADER_GEN* leader = leader_to(1);
    KEPXPMI_CAPTURE* source = full_capture(leader, leader_to(2));
    auto* copy = new KEPXPMI_CAPTURE(*source);
    EXPECT_TRUE(members_of(copy).empty());
    EXPECT_EQ(view_of(copy), view_of(source));
    EXPECT_NE(copy->GetCamera(), source->GetCamera());
    EXPECT_NE(copy->GetClippingPlane(), source->GetClippingPlane());
    EXPECT_NE(copy->GetHiddenText(), source->GetHiddenText());
    // Moves only the copy. With a shared camera the source's origin would become (2, 2, 3).
    ASSERT_TRUE(api_transform_entity(copy, translate_transf(KEPvector(1, 0, 0))).ok());
    EXPECT_EQ(origin_of(source), KEPposition(1, 2, 3));
    // The second leader was made inside the call above and no variable holds it, so its pointer
    // must be fetched before the source is deleted.
    const ENTITY* second = source->member(1);
    api_del_entity(copy);
    api_del_entity(source);
    api_del_entity(leader);
    api_del_entity(const_cast<ENTITY*>(second));
    // The copy constructor must also cope with a source that has no camera, plane or text.
    auto* bare = new KEPXPMI_CAPTURE();
    auto* bare_copy = new KEPXPMI_CAPTURE(*bare);
    EXPECT_EQ(view_of(bare_copy), "nothing");
    api_del_entity(bare);
    api_del_entity(bare_copy);
}

// Records worked out by hand: the collection's data (copy action, replace action, save
// behaviour, member count and members), then the capture's: a member count of the older layout
// (0), the stamp, and the three flags, each followed by its record when true.
TEST_F(CaptureTest, RecordsHaveTheirTokens) {
    KEPXPMI_LEADER_GEN* leader = leader_to(1);
    ENTITY_LIST one;
    one.add(leader);
    struct golden {
        const char* name;
        KEPXPMI_CAPTURE* capture;
        const char* data;
    };
    // In "0 0 0 1 $1 0 3500 F F F" the collection's part ends with one member, $1; then come the
    // older count 0, the stamp, and the flags in the order hidden text, camera, plane. A string's
    // length counts UTF-8 bytes, so the single character U+25C6 is written with "@3".
    const golden cases[] = {
        {"members only", new KEPXPMI_CAPTURE(one), "$-1 0 0 0 1 $1 0 3500 F F F"},
        {"camera only", new KEPXPMI_CAPTURE(front_camera()),
         "$-1 0 0 0 0 0 3500 F T 3500 @5 front 1 0.75 2.5 1 2 3 4 5 6 0 0 -1 0 1 0 F"},
        {"everything", new KEPXPMI_CAPTURE(front_camera(), cut_plane(), L"\u25C6"),
         "$-1 0 0 0 0 0 3500 T @3 \xE2\x97\x86 T 3500 @5 front 1 0.75 2.5 1 2 3 4 5 6 0 0 -1 0 1 "
         "0 T 3500 0 0 2 0 0 1"},
        {"empty hidden text", new KEPXPMI_CAPTURE(nullptr, cut_plane(), L""),
         "$-1 0 0 0 0 0 3500 T @0  F T 3500 0 0 2 0 0 1"},
    };
    for (const golden& c : cases) {
        SCOPED_TRACE(c.name);
        ENTITY_LIST list;
        list.add(c.capture);
        EXPECT_EQ(record_data(save_to_text(list), capture_chain), c.data);
        api_del_entity(c.capture);
    }
    // Deleted after the loop, because the first case's record still refers to it.
    api_del_entity(leader);
}

TEST_F(CaptureTest, IsSavableFromVersion2000) {
    auto* capture = new KEPXPMI_CAPTURE();
    struct version_case {
        int version;
        logical savable;
    };
    // 1999 and 2000 lie on either side of the limit.
    for (const version_case& c :
         {version_case{1600, FALSE}, {1999, FALSE}, {2000, TRUE}, {3500, TRUE}}) {
        SCOPED_TRACE(c.version);
        // Must be in place before savable() is asked, because the answer depends on the version
        // being saved.
        ScopedSaveVersion at(c.version);
        EXPECT_EQ(capture->savable(), c.savable);
    }
    api_del_entity(capture);
}

TEST_F(CaptureTest, TransformMovesTheViewOncePerList) {
    KEPXPMI_LEADER_GEN* leader = leader_to(1);
    KEPXPMI_CAPTURE* capture = full_capture(leader, leader_to(2));
    api_add_generic_named_attribute(capture, "anchor", KEPposition(1, 0, 0));
    const KEPtransf shift = translate_transf(KEPvector(1, 0, 0));
    // Remembers what this operation has already moved. The second call finds the capture here, so
    // the origin stops at (2, 2, 3) and does not go on to (3, 2, 3); it still returns 1.
    ENTITY_LIST done;
    EXPECT_EQ(capture->apply_transform(shift, done), 1);
    EXPECT_EQ(capture->apply_transform(shift, done), 1);
    EXPECT_GE(done.lookup(capture), 0);
    EXPECT_EQ(origin_of(capture), KEPposition(2, 2, 3));
    EXPECT_EQ(target_of(capture), KEPposition(5, 5, 6));
    EXPECT_EQ(plane_point_of(capture), KEPposition(1, 0, 2));
    KEPvector direction;
    capture->GetCamera()->GetViewDirection(direction);
    // A translation moves points only, so the direction is compared exactly.
    EXPECT_EQ(direction, KEPvector(0, 0, -1));
    KEPposition anchor;
    ASSERT_TRUE(GetNamedPosition(capture, "anchor", anchor));
    EXPECT_EQ(anchor, KEPposition(2, 0, 0)) << "the capture's attributes move with it, once";
    EXPECT_EQ(leader->get_tail_pt(), KEPposition(1, 0, 0)) << "the members are not the view's";

    // This call is not given the list, so it counts as a new move and takes x from 2 to 3.
    ASSERT_TRUE(api_transform_entity(capture, shift).ok());
    EXPECT_EQ(origin_of(capture), KEPposition(3, 2, 3));
    const ENTITY* second = capture->member(1);
    api_del_entity(capture);
    api_del_entity(leader);
    api_del_entity(const_cast<ENTITY*>(second));
}

TEST_F(CaptureTest, AKernelCopyHasItsOwnView) {
    KEPXPMI_LEADER_GEN* first = leader_to(1);
    KEPXPMI_LEADER_GEN* second = leader_to(2);
    KEPXPMI_CAPTURE* capture = full_capture(first, second);
    ENTITY* copied = nullptr;
    ASSERT_TRUE(api_copy_entity(capture, copied).ok());
    KEPXPMI_CAPTURE* copy = as_capture(copied);
    EXPECT_EQ(view_of(copy), view_of(capture));
    EXPECT_NE(copy->GetCamera(), capture->GetCamera());
    EXPECT_NE(copy->GetClippingPlane(), capture->GetClippingPlane());
    EXPECT_NE(copy->GetHiddenText(), capture->GetHiddenText());
    EXPECT_EQ(members_of(copy), (std::vector<ENTITY*>{first, second}))
        << "copied without its members, it names the originals";
    // Only the copy's target may go from z 6 to 7. The next two checks would both show 7 if the
    // camera were shared.
    ASSERT_TRUE(api_transform_entity(copy, translate_transf(KEPvector(0, 0, 1))).ok());
    EXPECT_EQ(target_of(capture), KEPposition(4, 5, 6));
    EXPECT_EQ(target_of(copy), KEPposition(4, 5, 7));
    ASSERT_TRUE(api_del_entity(copy).ok());
    // Deleting the copy must leave the original's view whole, which holds only if the two share no
    // camera, plane or text.
    EXPECT_EQ(view_of(capture), "camera front 1.000000 6.000000 plane 2.000000 text 13");
    for (ENTITY* e : std::vector<ENTITY*>{capture, first, second})
        api_del_entity(e);
}

TEST_F(CaptureTest, FullSizeCountsTheCameraAndThePlane) {
    auto* bare = new KEPXPMI_CAPTURE();
    auto* viewed = new KEPXPMI_CAPTURE(front_camera(), cut_plane(), L"not counted");
    const std::size_t own = sizeof(KEPXPMI_CAPTURE);
    // The hidden text is in neither sum: the capture leaves it out of its size.
    const std::size_t records = sizeof(KEPXPMI_CAMERA) + sizeof(KEPXPMI_CLIPPINGPLANE);
    struct size_case {
        KEPXPMI_CAPTURE* capture;
        logical count_self;
        std::size_t expected;
    };
    // Without the capture itself, its camera and plane still count, and a bare capture comes to 0.
    // Only the first element names its type; the loop's list type is deduced from that one.
    for (const size_case& c : {size_case{bare, TRUE, own},
                               {bare, FALSE, 0},
                               {viewed, TRUE, own + records},
                               {viewed, FALSE, records}}) {
        SizeAccumulator size;
        c.capture->full_size(size, c.count_self);
        EXPECT_EQ(size.sub_total(), c.expected);
    }
    api_del_entity(bare);
    api_del_entity(viewed);
}

// Lost, the capture lets go of its view at once; its roll-back copy brings the view back, and
// rolling forward lets it go again, any number of times.
TEST_F(CaptureTest, LoseReleasesTheViewAndRollBackBringsItBack) {
    KEPXPMI_LEADER_GEN* first = leader_to(1);
    KEPXPMI_LEADER_GEN* second = leader_to(2);
    KEPXPMI_CAPTURE* capture = full_capture(first, second);
    ENTITY_LIST list;
    list.add(capture);
    const std::string before = save_to_text(list);
    const std::string view = view_of(capture);
    DELTA_STATE* state = nullptr;
    // Closes the state in which the capture was built. Rolling back by one then undoes the
    // deletion and not the construction.
    api_note_state(state);
    ASSERT_TRUE(api_del_entity(capture).ok());
    EXPECT_TRUE(capture->is_deleted());
    EXPECT_EQ(view_of(capture), "nothing");
    // The loss also undoes the membership from the leader's side, although the leader itself lives
    // on.
    EXPECT_EQ(find_collection_link(first, capture), nullptr);
    // Repeated because a roll that used up or shared the saved view could pass once and fail the
    // next time.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // A positive count rolls back and a negative one rolls forward.
        ASSERT_TRUE(api_roll_n_states(1).ok());
        // Stops the test here if the capture is still deleted, since the checks below read its
        // view and its members.
        ASSERT_FALSE(capture->is_deleted());
        EXPECT_EQ(view_of(capture), view);
        EXPECT_EQ(members_of(capture), (std::vector<ENTITY*>{first, second}));
        EXPECT_EQ(save_to_text(list), before);
        ASSERT_TRUE(api_roll_n_states(-1).ok());
        EXPECT_TRUE(capture->is_deleted());
        EXPECT_EQ(view_of(capture), "nothing");
    }
    ASSERT_TRUE(api_roll_n_states(1).ok());
    // Done while the capture is alive again. Its view must survive the dropping of the history, so
    // it cannot depend on anything that the old states hold.
    ASSERT_TRUE(api_prune_history().ok());
    EXPECT_EQ(view_of(capture), view);
    EXPECT_EQ(save_to_text(list), before);
    for (ENTITY* e : std::vector<ENTITY*>{capture, first, second})
        api_del_entity(e);
}

// A transform is recorded, so rolling it back puts the view where it was.
TEST_F(CaptureTest, RollingATransformBackRestoresTheView) {
    auto* capture = new KEPXPMI_CAPTURE(front_camera(), cut_plane());
    DELTA_STATE* state = nullptr;
    // Separates building the capture from moving it, so that one step back undoes the move alone.
    api_note_state(state);
    ASSERT_TRUE(api_transform_entity(capture, translate_transf(KEPvector(0, 0, 5))).ok());
    ASSERT_TRUE(api_roll_n_states(1).ok());
    EXPECT_EQ(target_of(capture), KEPposition(4, 5, 6));
    EXPECT_EQ(plane_point_of(capture), KEPposition(0, 0, 2));
    // Forward again the shift of 5 is back: target z goes from 6 to 11 and the plane's z from 2 to
    // 7.
    ASSERT_TRUE(api_roll_n_states(-1).ok());
    EXPECT_EQ(target_of(capture), KEPposition(4, 5, 11));
    EXPECT_EQ(plane_point_of(capture), KEPposition(0, 0, 7));
    api_del_entity(capture);
}

// --- Round trips in both forms -------------------------------------------------------------

class CaptureFileTest : public FileFormTest {};

TEST_P(CaptureFileTest, RoundTripsFromVersion2000) {
    KEPXPMI_LEADER_GEN* first = leader_to(1);
    KEPXPMI_LEADER_GEN* second = leader_to(2);
    KEPXPMI_CAPTURE* full = full_capture(first, second);
    // Names a leader that the full capture names too, to show below that both restored captures
    // refer to one and the same leader.
    auto* bare = new KEPXPMI_CAPTURE(static_cast<ENTITY*>(first));
    auto* empty_text = new KEPXPMI_CAPTURE(nullptr, nullptr, L"");
    ENTITY_LIST list;
    list.add(full);
    list.add(bare);
    list.add(empty_text);
    // The list is saved as an older version would hold it: 1999 is just below the limit for
    // captures, 2000 is just on it.
    for (int version : {1999, 2000, 3500}) {
        SCOPED_TRACE(version);
        const std::string bytes = save_at(list, version);
        ENTITY_LIST restored;
        const outcome result = restore(bytes, restored);
        ASSERT_TRUE(result.ok()) << result.error_message();
        EXPECT_TRUE(result.warnings().empty());
        if (version < 2000) {
            // Nothing is written: the captures are not savable, and only they name the leaders.
            EXPECT_EQ(restored.count(), 0);
            continue;
        }
        // Only the captures come back in the list. The leaders were not in the saved list and are
        // reached through their captures.
        ASSERT_EQ(restored.count(), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(view_of(as_capture(restored[i])), view_of(as_capture(list[i]))) << i;
        EXPECT_EQ(std::wstring(as_capture(restored[0])->GetHiddenText()), L"hidden \u25C6 text");
        ASSERT_NE(as_capture(restored[2])->GetHiddenText(), nullptr) << "empty, not absent";
        EXPECT_EQ(*as_capture(restored[2])->GetHiddenText(), L'\0');
        const std::vector<ENTITY*> members = members_of(as_capture(restored[0]));
        ASSERT_EQ(members.size(), 2u);
        EXPECT_EQ(static_cast<KEPXPMI_LEADER_GEN*>(members[1])->get_tail_pt(),
                  KEPposition(2, 0, 0));
        // Compares pointers, so a second leader with equal values would not do.
        EXPECT_EQ(members_of(as_capture(restored[1])), std::vector<ENTITY*>{members[0]});
        // Saving the restored captures at the same version must give the same bytes, which also
        // covers values that view_of does not show.
        EXPECT_EQ(save_at(restored, version), bytes);
        // The restored leaders are not in the restored list, so delete_all would leave them
        // behind.
        for (ENTITY* member : members)
            api_del_entity(member);
        delete_all(restored);
    }
    for (ENTITY* e : std::vector<ENTITY*>{full, bare, empty_text, first, second})
        api_del_entity(e);
}

// A stamp the file holds is carried, never interpreted.
TEST_P(CaptureFileTest, ARestoredStampIsWrittenAgain) {
    auto* capture = new KEPXPMI_CAPTURE();
    ENTITY_LIST list;
    list.add(capture);
    // The stamp is edited in the text form in both runs; the test's parameter only decides the
    // form of the second save. 1234 is below 1600, yet the record is read in full, because a
    // capture's stamp, unlike a camera's, does not choose a layout.
    const std::string text =
        replaced_once(save_to_text(list), " 0 3500 F F F #", " 0 1234 F F F #");
    ENTITY_LIST restored;
    ASSERT_TRUE(restore_from_text(text, restored).ok());
    EXPECT_EQ(as_capture(restored[0])->GetVersion(), 1234);
    ENTITY_LIST again;
    ASSERT_TRUE(restore(save(restored), again).ok());
    EXPECT_EQ(as_capture(again[0])->GetVersion(), 1234);
    delete_all(again);
    delete_all(restored);
    api_del_entity(capture);
}

// A capture of a capture round-trips; captures that are each other's members, which a live
// model can hold, make a file that the kernel's reader refuses, as it refuses every membership
// cycle, without leaving anything behind.
TEST_P(CaptureFileTest, CapturesOfCapturesRoundTripAndCyclesAreRefused) {
    auto* outer = new KEPXPMI_CAPTURE(front_camera());
    auto* inner = new KEPXPMI_CAPTURE(nullptr, cut_plane());
    outer->add_ent(inner);
    // Adding a capture to itself is ignored without an exception, unlike the longer cycle further
    // down.
    outer->add_ent(outer);
    EXPECT_EQ(members_of(outer), std::vector<ENTITY*>{inner}) << "never its own member";
    ENTITY_LIST list;
    list.add(outer);
    const std::string bytes = save(list);
    ENTITY_LIST restored;
    ASSERT_TRUE(restore(bytes, restored).ok());
    KEPXPMI_CAPTURE* back = as_capture(restored[0]);
    ASSERT_EQ(back->member_count(), 1);
    KEPXPMI_CAPTURE* back_inner = as_capture(back->member(0));
    // The inner capture has no camera, so its view begins with the space that view_of puts before
    // "plane".
    EXPECT_EQ(view_of(back_inner), " plane 2.000000");
    EXPECT_EQ(save(restored), bytes);
    // The inner capture is reached only through the outer one and is not in the restored list, so
    // it is deleted by itself.
    api_del_entity(back_inner);
    delete_all(restored);

    // A cycle of captures is refused where it would be made, as a file holding one is.
    EXPECT_THROW(inner->add_ent(outer), vexo_exception);
    // The refused call must leave the member list as it was, which is empty.
    EXPECT_EQ(members_of(inner), std::vector<ENTITY*>{});
    api_del_entity(inner);
    api_del_entity(outer);
}

// A camera or clipping-plane record older than 1600 has a layout that this reader does not know,
// and that no writer of this library makes: the reader cannot tell where it ends, so it takes
// the record's stamp and skips the rest of the capture's record. The capture then holds neither
// that object nor what followed it, and a later save writes exactly what it holds.
TEST_P(CaptureFileTest, AnOlderCameraOrPlaneRecordEndsTheCapturesRecord) {
    // For each form it holds a pattern to find and its replacement, then the one warning, the view
    // and the saved data to expect.
    struct old_case {
        const char* name;
        // The tokens around the stamp belong to the pattern. The number 3500 also stamps the
        // capture and the other record, and would not pick out one place by itself.
        std::string text_from, text_to;      // the stamp in the text form
        std::string binary_from, binary_to;  // and in the binary form: 3500 and 1500
        const char* warning;
        const char* view;
        const char* saved_again;  // the capture's own data, saved again
    };
    // The data ahead of the camera, which both cases keep: the older count, the stamp and the
    // text. "@15" is its UTF-8 length: twelve ASCII characters and three bytes for U+25C6.
    const std::string tail = " 0 3500 T @15 hidden \xE2\x97\x86 text";
    // The camera comes before the plane in the record. An old camera therefore takes the plane
    // with it and only the text is left, while an old plane loses nothing but itself. The flags of
    // what is lost are saved again as F.
    const old_case cases[] = {
        {"camera", "text T 3500 @5 front", "text T 1500 @5 front", "\x0c\x01\xd8\x36\x03"s,
         "\x0c\x01\xb8\x17\x03"s, "a capture's camera record is older than version 1600",
         " text 13", " F F"},
        {"clipping plane", " 0 1 0 T 3500 0 0 2", " 0 1 0 T 1500 0 0 2", "\x0c\x01\xd8\x36\x08"s,
         "\x0c\x01\xb8\x17\x08"s, "a capture's clipping plane record is older than version 1600",
         "camera front 1.000000 6.000000 text 13",
         " T 3500 @5 front 1 0.75 2.5 1 2 3 4 5 6 0 0 -1 0 1 0 F"},
    };
    KEPXPMI_LEADER_GEN* first = leader_to(1);
    KEPXPMI_LEADER_GEN* second = leader_to(2);
    KEPXPMI_CAPTURE* capture = full_capture(first, second);
    ENTITY_LIST list;
    list.add(capture);
    // Listed as well, so that the first leader comes back as restored[1] and can be compared with
    // member(0).
    list.add(first);
    const std::string bytes = save(list);
    for (const old_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the stamp changes; the fields behind it stay, and the reader has to skip them.
        const std::string old = text_mode() ? replaced_once(bytes, c.text_from, c.text_to)
                                            : replaced_once(bytes, c.binary_from, c.binary_to);
        ENTITY_LIST restored;
        const outcome result = restore(old, restored);
        ASSERT_TRUE(result.ok()) << result.error_message();
        ASSERT_EQ(result.warnings().size(), 1u);
        EXPECT_NE(result.warnings()[0].find(c.warning), std::string::npos) << result.warnings()[0];
        ASSERT_EQ(restored.count(), 2);
        KEPXPMI_CAPTURE* back = as_capture(restored[0]);
        EXPECT_EQ(view_of(back), c.view);
        // The records after the capture's are read from their start.
        ASSERT_EQ(back->member_count(), 2);
        EXPECT_EQ(back->member(0), restored[1]);
        EXPECT_EQ(static_cast<KEPXPMI_LEADER_GEN*>(back->member(1))->get_tail_pt(),
                  KEPposition(2, 0, 0));
        // Saved as text in both runs, so that one set of expected tokens serves both forms.
        const std::string again = save_to_text(restored);
        EXPECT_EQ(record_data(again, capture_chain), "$-1 0 0 0 2 $1 $2" + tail + c.saved_again);
        ENTITY_LIST reread;
        const outcome reread_result = restore_from_text(again, reread);
        ASSERT_TRUE(reread_result.ok()) << reread_result.error_message();
        // The new file no longer contains the old record, so reading it gives no warning, and
        // saving it once more changes nothing.
        EXPECT_TRUE(reread_result.warnings().empty());
        EXPECT_EQ(save_to_text(reread), again);
        // The second leader is in neither list, so it has to be fetched through its capture while
        // that still exists.
        api_del_entity(as_capture(reread[0])->member(1));
        api_del_entity(back->member(1));
        delete_all(reread);
        delete_all(restored);
    }
    for (ENTITY* e : std::vector<ENTITY*>{capture, first, second})
        api_del_entity(e);
}

// Whatever a damaged file holds, its restore succeeds or fails cleanly: the caller's model is
// untouched and nothing is left behind.
TEST_P(CaptureFileTest, EveryTruncationAndByteFlipRestoresOrFailsCleanly) {
    KEPXPMI_LEADER_GEN* first = leader_to(1);
    KEPXPMI_LEADER_GEN* second = leader_to(2);
    KEPXPMI_CAPTURE* capture = full_capture(first, second);
    ENTITY_LIST list;
    list.add(capture);
    const std::string bytes = save(list);
    // From here on only the bytes matter. The model they came from is deleted before the damaged
    // copies are read.
    for (ENTITY* e : std::vector<ENTITY*>{capture, first, second})
        api_del_entity(e);
    expect_damage_restores_or_fails_cleanly(bytes, text_mode());
}

// Gives the TEST_P cases above their file forms; the CaptureTest cases need none.
INSTANTIATE_FILE_FORMS(CaptureFileTest);

// --- Hand-written files ---------------------------------------------------------------------

// A capture of an older layout lists members of its own after the collection's record: the
// reader takes them and drops them, and a leader that only they name is not part of the model.
TEST_F(CaptureTest, MembersOfTheOlderLayoutAreReadAndDropped) {
    // Records count from 0. The collection names $1, then the older count 2 lists $1 and $3. With
    // that list dropped, nothing leads to record 3, the second leader, and this causes the warning
    // checked below.
    const std::string file = text_file({
        "capture:2 collection:1 $-1 0 0 0 1 $1 2 $1 $3 2000 F F F",
        "leader_general:1 $2 3500 0 0 0 1 0 0",
        "collection_member:2 attrib:1 $-1 $-1 $-1 $1 $0",
        "leader_general:1 $-1 3500 0 0 0 2 0 0",
    });
    ENTITY_LIST restored;
    const outcome result = restore_from_text(file, restored);
    ASSERT_TRUE(result.ok()) << result.error_message();
    ASSERT_EQ(result.warnings().size(), 1u);
    EXPECT_NE(result.warnings()[0].find("record 3: the saved entities do not reach it"),
              std::string::npos)
        << result.warnings()[0];
    ASSERT_EQ(restored.count(), 1);
    KEPXPMI_CAPTURE* back = as_capture(restored[0]);
    EXPECT_EQ(back->GetVersion(), 2000);
    ASSERT_EQ(back->member_count(), 1);
    // The surviving member is the leader that the collection named, the one at x 1.
    EXPECT_EQ(static_cast<KEPXPMI_LEADER_GEN*>(back->member(0))->get_tail_pt(),
              KEPposition(1, 0, 0));
    // Saved again, the older count is 0 while the stamp 2000 is kept.
    EXPECT_EQ(record_data(save_to_text(restored), capture_chain), "$-1 0 0 0 1 $1 0 2000 F F F");
    api_del_entity(back->member(0));
    delete_all(restored);
}

// Older writers stored the member count as it was set: a negative one lists no members.
TEST_P(CaptureFileTest, ANegativeCountOfOlderMembersListsNone) {
    // Puts the count where the older layout has it, after the collection's own member count of 0.
    // It takes text, so the helper decides which counts to try.
    const auto capture_with = [](const std::string& count) {
        return text_file({"capture:2 collection:1 $-1 0 0 0 0 " + count + " 2000 F F F"});
    };
    expect_negative_counts_read_as_none(
        capture_with,
        [](const ENTITY_LIST& top) {
            ASSERT_EQ(top.count(), 1);
            KEPXPMI_CAPTURE* back = as_capture(top[0]);
            EXPECT_EQ(back->GetVersion(), 2000);
            EXPECT_EQ(back->member_count(), 0);
            EXPECT_EQ(view_of(back), "nothing");
        },
        text_mode());
}

TEST_F(CaptureTest, HostileFilesFailWithTheirError) {
    // Ends just before the older member count. Each case goes on from there and goes wrong in one
    // place.
    const std::string good = "capture:2 collection:1 $-1 0 0 0 0 ";
    struct hostile_case {
        const char* name;
        std::string record;
        int error;
    };
    // The count 99999999 has no such references behind it, and $7 points past a file of one
    // record. A bare 1 stands where T or F must be, and "@999" announces far more text than is
    // left in the file.
    const hostile_case cases[] = {
        {"older members: a count that lies", good + "99999999 3500 F F F", VEXO_ERR_FILE_COUNT},
        {"older members: a reference outside the file", good + "1 $7 3500 F F F",
         VEXO_ERR_FILE_REFERENCE},
        {"a flag that is no logical", good + "0 3500 F 1 F", VEXO_ERR_FILE_MALFORMED},
        {"a camera cut short", good + "0 3500 F T 3500 @1 a 0 1", VEXO_ERR_FILE_MALFORMED},
        {"a plane without its record", good + "0 3500 F F T", VEXO_ERR_FILE_MALFORMED},
        {"a hidden text of a length that lies", good + "0 3500 T @999 x F F",
         VEXO_ERR_FILE_TRUNCATED},
    };
    // One caller serves all the cases, so each restore also runs after the failures before it.
    caller_model caller;
    for (const hostile_case& c : cases) {
        SCOPED_TRACE(c.name);
        const outcome result = caller.restore(text_file({c.record}));
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error_number(), c.error) << result.error_message();
        // The message must point at the damaged record, which is on the third line of the text.
        EXPECT_NE(std::string(result.error_message()).find("line 3"), std::string::npos)
            << result.error_message();
    }
}

}  // namespace
