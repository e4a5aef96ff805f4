/*
 * Checks how an info record saves, restores, copies and guards its reference to a display
 * properties entity. A small test entity owns one record and passes the kernel's callbacks on to
 * it: saving writes a stamp and the reference, restoring reads them back, and the fix pass turns
 * the reference into a live pointer before the owner registers its use of it. Copies and rollback
 * images each get a record of their own that at first names the same display properties. The tests
 * compare or edit the saved text, run kernel copies, and lastly hand the entity to the shared
 * reference lifetime check.
 */
#include <algorithm>
#include <string>

#include "kepxpmi/kepxpmi.hxx"
#include "record_text.hxx"
#include "reference_lifetime.hxx"
#include "test_support.hxx"

VEXO_DECLARE_ENTITY_GLOBALS(INFO_HOLDER, )

// An entity whose record is the base part of an info record, as every owner of an info writes
// it. Its copies share the display properties entity, as the records that share it do; its fix
// pass fixes the record twice, since a second fix must change nothing. It refers to the display
// properties by the kernel's rule, as every owner of an info does.
class INFO_HOLDER : public ENTITY {
    // The field functions defined below the class, such as save_fields and fix_fields, are not
    // declared in its body by hand; this macro has to declare them.
    VEXO_DECLARE_ENTITY(INFO_HOLDER, ENTITY)

    // Takes ownership of the record.
    explicit INFO_HOLDER(KEPXPMI_INFO* info = nullptr) : info_(info) {
        // A holder may start without a record. Restoring, copying or making a rollback image then
        // supplies one through the functions below.
        if (info_ != nullptr)
            info_->ReferDisplayProperties(this);
    }
    // The holder keeps ownership, so callers must not delete the result.
    KEPXPMI_INFO* info() const { return info_; }
    void reference_lost(ENTITY* target) override {
        // Has to come before the drop: fixup_fields fills the rollback image from the record as it
        // stands, so a later backup would save a reference that is already gone.
        backup();
        info_->DropDisplayProperties(target);
    }

  protected:
    ~INFO_HOLDER() override { delete info_; }

  private:
    KEPXPMI_INFO* info_;
};

VEXO_DEFINE_ENTITY(INFO_HOLDER, ENTITY, "test_info_holder", ENTITY_subclasses)

void INFO_HOLDER::save_fields(ENTITY_LIST& list) const {
    info_->SaveCommon(list);
}
void INFO_HOLDER::restore_fields() {
    // After this the reference is still an index into the file. It can be used as a pointer only
    // once fix_fields has run.
    info_ = new KEPXPMI_INFO();
    info_->RestoreCommon();
}
// Reports no entities, so an operation on the holder does not pull in its display properties. That
// is why copying the holder alone leaves the copy naming the same ones.
void INFO_HOLDER::scan_fields(ENTITY_LIST&, SCAN_TYPE, logical) const {}
void INFO_HOLDER::copy_fields(ENTITY_LIST&, const INFO_HOLDER* from, pointer_map*, logical,
                              SCAN_TYPE) {
    // Builds from the pointer and not with the record's copy constructor, which would clone the
    // display properties. The fix pass afterwards redirects the pointer if they were copied too.
    info_ = new KEPXPMI_INFO(from->info_->GetDisplayProperties());
}
void INFO_HOLDER::fix_fields(ENTITY* array[], SCAN_TYPE reason) {
    info_->FixCommonPointers(array, reason);
    info_->FixCommonPointers(array, reason);
    // Registers the reference only after the fix, when it is a real pointer and no longer an
    // index.
    info_->ReferDisplayProperties(this);
}
void INFO_HOLDER::fixup_fields(INFO_HOLDER* rollback) const {
    // The image needs a record of its own because each holder's destructor deletes the one it has.
    rollback->info_ = new KEPXPMI_INFO(info_->GetDisplayProperties());
}

namespace {

// The key by which the text helpers find the holder's record in a saved file.
const char* const holder_chain = "test_info_holder:1";

// Only the point varies. The normal, the direction, the empty leader list and the null text
// properties are the same for each test, so the point is enough to recognise the entity after a
// round trip.
KEPXPMI_DISPLAY_PROPERTIES* new_display_properties(const KEPposition& point) {
    return new KEPXPMI_DISPLAY_PROPERTIES(new KEPXPMI_DISPLAY_PROPERTIES_INFO(
        new KEPXPMI_DISPLAY_POSITION_INFO(point, KEPvector(0, 0, 1), KEPvector(1, 0, 0)),
        VOID_LIST(), nullptr));
}

// The cast is unchecked, so the argument must be an INFO_HOLDER.
KEPXPMI_INFO* info_of(ENTITY* holder) {
    return static_cast<INFO_HOLDER*>(holder)->info();
}

class InfoRecordTest : public LeakCheckedTest {};

TEST_F(InfoRecordTest, WritesItsStampAndReferenceAndReadsTheEntityBack) {
    KEPXPMI_DISPLAY_PROPERTIES* shown = new_display_properties(KEPposition(1, 2, 3));
    struct save_case {
        const char* name;
        KEPXPMI_DISPLAY_PROPERTIES* display_properties;
        const char* data;
    };
    // Only the holder is put in the save list, yet the first case expects $1: the display
    // properties are written because the holder's record refers to them. The holder is record 0
    // and they follow as record 1, while $-1 stands for a null reference.
    const save_case cases[] = {
        {"with display properties", shown, "$-1 3500 $1"},
        {"without", nullptr, "$-1 3500 $-1"},
    };
    for (const save_case& c : cases) {
        SCOPED_TRACE(c.name);
        INFO_HOLDER* holder = new INFO_HOLDER(new KEPXPMI_INFO(c.display_properties));
        ENTITY_LIST saving;
        saving.add(holder);
        const std::string file = save_to_text(saving);
        EXPECT_EQ(record_data(file, holder_chain), c.data);

        ENTITY_LIST restored;
        const outcome result = restore_from_text(file, restored);
        ASSERT_TRUE(result.ok()) << result.error_message();
        ASSERT_EQ(restored.count(), 1);
        KEPXPMI_DISPLAY_PROPERTIES* read = info_of(restored[0])->GetDisplayProperties();
        if (c.display_properties == nullptr) {
            EXPECT_EQ(read, nullptr);
        } else {
            ASSERT_TRUE(is_KEPXPMI_DISPLAY_PROPERTIES(read));
            EXPECT_NE(read, c.display_properties);
            EXPECT_EQ(read->get_disp_pt(), KEPposition(1, 2, 3));
            // The restored list has just the holder in it, so the display properties that were
            // read have to be deleted separately.
            api_del_entity(read);
        }
        delete_all(restored);
        api_del_entity(holder);
    }
    api_del_entity(shown);
}

TEST_F(InfoRecordTest, ARestoredStampIsWrittenAgainUnchanged) {
    INFO_HOLDER* holder = new INFO_HOLDER(new KEPXPMI_INFO());
    ENTITY_LIST saving;
    saving.add(holder);
    // A new record is stamped 3500, so 1234 in the output can only be the value that was read and
    // kept.
    const std::string file = with_record_data(save_to_text(saving), holder_chain, "$-1 1234 $-1");
    ENTITY_LIST restored;
    ASSERT_TRUE(restore_from_text(file, restored).ok());
    EXPECT_EQ(record_data(save_to_text(restored), holder_chain), "$-1 1234 $-1");
    delete_all(restored);
    api_del_entity(holder);
}

// A reference to an entity that is not display properties is never used as one.
TEST_F(InfoRecordTest, AReferenceToAnotherClassReadsAsAbsentWithAWarning) {
    KEPXPMI_DISPLAY_PROPERTIES* shown = new_display_properties(KEPposition());
    INFO_HOLDER* holder = new INFO_HOLDER(new KEPXPMI_INFO(shown));
    ENTITY_LIST saving;
    saving.add(holder);
    // Index 0 is the holder itself: a reference that resolves to an entity, but to one of the
    // wrong class. The restore must succeed all the same, with a warning and a null pointer.
    const std::string file = with_record_data(save_to_text(saving), holder_chain, "$-1 3500 $0");
    ENTITY_LIST restored;
    const outcome result = restore_from_text(file, restored);
    ASSERT_TRUE(result.ok()) << result.error_message();
    EXPECT_TRUE(std::any_of(result.warnings().begin(), result.warnings().end(),
                            [](const std::string& warning) {
                                return warning.find("reads as absent") != std::string::npos;
                            }));
    ASSERT_EQ(restored.count(), 1);
    EXPECT_EQ(info_of(restored[0])->GetDisplayProperties(), nullptr);
    delete_all(restored);
    api_del_entity(holder);
    api_del_entity(shown);
}

// A reference that a caller stores is a live entity: a later fix pass must not take it for a
// file index, whether the record was restored (its null reference fixed) or made empty.
TEST_F(InfoRecordTest, AStoredReferenceSurvivesALaterFixPass) {
    KEPXPMI_DISPLAY_PROPERTIES* shown = new_display_properties(KEPposition(4, 5, 6));
    INFO_HOLDER* holder = new INFO_HOLDER(new KEPXPMI_INFO());
    ENTITY_LIST saving;
    saving.add(holder);
    ENTITY_LIST restored;
    ASSERT_TRUE(restore_from_text(save_to_text(saving), restored).ok());
    ASSERT_EQ(restored.count(), 1);

    KEPXPMI_INFO made_empty;
    // The only entry is the holder, so treating the stored pointer as an index could never yield
    // the display properties expected below.
    ENTITY* array[] = {holder};
    for (KEPXPMI_INFO* info : {info_of(restored[0]), &made_empty}) {
        info->SetDisplayProperties(shown);
        info->FixCommonPointers(array, SCAN_RESTORE);
        EXPECT_EQ(info->GetDisplayProperties(), shown);
    }
    delete_all(restored);
    api_del_entity(holder);
    api_del_entity(shown);
}

// Through a kernel copy the reference names the copy of the display properties when they were
// copied in the same operation, and the same entity otherwise.
TEST_F(InfoRecordTest, ACopyNamesTheCopiedDisplayPropertiesOrTheSameOnes) {
    KEPXPMI_DISPLAY_PROPERTIES* shown = new_display_properties(KEPposition(7, 8, 9));
    INFO_HOLDER* holder = new INFO_HOLDER(new KEPXPMI_INFO(shown));

    ENTITY_LIST both, copies;
    both.add(holder);
    both.add(shown);
    ASSERT_TRUE(api_copy_entity_list(both, copies).ok());
    ASSERT_EQ(copies.count(), 2);
    // The copies keep the order of the input list, so index 0 is the copied holder and index 1 the
    // copied display properties.
    EXPECT_EQ(info_of(copies[0])->GetDisplayProperties(), copies[1]);
    EXPECT_NE(copies[1], shown);

    ENTITY* alone = nullptr;
    ASSERT_TRUE(api_copy_entity(holder, alone).ok());
    EXPECT_EQ(info_of(alone)->GetDisplayProperties(), shown);

    delete_all(copies);
    api_del_entity(alone);
    api_del_entity(holder);
    api_del_entity(shown);
}

// Copying a record in C++ differs from a kernel copy of its owner: the new record gets its own
// clone of the display properties at the same point, and the original keeps the first one.
TEST_F(InfoRecordTest, TheCopyConstructorClonesTheDisplayProperties) {
    KEPXPMI_DISPLAY_PROPERTIES* shown = new_display_properties(KEPposition(1, 0, -1));
    const KEPXPMI_INFO original(shown);
    const KEPXPMI_INFO copy(original);
    KEPXPMI_DISPLAY_PROPERTIES* clone = copy.GetDisplayProperties();
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone, shown);
    EXPECT_EQ(clone->get_disp_pt(), KEPposition(1, 0, -1));
    EXPECT_EQ(original.GetDisplayProperties(), shown);

    const KEPXPMI_INFO without;
    // With nothing to clone, the copy of an empty record is empty too.
    EXPECT_EQ(KEPXPMI_INFO(without).GetDisplayProperties(), nullptr);
    // The clone is an entity in its own right that the local record does not delete, so the test
    // deletes it along with the original.
    api_del_entity(clone);
    api_del_entity(shown);
}

TEST_F(InfoRecordTest, ItsOwnersReferenceComesThroughEveryLossSequence) {
    check_reference_lifetimes(
        {"info display properties",
         [] {
             // Builds a fresh holder and display properties each time it is called, so no sequence
             // starts from what an earlier one left behind.
             reference_model m;
             KEPXPMI_DISPLAY_PROPERTIES* shown = new_display_properties(KEPposition(1, 0, 0));
             m.referrer = new INFO_HOLDER(new KEPXPMI_INFO(shown));
             m.target = shown;
             m.tops = {m.referrer};
             return m;
         },
         [](const ENTITY* referrer, const ENTITY* target) {
             // Reads the pointer out of the holder's record, which shows whether the reference
             // still names the target after a loss or a rollback.
             return static_cast<const INFO_HOLDER*>(referrer)->info()->GetDisplayProperties() ==
                    target;
         },
         true});
}

}  // namespace
