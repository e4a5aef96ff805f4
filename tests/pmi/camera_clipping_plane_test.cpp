// The camera and the clipping plane of a captured view: their values, transforms, copies and
// inline records, read and written through an entity that holds one of them.

#include <cmath>
#include <string>

#include "file_form_test_support.hxx"
#include "kepxpmi/kepxpmi.hxx"
#include "presentation_test_support.hxx"
#include "record_text.hxx"

// Checks that a camera and a clipping plane keep, move, copy, size, save and restore their values.
// Neither is saved on its own here: a small test entity owns one of them and passes it to
// SaveCamera or SaveClippingPlane, and gets it back from the matching restore call. The shared
// constants and expect_camera and expect_plane give the tests one reference view to compare with.
// The record tests first fix the exact text tokens, then round-trip the holders in each file form,
// and last feed in hand-written stamps to see where the reader stops.
VEXO_DECLARE_ENTITY_GLOBALS(VIEW_RECORD_HOLDER, )

// An entity whose record is a kind (0 a camera, 1 a clipping plane) and that record, as the
// capture writes it. When the reader gives no record, the holder reads one integer more, to show
// where the reader stopped, and skips what is left.
class VIEW_RECORD_HOLDER : public ENTITY {
    // The class body declares no save_fields, restore_fields or fixup_fields itself, so the
    // definitions below rely on this macro to declare them.
    VEXO_DECLARE_ENTITY(VIEW_RECORD_HOLDER, ENTITY)

    VIEW_RECORD_HOLDER() = default;
    // Takes ownership of the camera.
    explicit VIEW_RECORD_HOLDER(KEPXPMI_CAMERA* camera) : camera_(camera) {}
    // Takes ownership of the plane.
    explicit VIEW_RECORD_HOLDER(KEPXPMI_CLIPPINGPLANE* plane) : kind_(1), plane_(plane) {}
    const KEPXPMI_CAMERA* camera() const { return camera_; }
    const KEPXPMI_CLIPPINGPLANE* plane() const { return plane_; }
    int after_version() const { return after_version_; }

  protected:
    // The holder owns both records. Deleting a null pointer does nothing, so the kind need not be
    // looked at first.
    ~VIEW_RECORD_HOLDER() override {
        delete camera_;
        delete plane_;
    }

  private:
    // 0 selects the camera; save_fields and restore_fields take every other value as a clipping
    // plane.
    int kind_ = 0;
    KEPXPMI_CAMERA* camera_ = nullptr;
    KEPXPMI_CLIPPINGPLANE* plane_ = nullptr;
    // Stays -1 when the record was read. Otherwise it holds the integer that came straight after
    // the refused stamp.
    int after_version_ = -1;
};

VEXO_DEFINE_ENTITY(VIEW_RECORD_HOLDER, ENTITY, "test_view_record_holder", ENTITY_subclasses)

void VIEW_RECORD_HOLDER::save_fields(ENTITY_LIST&) const {
    // The kind goes first because restore_fields must know it before it can choose a reader.
    write_int(kind_);
    // The camera branch is taken for a null camera too. SaveCamera then writes nothing, and the
    // holder's data ends after the kind, as "$-1 0".
    if (kind_ == 0)
        SaveCamera(camera_);
    else
        SaveClippingPlane(plane_);
}
void VIEW_RECORD_HOLDER::restore_fields() {
    kind_ = read_int();
    // Reads and tests in one step. Only the branch chosen by the kind is evaluated, so one reader
    // runs, and the pointer it returns is kept even when it is null.
    if (kind_ == 0 ? (camera_ = RestoreCamera()) != nullptr
                   : (plane_ = RestoreClippingPlane()) != nullptr)
        return;
    // For "$-1 0 1599 77 @1 a ..." the kind takes 0, RestoreCamera takes 1599 and returns null,
    // and this read gives 77.
    after_version_ = read_int();
    skip_rest_of_record();
}
// The holder points to no other entity, so there is nothing to scan, and nothing to fix in
// fix_fields.
void VIEW_RECORD_HOLDER::scan_fields(ENTITY_LIST&, SCAN_TYPE, logical) const {}
void VIEW_RECORD_HOLDER::copy_fields(ENTITY_LIST&, const VIEW_RECORD_HOLDER*, pointer_map*, logical,
                                     SCAN_TYPE) {}
void VIEW_RECORD_HOLDER::fix_fields(ENTITY*[], SCAN_TYPE) {}
// Gives the roll-back copy records of its own. Holder and copy each delete what they point to, so
// sharing the pointers would free one object twice.
void VIEW_RECORD_HOLDER::fixup_fields(VIEW_RECORD_HOLDER* rollback) const {
    rollback->camera_ = camera_ != nullptr ? new KEPXPMI_CAMERA(*camera_) : nullptr;
    rollback->plane_ = plane_ != nullptr ? new KEPXPMI_CLIPPINGPLANE(*plane_) : nullptr;
}

namespace {

// How the holder's record begins in the text form. The name must agree with the one given to
// VEXO_DEFINE_ENTITY.
const char* const holder_chain = "test_view_record_holder:1";

// The six coordinates of origin and target all differ, so a swapped point or axis shows in a
// comparison.
const KEPposition origin(1, 2, 3);
const KEPposition target(4, 5, 6);
const KEPvector view_direction(0, 0, -1);
const KEPvector up(0, 1, 0);

// The caller owns the result. 0.75 and 2.5 are exact in binary, so they can be compared without a
// tolerance.
KEPXPMI_CAMERA* front_camera(const wchar_t* name = L"front") {
    return new KEPXPMI_CAMERA(name, CAMERA_PARALLEL, origin, target, view_direction, up, 0.75, 2.5);
}

// What each getter should report. A null name means no name at all, which differs from L"", a name
// that is present but empty.
struct camera_values {
    const wchar_t* name;
    camera_type type;
    KEPposition origin, target;
    KEPvector direction, normal;
    double angle, zoom;
};

// A failed ASSERT leaves only this helper; the calling test goes on with its next statement.
void expect_camera(const camera_values& expected, const KEPXPMI_CAMERA* camera) {
    ASSERT_NE(camera, nullptr);
    // Must start as null: GetName leaves its argument alone when the camera has no name, and any
    // other start value would then pass for one.
    wchar_t* name = nullptr;
    camera->GetName(name);
    if (expected.name == nullptr) {
        EXPECT_EQ(name, nullptr);
    } else {
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(std::wstring(name), expected.name);
    }
    camera_type type;
    camera->GetType(type);
    EXPECT_EQ(type, expected.type);
    KEPposition p;
    camera->GetOrigin(p);
    EXPECT_EQ(p, expected.origin);
    camera->GetTargetPosition(p);
    EXPECT_EQ(p, expected.target);
    KEPvector v;
    camera->GetViewDirection(v);
    EXPECT_EQ(v, expected.direction);
    camera->GetViewDirectionNormal(v);
    EXPECT_EQ(v, expected.normal);
    double d = 0;
    camera->GetViewAngle(d);
    EXPECT_EQ(d, expected.angle);
    camera->GetZoom(d);
    EXPECT_EQ(d, expected.zoom);
    EXPECT_EQ(camera->GetVersion(), 3500);
}

// Matches front_camera() with its default name, so the two must change together.
const camera_values front = {L"front", CAMERA_PARALLEL, origin, target, view_direction, up, 0.75,
                             2.5};

void expect_plane(const KEPposition& position, const KEPvector& normal,
                  const KEPXPMI_CLIPPINGPLANE* plane) {
    ASSERT_NE(plane, nullptr);
    KEPposition p;
    KEPvector n;
    plane->GetClippingPlaneData(p, n);
    EXPECT_EQ(p, position);
    EXPECT_EQ(n, normal);
    EXPECT_EQ(plane->GetVersion(), 3500);
}

class CameraTest : public LeakCheckedTest {};

TEST_F(CameraTest, KeepsItsValuesAndACopyOfItsName) {
    wchar_t name[] = L"front";
    KEPXPMI_CAMERA camera(name, CAMERA_PARALLEL, origin, target, view_direction, up, 0.75, 2.5);
    // If the camera had kept the caller's pointer, its name would now read L"Front".
    name[0] = L'F';
    expect_camera(front, &camera);
    wchar_t* held = nullptr;
    camera.GetName(held);
    wchar_t* again = nullptr;
    camera.GetName(again);
    EXPECT_EQ(held, again) << "the camera's own string, not a copy";
}

TEST_F(CameraTest, GetNameWithoutANameLeavesItsArgument) {
    KEPXPMI_CAMERA camera(nullptr, CAMERA_PERSPECTIVE, origin, target, view_direction, up, 0, 1);
    wchar_t unchanged[] = L"mine";
    // A start value that is not null tells "left alone" apart from "set to null".
    wchar_t* name = unchanged;
    camera.GetName(name);
    EXPECT_EQ(name, unchanged);
}

TEST_F(CameraTest, ACopyHasItsOwnName) {
    auto* source = front_camera();
    KEPXPMI_CAMERA copy(*source);
    wchar_t* source_name = nullptr;
    source->GetName(source_name);
    // With the source gone, the copy can report its name only from a string of its own.
    delete source;
    expect_camera(front, &copy);
    wchar_t* copy_name = nullptr;
    copy.GetName(copy_name);
    EXPECT_NE(copy_name, source_name);
}

// The points move; the directions turn with them and keep their lengths (a view looks at
// what it looked at before, a plane cuts the same way through the part), whatever the scale.
TEST_F(CameraTest, TransformsMoveThePointsAndTurnTheDirections) {
    // One expected direction serves both objects, because the camera and the plane both start from
    // (2, 0, 0).
    struct transform_case {
        const char* name;
        KEPtransf t;
        KEPposition origin, target, plane_point;
        KEPvector direction, normal;
    };
    // The arc cosine of 0 is half of pi, a quarter turn in radians.
    const double quarter = std::acos(0.0);
    // In the last case the origin (1, 2, 3) turns about x to (1, -3, 2) and is halved to (0.5,
    // -1.5, 1). The direction (2, 0, 0) lies on the axis and keeps its length 2, and the normal
    // (0, 1, 0) turns to (0, 0, 1) without being halved.
    const transform_case cases[] = {
        {"translation", translate_transf(KEPvector(1, 0, 0)), KEPposition(2, 2, 3),
         KEPposition(5, 5, 6), KEPposition(1, 0, 7), KEPvector(2, 0, 0), up},
        {"rotation", rotate_transf(quarter, KEPvector(0, 0, 1)), KEPposition(-2, 1, 3),
         KEPposition(-5, 4, 6), KEPposition(0, 0, 7), KEPvector(0, 2, 0), KEPvector(-1, 0, 0)},
        {"scale", scale_transf(3), KEPposition(3, 6, 9), KEPposition(12, 15, 18),
         KEPposition(0, 0, 21), KEPvector(2, 0, 0), up},
        {"rotation and scale", rotate_transf(quarter, KEPvector(1, 0, 0)) * scale_transf(0.5),
         KEPposition(0.5, -1.5, 1), KEPposition(2, -3, 2.5), KEPposition(0, -3.5, 0),
         KEPvector(2, 0, 0), KEPvector(0, 0, 1)},
    };
    for (const transform_case& c : cases) {
        SCOPED_TRACE(c.name);
        // The direction has length 2 on purpose: a transform that made it a unit vector would fail
        // here.
        KEPXPMI_CAMERA camera(L"front", CAMERA_PARALLEL, origin, target, KEPvector(2, 0, 0), up,
                              0.75, 2.5);
        camera.apply_transform(c.t);
        KEPposition p;
        camera.GetOrigin(p);
        // A quarter turn is not exact in floating point, so moved values are compared within
        // 1e-12.
        expect_near(c.origin, p, 1e-12, "origin");
        camera.GetTargetPosition(p);
        expect_near(c.target, p, 1e-12, "target");
        KEPvector v;
        camera.GetViewDirection(v);
        expect_near(c.direction, v, 1e-12, "view direction");
        camera.GetViewDirectionNormal(v);
        expect_near(c.normal, v, 1e-12, "its normal");
        double d = 0;
        camera.GetViewAngle(d);
        // Angle and zoom stay exactly as given, even under the scale by 3.
        EXPECT_EQ(d, 0.75);
        camera.GetZoom(d);
        EXPECT_EQ(d, 2.5);

        KEPXPMI_CLIPPINGPLANE plane(KEPposition(0, 0, 7), KEPvector(2, 0, 0));
        plane.apply_transform(c.t);
        KEPvector normal;
        plane.GetClippingPlaneData(p, normal);
        expect_near(c.plane_point, p, 1e-12, "plane point");
        expect_near(c.direction, normal, 1e-12, "plane normal");
    }
}

TEST_F(CameraTest, ClippingPlaneCopiesAreEqual) {
    KEPXPMI_CLIPPINGPLANE plane(KEPposition(1, 2, 3), KEPvector(0, 0, 1));
    KEPXPMI_CLIPPINGPLANE copy(plane);
    expect_plane(KEPposition(1, 2, 3), KEPvector(0, 0, 1), &copy);
    // Built first and assigned afterwards, so that the assignment operator runs and not the copy
    // constructor.
    KEPXPMI_CLIPPINGPLANE assigned{KEPposition(), KEPvector()};
    assigned = plane;
    expect_plane(KEPposition(1, 2, 3), KEPvector(0, 0, 1), &assigned);
}

TEST_F(CameraTest, FullSizeIsTheRecordsOwn) {
    auto* camera = front_camera(L"a long name that the record does not count");
    KEPXPMI_CLIPPINGPLANE plane{KEPposition(), KEPvector()};
    // The flag changes nothing for these two records: both passes expect the plain sizeof.
    for (logical count_self : {TRUE, FALSE}) {
        SizeAccumulator camera_size, plane_size;
        camera->full_size(camera_size, count_self);
        plane.full_size(plane_size, count_self);
        EXPECT_EQ(camera_size.sub_total(), sizeof(KEPXPMI_CAMERA));
        EXPECT_EQ(plane_size.sub_total(), sizeof(KEPXPMI_CLIPPINGPLANE));
    }
    delete camera;
}

// --- Records --------------------------------------------------------------------------------

class ViewRecordTest : public FileFormTest {};

// Tokens worked out by hand from the layouts: the kind, then the stamp, the name as a string, the
// type, view angle, zoom, origin, target, view direction and its normal; for a plane the stamp,
// the point and the normal. No camera writes nothing after the kind.
TEST_F(CameraTest, RecordsHaveTheirTokens) {
    struct golden {
        const char* name;
        VIEW_RECORD_HOLDER* holder;
        const char* data;
    };
    // "@5 front" is the length of the name and then its text; a missing name is written as "@0"
    // and an empty text, which leaves two spaces before the type. The type is written as its
    // number, 1 for CAMERA_PARALLEL, and the cast value -7 goes out unchanged.
    const golden cases[] = {
        {"camera", new VIEW_RECORD_HOLDER(front_camera()),
         "$-1 0 3500 @5 front 1 0.75 2.5 1 2 3 4 5 6 0 0 -1 0 1 0"},
        {"camera without name",
         new VIEW_RECORD_HOLDER(new KEPXPMI_CAMERA(nullptr, static_cast<camera_type>(-7), origin,
                                                   target, view_direction, up, 0, 1)),
         "$-1 0 3500 @0  -7 0 1 1 2 3 4 5 6 0 0 -1 0 1 0"},
        {"no camera", new VIEW_RECORD_HOLDER(static_cast<KEPXPMI_CAMERA*>(nullptr)), "$-1 0"},
        {"plane",
         new VIEW_RECORD_HOLDER(
             new KEPXPMI_CLIPPINGPLANE(KEPposition(1, -2, 0.5), KEPvector(0, 0.6, 0.8))),
         "$-1 1 3500 1 -2 0.5 0 0.6 0.8"},
    };
    for (const golden& c : cases) {
        SCOPED_TRACE(c.name);
        ENTITY_LIST list;
        list.add(c.holder);
        EXPECT_EQ(record_data(save_to_text(list), holder_chain), c.data);
        api_del_entity(c.holder);
    }
}

TEST_P(ViewRecordTest, RecordsRoundTrip) {
    auto* named = new VIEW_RECORD_HOLDER(front_camera());
    auto* unnamed = new VIEW_RECORD_HOLDER(new KEPXPMI_CAMERA(
        nullptr, static_cast<camera_type>(-7), origin, target, view_direction, up, 0, 1));
    auto* plane = new VIEW_RECORD_HOLDER(
        new KEPXPMI_CLIPPINGPLANE(KEPposition(1, -2, 0.5), KEPvector(0, 0.6, 0.8)));
    ENTITY_LIST list, restored;
    list.add(named);
    list.add(unnamed);
    list.add(plane);
    const std::string bytes = save(list);
    const outcome result = restore(bytes, restored);
    ASSERT_TRUE(result.ok()) << result.error_message();
    ASSERT_EQ(restored.count(), 3);
    expect_camera(front, static_cast<VIEW_RECORD_HOLDER*>(restored[0])->camera());
    // An absent name is written as the empty string, which reads back as a present, empty name.
    expect_camera({L"", static_cast<camera_type>(-7), origin, target, view_direction, up, 0, 1},
                  static_cast<VIEW_RECORD_HOLDER*>(restored[1])->camera());
    expect_plane(KEPposition(1, -2, 0.5), KEPvector(0, 0.6, 0.8),
                 static_cast<VIEW_RECORD_HOLDER*>(restored[2])->plane());
    // The bytes agree although the second name has turned from missing to empty, because both are
    // written alike.
    EXPECT_EQ(save(restored), bytes);
    delete_all(restored);
    delete_all(list);
}

// Any stamp from 1600 on reads the layout this reader knows; the record read keeps this
// release's stamp. Older ones give no record, and only the stamp has been read.
TEST_F(CameraTest, TheStampChoosesWhetherTheRecordIsRead) {
    struct stamp_case {
        const char* data;
        bool read;
    };
    // 1600 and 1599 lie on either side of the limit, and a negative stamp counts as old. The 77 is
    // a marker: if the reader took one token more or less, after_version() would not return it.
    const stamp_case cases[] = {
        {"$-1 0 2000 @1 a 0 1 2 0 0 0 0 0 0 0 0 1 0 1 0", true},
        {"$-1 0 1600 @1 a 0 1 2 0 0 0 0 0 0 0 0 1 0 1 0", true},
        {"$-1 0 1599 77 @1 a 0 1 2 0 0 0 0 0 0 0 0 1 0 1 0", false},
        {"$-1 0 -5 77 @1 a", false},
        {"$-1 1 2000 1 2 3 0 0 1", true},
        {"$-1 1 1599 77 1 2 3 0 0 1", false},
    };
    for (const stamp_case& c : cases) {
        SCOPED_TRACE(c.data);
        ENTITY_LIST restored;
        const outcome result =
            restore_from_text(text_file({std::string(holder_chain) + " " + c.data}), restored);
        ASSERT_TRUE(result.ok()) << result.error_message();
        ASSERT_EQ(restored.count(), 1);
        const auto* holder = static_cast<VIEW_RECORD_HOLDER*>(restored[0]);
        if (c.read) {
            // At most one of the two pointers is set, so a missing camera means that the plane was
            // read.
            const int stamp = holder->camera() != nullptr ? holder->camera()->GetVersion()
                                                          : holder->plane()->GetVersion();
            EXPECT_EQ(stamp, 3500);
            EXPECT_EQ(holder->after_version(), -1);
        } else {
            EXPECT_EQ(holder->camera(), nullptr);
            EXPECT_EQ(holder->plane(), nullptr);
            EXPECT_EQ(holder->after_version(), 77) << "the reader read the stamp and no more";
        }
        delete_all(restored);
    }
}

// Supplies the file forms for the TEST_P above, which has no parameter to run with otherwise.
INSTANTIATE_FILE_FORMS(ViewRecordTest);

}  // namespace
