// The datum reference and its modified datums: the two interfaces on its list, the slot and
// modifier records before and from version 3400, the note before and from 1800, copies and
// roll-back.

#include <functional>
#include <string>
#include <vector>

#include "datum_test_support.hxx"

namespace {

// The word a reference's record starts with, by which record_data finds it; the data it gives back
// starts at "$-1".
const char* const reference_chain = "dref:1";

KEPXPMI_DREF* as_reference(ENTITY* entity) {
    EXPECT_TRUE(is_KEPXPMI_DREF(entity));
    return static_cast<KEPXPMI_DREF*>(entity);
}

// The array comes from the kernel's allocator because the modified datum it is handed to keeps it,
// so no test here frees one. Entries may be null. The count is passed separately and may be
// smaller than the array, which leaves spare room at the end.
KEPXPMI_ZONE_MODIFIER** modifiers(std::initializer_list<KEPXPMI_ZONE_MODIFIER*> list) {
    auto** array = vexo_new_array<KEPXPMI_ZONE_MODIFIER*>(list.size());
    std::copy(list.begin(), list.end(), array);
    return array;
}

// For an index inside the count only. GetDatumAt returns 1 for an empty slot too and gives null
// for it, so callers test the pointer; get_datum_at returns 0 for the same slot.
KEPXPMI_MODIFIED_DATUM* slot_of(const KEPXPMI_DREF* reference, int index) {
    KEPXPMI_MODIFIED_DATUM* modified_datum = nullptr;
    EXPECT_EQ(reference->GetDatumAt(index, modified_datum), 1);
    return modified_datum;
}

// A reference of three slots: datum A with the zone modifiers 1 (magnitude 0.5) and 9, an empty
// slot, and datum B without modifiers; its note is "n".
struct reference_model {
    KEPXPMI_DATUM* a = new KEPXPMI_DATUM("A", new KEPXPMI_DATUM_INFO(L"A"));
    KEPXPMI_DATUM* b = new KEPXPMI_DATUM("B", new KEPXPMI_DATUM_INFO(L"B"));
    KEPXPMI_DREF* reference = new KEPXPMI_DREF("n", new KEPXPMI_DREF_INFO(L"n"));

    reference_model() {
        // The count comes first, since SetDatumAt ignores an index outside it. Slot 1 is never set
        // and so stays empty.
        reference->SetModifiedDatumCount(3);
        reference->SetDatumAt(
            0, new KEPXPMI_MODIFIED_DATUM(
                   a,
                   modifiers({new KEPXPMI_ZONE_MODIFIER(zone_modifier_type{1}, 1, 0.5),
                              new KEPXPMI_ZONE_MODIFIER(zone_modifier_type{9})}),
                   2));
        reference->SetDatumAt(2, new KEPXPMI_MODIFIED_DATUM(b));
    }
    // The datums are not listed; a save finds them through the slots and numbers them $1 and $2.
    ENTITY_LIST top() const {
        ENTITY_LIST list;
        list.add(reference);
        return list;
    }
    // The modified datums and their zone modifiers are not named here because they go with the
    // reference that owns them. The datums are only referred to and need deleting themselves.
    void remove() {
        for (ENTITY* e : std::vector<ENTITY*>{reference, a, b})
            api_del_entity(e);
    }
};

// Loses a reference that a copy or a restore made, with the datums its modified datums name.
void delete_reference(KEPXPMI_DREF* reference) {
    // The datums are read from the slots while the reference is still there, and all of them are
    // deleted together. Empty slots are passed over.
    ENTITY_LIST parts;
    for (int i = 0; i < reference->GetModifiedDatumCount(); ++i) {
        if (const KEPXPMI_MODIFIED_DATUM* modified_datum = slot_of(reference, i))
            parts.add(modified_datum->GetDatum());
    }
    parts.add(reference);
    delete_all(parts);
}

class DatumReferenceTest : public DatumFamilyTest {};
// Kept apart from the fixture above because TEST_P needs a parametrised one.
class DatumReferenceRoundTripTest : public DatumFormTest {};

// The older interface describes an entry as a datum and one datum modifier, which stands for a
// single zone modifier.
TEST_F(DatumReferenceTest, DatumModifiersTranslateToOneZoneModifierAndBack) {
    // The modifier handed in, the type of the zone modifier made from it, and the modifier read
    // back.
    struct translation_case {
        int datum_modifier;
        int zone_type;  // -1: no zone modifier at all
        int reported;
    };
    // 0 makes no zone modifier, and 1 to 4 keep their number. 5 becomes type 9 and is read back as
    // 5. Values outside this range, here 7 and -3, still make one zone modifier, of type 0, which
    // reads back as 0.
    const translation_case cases[] = {{0, -1, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3},
                                      {4, 4, 4},  {5, 9, 5}, {7, 0, 0}, {-3, 0, 0}};
    auto* datum = new KEPXPMI_DATUM("A");
    // One reference serves all the cases: each set_datum_at replaces the modified datum that the
    // case before left in slot 0.
    auto* reference = new KEPXPMI_DREF();
    reference->set_number_of_datums(1);
    for (const translation_case& c : cases) {
        SCOPED_TRACE(c.datum_modifier);
        reference->set_datum_at(0, datum, static_cast<datum_modifier_type>(c.datum_modifier));
        const KEPXPMI_MODIFIED_DATUM* made = slot_of(reference, 0);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetDatum(), datum);
        if (c.zone_type < 0) {
            EXPECT_EQ(made->GetModifierCount(), 0);
            EXPECT_EQ(made->GetZoneModifierAt(0), nullptr);
        } else {
            ASSERT_EQ(made->GetModifierCount(), 1);
            EXPECT_EQ(made->GetZoneModifierAt(0)->GetZoneModifierType(), c.zone_type);
            double magnitude = 0;
            // The older interface has no magnitude to give, so the getter answers false.
            EXPECT_FALSE(made->GetZoneModifierAt(0)->GetZoneModifierMagnitude(magnitude));
        }
        KEPXPMI_DATUM* read = nullptr;
        datum_modifier_type modifier{};
        EXPECT_EQ(reference->get_datum_at(0, read, modifier), 1);
        EXPECT_EQ(read, datum);
        EXPECT_EQ(modifier, c.reported);
    }
    // A first zone modifier of another type reports no datum modifier.
    reference->SetDatumAt(
        0, new KEPXPMI_MODIFIED_DATUM(
               datum, modifiers({new KEPXPMI_ZONE_MODIFIER(zone_modifier_type{8})}), 1));
    KEPXPMI_DATUM* read = nullptr;
    // Starts at 3 so that the 0 expected below must have been written by the call.
    datum_modifier_type modifier{3};
    EXPECT_EQ(reference->get_datum_at(0, read, modifier), 1);
    EXPECT_EQ(modifier, 0);
    api_del_entity(reference);
    api_del_entity(datum);
}

TEST_F(DatumReferenceTest, TheListAnswersOnlyInsideItsCount) {
    reference_model m;
    KEPXPMI_MODIFIED_DATUM* first = slot_of(m.reference, 0);
    EXPECT_EQ(slot_of(m.reference, 1), nullptr) << "an empty slot inside the list";
    for (int index : {-1, 3}) {
        SCOPED_TRACE(index);
        // The output arguments start with known values, which shows that a read outside the list
        // returns 0 and leaves them alone.
        KEPXPMI_MODIFIED_DATUM* untouched = first;
        EXPECT_EQ(m.reference->GetDatumAt(index, untouched), 0);
        EXPECT_EQ(untouched, first);
        KEPXPMI_DATUM* datum = m.b;
        datum_modifier_type modifier{2};
        EXPECT_EQ(m.reference->get_datum_at(index, datum, modifier), 0);
        EXPECT_EQ(datum, m.b);
        // set_datum_at normally makes a modified datum and a zone modifier. Counting the live
        // blocks around both setters shows that the index is checked before anything is made.
        const long blocks = mmgr_live_blocks();
        m.reference->set_datum_at(index, m.a, datum_modifier_type{1});
        m.reference->SetDatumAt(index, first);
        EXPECT_EQ(mmgr_live_blocks(), blocks) << "nothing made outside the list";
    }
    // Slot 1 is inside the list but empty. The older interface has no way to report that and
    // returns 0, where GetDatumAt returns 1 with a null pointer.
    KEPXPMI_DATUM* datum = nullptr;
    datum_modifier_type modifier{};
    EXPECT_EQ(m.reference->get_datum_at(1, datum, modifier), 0) << "an empty slot";

    // A count changes which slots answer, not what they hold.
    for (int count : {4, 0, -1, 3}) {
        SCOPED_TRACE(count);
        m.reference->SetModifiedDatumCount(count);
        // The count is stored as given, even -1, and is reported that way; a frame would refuse 0
        // and -1.
        EXPECT_EQ(m.reference->get_datum_count(), count);
        KEPXPMI_MODIFIED_DATUM* held = nullptr;
        // With a count of 0 or -1 index 0 lies outside the list. The last count, 3, brings the
        // first modified datum back, so the lower counts released nothing.
        EXPECT_EQ(m.reference->GetDatumAt(0, held), count > 0 ? 1 : 0);
        if (count > 0) {
            EXPECT_EQ(held, first);
        }
    }
    m.remove();
}

// The reference owns what its slots hold: an occupant that is replaced is lost, unless the
// reference still holds it.
TEST_F(DatumReferenceTest, AReplacedModifiedDatumIsLostUnlessStillHeld) {
    reference_model m;
    // These two pointers stay usable for is_deleted() after the loss, because the history keeps
    // lost entities until it is pruned.
    KEPXPMI_MODIFIED_DATUM* first = slot_of(m.reference, 0);
    KEPXPMI_ZONE_MODIFIER* zone = first->GetZoneModifierAt(0);
    // The same modified datum now stands in slots 0 and 1, so replacing it in slot 0 must not lose
    // it.
    m.reference->SetDatumAt(1, first);
    m.reference->SetDatumAt(0, new KEPXPMI_MODIFIED_DATUM(m.b));
    EXPECT_FALSE(first->is_deleted()) << "slot 1 holds it";
    // Slot 1 is its only holder by now. Storing it there again makes it both the old and the new
    // occupant, which must not count as a replacement.
    m.reference->SetDatumAt(1, first);
    EXPECT_FALSE(first->is_deleted()) << "stored again in its own slot";
    // Replacing through the older interface follows the same rule. No slot holds the old occupant
    // any more, so it is lost.
    m.reference->set_datum_at(1, m.a, datum_modifier_type{});
    EXPECT_TRUE(first->is_deleted());
    EXPECT_TRUE(zone->is_deleted()) << "its zone modifiers go with it";
    m.remove();
}

TEST_F(DatumReferenceTest, ADeepCopyHasZoneModifiersOfItsOwn) {
    reference_model m;
    const KEPXPMI_MODIFIED_DATUM* source = slot_of(m.reference, 0);
    // The datum handed to DoDeepCopy and the one the copy should name.
    struct copy_case {
        const char* name;
        KEPXPMI_DATUM* datum;
        KEPXPMI_DATUM* expected;
    };
    for (const copy_case& c :
         {copy_case{"to another datum", m.b, m.b}, {"without one", nullptr, nullptr}}) {
        SCOPED_TRACE(c.name);
        // The copy takes the datum given, not the one of its source. Given null, it names none,
        // although the source names A.
        KEPXPMI_MODIFIED_DATUM* copy = DoDeepCopy(*source, c.datum);
        EXPECT_EQ(copy->GetDatum(), c.expected);
        ASSERT_EQ(copy->GetModifierCount(), 2);
        for (int i : {0, 1}) {
            ASSERT_NE(copy->GetZoneModifierAt(i), nullptr);
            // Equal types at different addresses: the modifiers were copied and not shared, so
            // deleting the copy leaves those of the source alone.
            EXPECT_NE(copy->GetZoneModifierAt(i), source->GetZoneModifierAt(i));
            EXPECT_EQ(copy->GetZoneModifierAt(i)->GetZoneModifierType(),
                      source->GetZoneModifierAt(i)->GetZoneModifierType());
        }
        double magnitude = 0;
        EXPECT_TRUE(copy->GetZoneModifierAt(0)->GetZoneModifierMagnitude(magnitude));
        EXPECT_EQ(magnitude, 0.5);
        // A datum given later replaces it; null keeps it.
        copy->DeepCopy(*slot_of(m.reference, 2), m.a);
        // The source here is slot 2, which names B and has no modifiers. The copy takes A from the
        // argument, and its two modifiers give way to none.
        EXPECT_EQ(copy->GetDatum(), m.a);
        EXPECT_EQ(copy->GetModifierCount(), 0);
        // On an existing modified datum null means keep the datum, while DoDeepCopy with null
        // gives a copy without one.
        copy->DeepCopy(*source, nullptr);
        EXPECT_EQ(copy->GetDatum(), m.a);
        api_del_entity(copy);
    }
    // The constructor that takes a source and a datum follows the same rules: the given datum, and
    // modifiers of its own.
    auto* constructed = new KEPXPMI_MODIFIED_DATUM(*source, m.b);
    EXPECT_EQ(constructed->GetDatum(), m.b);
    EXPECT_NE(constructed->GetZoneModifierAt(1), source->GetZoneModifierAt(1));
    api_del_entity(constructed);
    m.remove();
}

// A modified datum deep-copied from itself ends as from any other source: with copies of the
// modifiers it had, in as many slots.
TEST_F(DatumReferenceTest, ADeepCopyFromItselfKeepsItsZoneModifiers) {
    reference_model m;
    KEPXPMI_MODIFIED_DATUM* modified_datum = slot_of(m.reference, 0);
    // Remembered so that the end of the test can tell the old modifier from its copy.
    KEPXPMI_ZONE_MODIFIER* old_first = modified_datum->GetZoneModifierAt(0);
    // Source and destination are one object, so the modifiers have to be copied before the old
    // ones are let go; otherwise there would be nothing left to copy.
    modified_datum->DeepCopy(*modified_datum, m.b);
    EXPECT_EQ(modified_datum->GetDatum(), m.b);
    ASSERT_EQ(modified_datum->GetModifierCount(), 2);
    struct modifier_case {
        int type;
        bool has_magnitude;
        double magnitude;
    };
    // Type 1 with the magnitude 0.5, then type 9 without one, as reference_model set them up.
    const modifier_case expected[] = {{1, true, 0.5}, {9, false, 0.0}};
    for (int i : {0, 1}) {
        SCOPED_TRACE(i);
        const KEPXPMI_ZONE_MODIFIER* copy = modified_datum->GetZoneModifierAt(i);
        ASSERT_NE(copy, nullptr);
        EXPECT_FALSE(copy->is_deleted());
        EXPECT_EQ(copy->GetZoneModifierType(), expected[i].type);
        // Starts at -1 because the getter writes 0 even when it answers false for a modifier
        // without a magnitude.
        double magnitude = -1;
        EXPECT_EQ(copy->GetZoneModifierMagnitude(magnitude), expected[i].has_magnitude);
        EXPECT_EQ(magnitude, expected[i].magnitude);
    }
    EXPECT_NE(modified_datum->GetZoneModifierAt(0), old_first);
    EXPECT_TRUE(old_first->is_deleted()) << "the old modifiers go with the copy";
    m.remove();
}

// The array handed over may be a new one or the one the modified datum holds, made with room for
// one more.
TEST_F(DatumReferenceTest, AnAddedZoneModifierExtendsTheArray) {
    for (const bool same_array : {false, true}) {
        SCOPED_TRACE(same_array ? "the array it holds" : "a new array");
        // Two entries but a count of 1 below: the second entry is room to grow into.
        KEPXPMI_ZONE_MODIFIER** held =
            modifiers({new KEPXPMI_ZONE_MODIFIER(zone_modifier_type{1}), nullptr});
        auto* modified_datum = new KEPXPMI_MODIFIED_DATUM(nullptr, held, 1);
        KEPXPMI_ZONE_MODIFIER* first = modified_datum->GetZoneModifierAt(0);
        auto* second = new KEPXPMI_ZONE_MODIFIER(zone_modifier_type{2});
        // Here the array handed over is the one already held, so it must not be released before it
        // is taken. SetZoneModifier gets no count; each call adds one to it, from 1 to 2.
        if (same_array) {
            held[1] = second;
            modified_datum->SetZoneModifier(held);
        } else {
            // The new array carries the old modifier over, so that modifier has to survive the
            // change of array.
            modified_datum->SetZoneModifier(modifiers({first, second}));
        }
        ASSERT_EQ(modified_datum->GetModifierCount(), 2);
        EXPECT_EQ(modified_datum->GetZoneModifierAt(0), first);
        EXPECT_EQ(modified_datum->GetZoneModifierAt(1), second);
        EXPECT_EQ(modified_datum->GetZoneModifierAt(1)->GetZoneModifierType(), 2);
        // Index 2 is the first outside the new count.
        EXPECT_EQ(modified_datum->GetZoneModifierAt(2), nullptr);
        api_del_entity(modified_datum);
    }
}

// The record: the count and a slot each, then the note or the info. Before 3400 a slot is a bare
// modified-datum record with the first modifier's type; an empty slot is written as a modified
// datum naming no datum without modifiers, so that an older reader keeps its place.
TEST_F(DatumReferenceTest, WritesItsSlotsInTheLayoutOfEachVersion) {
    struct record_case {
        int version;
        const char* data;
    };
    // In 1799, "$1 1" is datum A with its first type, "$-1 0" the empty slot and "$2 0" datum B;
    // type 9 and the magnitude are left out. In 3400, "1 $1 2 1 1 0.5 9 0" is a presence flag, the
    // datum, two modifiers, type 1 with a magnitude of 0.5, and type 9 without. Then "0" is the
    // empty slot and "1 $2 0" is B without modifiers.
    const record_case cases[] = {
        {1799, "$-1 3 $1 1 $-1 0 $2 0 @1 n"},
        {3399, "$-1 3 $1 1 $-1 0 $2 0 1 3500 $-1 @1 n"},
        {3400, "$-1 3 1 $1 2 1 1 0.5 9 0 0 1 $2 0 1 3500 $-1 @1 n"},
    };
    for (const record_case& c : cases) {
        SCOPED_TRACE(c.version);
        reference_model m;
        EXPECT_EQ(record_data(save_to_text_at(m.top(), c.version), reference_chain), c.data);
        m.remove();
    }
}

// A modified datum whose first slot is empty: 0 before 3400, its set modifiers only from 3400.
TEST_F(DatumReferenceTest, AModifiedDatumWritesOnlyTheModifiersItHas) {
    auto* reference = new KEPXPMI_DREF();
    reference->SetModifiedDatumCount(1);
    reference->SetDatumAt(
        0, new KEPXPMI_MODIFIED_DATUM(
               nullptr, modifiers({nullptr, new KEPXPMI_ZONE_MODIFIER(zone_modifier_type{4})}), 2));
    ENTITY_LIST list;
    list.add(reference);
    // The older layout has room for the first modifier only. That entry is null, so 0 is written
    // and type 4 does not appear.
    EXPECT_EQ(record_data(save_to_text_at(list, 3300), reference_chain),
              "$-1 1 $-1 0 1 3500 $-1 @0 ");
    // Two entries are held, but the null one is left out and the count is written as 1. Then come
    // type 4 and a 0 for no magnitude.
    EXPECT_EQ(record_data(save_to_text_at(list, 3500), reference_chain),
              "$-1 1 1 $-1 1 4 0 1 3500 $-1 @0 ");
    api_del_entity(reference);
}

TEST_P(DatumReferenceRoundTripTest, ComesBackInTheLayoutOfEachVersion) {
    // One pair on each side of 1800, where the info arrives, and one on each side of 3400, where
    // the slot layout changes, with an older and a newer version around them.
    for (const int version : {1600, 1799, 1800, 3399, 3400, 3500}) {
        SCOPED_TRACE(version);
        reference_model m;
        ENTITY_LIST restored;
        round_trip(m.top(), version, restored);
        ASSERT_EQ(restored.count(), 1);
        KEPXPMI_DREF* reference = as_reference(restored[0]);
        EXPECT_STREQ(reference->get_note(), "n");
        EXPECT_EQ(reference->get_info() != nullptr, version >= 1800);
        ASSERT_EQ(reference->GetModifiedDatumCount(), 3);

        const KEPXPMI_MODIFIED_DATUM* first = slot_of(reference, 0);
        ASSERT_NE(first, nullptr);
        ASSERT_TRUE(is_KEPXPMI_DATUM(first->GetDatum()));
        EXPECT_STREQ(first->GetDatum()->get_label(), "A");
        double magnitude = 0;
        // The older layout loses data: type 9 and the magnitude 0.5 are not in the file, so the
        // restored reference is not expected to match its source.
        if (version < 3400) {
            ASSERT_EQ(first->GetModifierCount(), 1) << "the first type only";
            EXPECT_EQ(first->GetZoneModifierAt(0)->GetZoneModifierType(), 1);
            EXPECT_FALSE(first->GetZoneModifierAt(0)->GetZoneModifierMagnitude(magnitude));
            // The empty slot comes back as a modified datum naming nothing.
            const KEPXPMI_MODIFIED_DATUM* second = slot_of(reference, 1);
            ASSERT_NE(second, nullptr);
            EXPECT_EQ(second->GetDatum(), nullptr);
            EXPECT_EQ(second->GetModifierCount(), 0);
        } else {
            ASSERT_EQ(first->GetModifierCount(), 2);
            EXPECT_TRUE(first->GetZoneModifierAt(0)->GetZoneModifierMagnitude(magnitude));
            EXPECT_EQ(magnitude, 0.5);
            EXPECT_EQ(first->GetZoneModifierAt(1)->GetZoneModifierType(), 9);
            // The presence flag lets an empty slot come back as null and not as a modified datum
            // naming nothing.
            EXPECT_EQ(slot_of(reference, 1), nullptr);
        }
        const KEPXPMI_MODIFIED_DATUM* third = slot_of(reference, 2);
        ASSERT_NE(third, nullptr);
        EXPECT_STREQ(third->GetDatum()->get_label(), "B");
        EXPECT_EQ(third->GetModifierCount(), 0);
        delete_reference(reference);
        m.remove();
    }
}

INSTANTIATE_FILE_FORMS(DatumReferenceRoundTripTest);

// What writers of versions 17.0 and 33.0 wrote: a bare type per modified datum, no presence
// flags, and before 1800 the note as a multibyte string.
TEST_F(DatumReferenceTest, OlderRecordsComeBackAsTheirWritersMeantThem) {
    // The version, the reference's record, and the note and info expected from it.
    struct golden_case {
        int version;
        const char* reference;
        const char* note;
        bool has_info;
    };
    // Both entries name the same datum, $1, with the types 4 and 0. The 1700 record ends with the
    // bare note "@4 ref1"; in the 3300 record the note is the last part of an info.
    const golden_case cases[] = {
        {1700, "dref:1 $-1 2 $1 4 $1 0 @4 ref1", "ref1", false},
        {3300, "dref:1 $-1 2 $1 4 $1 0 1 3300 $-1 @4 ref1", "ref1", true},
    };
    for (const golden_case& c : cases) {
        SCOPED_TRACE(c.version);
        // The header needs the version in two spellings; 1700 gives "17" + "." + "0".
        const std::string v = std::to_string(c.version);
        // The datum's record has to follow the layout of the same version, so has_info picks its
        // ending too: a bare label note before 1800, an info after.
        const std::string file =
            "VEXO TEXT " + v + " 2 1\n @0  @15 VEXO " + v.substr(0, 2) + "." + v.substr(2, 1) +
            " LINUX @1 d\n-0 " + c.reference + " #\n-1 datum:1 $-1 0 " +
            (c.has_info ? "1 3300 $-1 @1 A" : "@1 A") + " #\nEnd-of-VEXO-data\n";
        ENTITY_LIST restored;
        const outcome result = restore_from_text(file, restored);
        ASSERT_TRUE(result.ok()) << result.error_message();
        KEPXPMI_DREF* reference = as_reference(restored[0]);
        EXPECT_STREQ(reference->get_note(), c.note);
        EXPECT_EQ(reference->get_info() != nullptr, c.has_info);
        ASSERT_EQ(reference->GetModifiedDatumCount(), 2);
        KEPXPMI_DATUM* datum = nullptr;
        datum_modifier_type modifier{};
        ASSERT_EQ(reference->get_datum_at(0, datum, modifier), 1);
        EXPECT_STREQ(datum->get_label(), "A");
        // Type 4 in the record becomes one zone modifier of type 4, which the older interface
        // reports as 4.
        EXPECT_EQ(modifier, 4);
        EXPECT_EQ(slot_of(reference, 0)->GetModifierCount(), 1);
        EXPECT_EQ(slot_of(reference, 1)->GetModifierCount(), 0) << "type 0: no modifier";
        // The two slots have modified datums of their own but share one restored datum.
        EXPECT_EQ(slot_of(reference, 1)->GetDatum(), datum);
        delete_reference(reference);
    }
}

// From 3400 a slot is read only when its flag is 1; a datum of another class reads as absent.
TEST_F(DatumReferenceTest, SlotFlagsAndDatumsOfAnotherClassAreReadWithCare) {
    // Four slots: "1 $1 0" is the datum without modifiers, "0" is empty, "2" is an unknown flag,
    // and "1 $0 1 7 0" names the reference itself, with one modifier of type 7 and no magnitude.
    // The last 0 stands for no info.
    const std::string file = text_file({"dref:1 $-1 4 1 $1 0 0 2 1 $0 1 7 0 0", "datum:1 $-1 0 0"});
    ENTITY_LIST restored;
    const outcome result = restore_from_text(file, restored);
    ASSERT_TRUE(result.ok()) << result.error_message();
    EXPECT_TRUE(warned(result, wrong_class_warning));
    KEPXPMI_DREF* reference = as_reference(restored[0]);
    EXPECT_TRUE(is_KEPXPMI_DATUM(slot_of(reference, 0)->GetDatum()));
    EXPECT_EQ(slot_of(reference, 1), nullptr);
    // Nothing more is read for this slot. If a datum were, the fourth slot would no longer line
    // up.
    EXPECT_EQ(slot_of(reference, 2), nullptr) << "a flag of 2";
    const KEPXPMI_MODIFIED_DATUM* fourth = slot_of(reference, 3);
    ASSERT_NE(fourth, nullptr);
    EXPECT_EQ(fourth->GetDatum(), nullptr) << "the reference itself";
    // Only the datum is dropped; the rest of the slot is kept.
    ASSERT_EQ(fourth->GetModifierCount(), 1);
    EXPECT_EQ(fourth->GetZoneModifierAt(0)->GetZoneModifierType(), 7);
    EXPECT_EQ(reference->get_info(), nullptr);
    delete_reference(reference);
}

class DatumReferenceHandMadeFileTest : public HandMadeFileTest {};
INSTANTIATE_TEST_SUITE_P(Forms, DatumReferenceHandMadeFileTest, ::testing::Values(TRUE, FALSE),
                         form_name);

// Older writers stored the counts of the reference and of its modified datums as they were set:
// a negative one holds none.
TEST_P(DatumReferenceHandMadeFileTest, NegativeCountsHoldNone) {
    // A record split around one count, with the check to make on the reference restored from it.
    struct count_case {
        const char* name;
        std::string before, after;  // the record around the count
        std::function<void(const KEPXPMI_DREF*)> check;
    };
    // The first case varies the number of slots. The second has one slot, flagged present and
    // naming no datum, and varies its number of zone modifiers. In both, the info follows the
    // count directly.
    const count_case cases[] = {
        {"modified datums", "dref:1 $-1 ", " 1 3500 $-1 @1 n",
         [](const KEPXPMI_DREF* reference) { EXPECT_EQ(reference->GetModifiedDatumCount(), 0); }},
        {"zone modifiers of a modified datum", "dref:1 $-1 1 1 $-1 ", " 1 3500 $-1 @1 n",
         [](const KEPXPMI_DREF* reference) {
             ASSERT_EQ(reference->GetModifiedDatumCount(), 1);
             const KEPXPMI_MODIFIED_DATUM* slot = slot_of(reference, 0);
             ASSERT_NE(slot, nullptr);
             EXPECT_EQ(slot->GetModifierCount(), 0);
             EXPECT_EQ(slot->GetZoneModifierAt(0), nullptr);
         }},
    };
    for (const count_case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_negative_counts_read_as_none(
            [&c](const std::string& count) { return text_file({c.before + count + c.after}); },
            [&c](const ENTITY_LIST& top) {
                ASSERT_EQ(top.count(), 1);
                const KEPXPMI_DREF* reference = as_reference(top[0]);
                // Arrives intact only if no entries were read for the negative count.
                EXPECT_STREQ(reference->get_note(), "n");
                c.check(reference);
            },
            GetParam());
    }
}

TEST_F(DatumReferenceTest, HostileRecordsFailCleanly) {
    // In turn: a million slots that are not there, a million zone modifiers in one slot, a
    // magnitude flagged as present but missing, a pointer to record 4 in a file of one record, and
    // an info that ends before its note.
    const std::vector<std::vector<std::string>> cases = {
        {"dref:1 $-1 1000000 0"},
        {"dref:1 $-1 1 1 $-1 1000000 0"},
        {"dref:1 $-1 1 1 $-1 1 9 1"},
        {"dref:1 $-1 1 1 $4 0 0"},
        {"dref:1 $-1 1 1 $-1 0 1 3500 $-1"},
    };
    caller_model caller;
    for (const std::vector<std::string>& records : cases) {
        SCOPED_TRACE(records[0]);
        EXPECT_FALSE(caller.restore(text_file(records)).ok());
    }
}

// A kernel copy copies the datums along and gives every copied modified datum zone modifiers of
// its own.
TEST_F(DatumReferenceTest, ACopyHasModifiedDatumsOfItsOwn) {
    reference_model m;
    ENTITY* copied = nullptr;
    ASSERT_TRUE(api_copy_entity(m.reference, copied).ok());
    KEPXPMI_DREF* copy = as_reference(copied);
    EXPECT_STREQ(copy->get_note(), "n");
    ASSERT_EQ(copy->GetModifiedDatumCount(), 3);
    const KEPXPMI_MODIFIED_DATUM* source = slot_of(m.reference, 0);
    const KEPXPMI_MODIFIED_DATUM* first = slot_of(copy, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, source);
    ASSERT_TRUE(is_KEPXPMI_DATUM(first->GetDatum()));
    // A different datum with the same label: the copy does not refer back to the source's datum.
    EXPECT_NE(first->GetDatum(), m.a);
    EXPECT_STREQ(first->GetDatum()->get_label(), "A");
    ASSERT_EQ(first->GetModifierCount(), 2);
    EXPECT_NE(first->GetZoneModifierAt(0), source->GetZoneModifierAt(0));
    // Empty slots are copied as empty, so the other two keep their positions.
    EXPECT_EQ(slot_of(copy, 1), nullptr);

    // The copy constructor keeps the source's datums but makes modified datums of its own. They
    // are owned by the reference that holds them, so two references cannot share them.
    auto* constructed = new KEPXPMI_DREF(*m.reference);
    EXPECT_EQ(slot_of(constructed, 0)->GetDatum(), m.a);
    EXPECT_NE(slot_of(constructed, 0), source);
    EXPECT_EQ(slot_of(constructed, 1), nullptr);
    // Takes its own modified datums along; the datums A and B stay for remove(). The kernel copy
    // has datums of its own, so delete_reference takes those as well.
    api_del_entity(constructed);
    delete_reference(copy);
    m.remove();
}

// The roll-back copies share the modified datums, which stay until the history lets go: rolling
// back gives the reference its slots and their modified datums back as they were.
TEST_F(DatumReferenceTest, RollingBackGivesTheSlotsBackAcrossStates) {
    reference_model m;
    KEPXPMI_MODIFIED_DATUM* first = slot_of(m.reference, 0);
    DELTA_STATE* state = nullptr;
    ASSERT_TRUE(api_note_state(state).ok());
    // Replaces the whole slot: a new modified datum for B, while the old one, naming A, is lost
    // but kept by the history.
    m.reference->set_datum_at(0, m.b, datum_modifier_type{5});
    ASSERT_TRUE(api_note_state(state).ok());
    // From here on the name stands for the new occupant, which the last checks ask about.
    first = slot_of(m.reference, 0);
    // Changes the modified datum and not the reference, so this step comes back only if the
    // modified datum records its own history.
    first->SetDatum(m.a);
    ASSERT_TRUE(api_note_state(state).ok());
    ASSERT_TRUE(api_del_entity(m.reference).ok());

    // Undoes the deletion, the change of datum and the replacement, which leads back to the first
    // state noted.
    ASSERT_TRUE(api_roll_n_states(3).ok());
    KEPXPMI_DATUM* datum = nullptr;
    datum_modifier_type modifier{};
    ASSERT_EQ(m.reference->get_datum_at(0, datum, modifier), 1);
    EXPECT_EQ(datum, m.a);
    EXPECT_EQ(modifier, 1);
    // The original modified datum was lost by the replacement and has to be alive again, not just
    // pointed to.
    EXPECT_FALSE(slot_of(m.reference, 0)->is_deleted());
    ASSERT_TRUE(api_roll_n_states(-1).ok());
    ASSERT_EQ(m.reference->get_datum_at(0, datum, modifier), 1);
    // One state forward: the replacement is back, with B and 5, but not yet the change to A.
    EXPECT_EQ(datum, m.b);
    EXPECT_EQ(modifier, 5);
    ASSERT_TRUE(api_roll_n_states(-1).ok());
    ASSERT_EQ(m.reference->get_datum_at(0, datum, modifier), 1);
    EXPECT_EQ(datum, m.a) << "the modified datum's own change";
    ASSERT_TRUE(api_roll_n_states(-1).ok());
    EXPECT_TRUE(m.reference->is_deleted());
    // The modified datum goes with the reference again when the deletion is redone.
    EXPECT_TRUE(first->is_deleted());
    // The reference is already lost at this point, so only the datums are left to delete and
    // remove() is not used.
    api_del_entity(m.a);
    api_del_entity(m.b);
}

}  // namespace
