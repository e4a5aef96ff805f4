// The examples of docs/guide.md, run as one program by the tests: every code block of the guide
// is a piece of this file, and each check below is a claim the guide makes.

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "kepxpmi/kepxpmi.hxx"

// --- A class of one's own ---------------------------------------------------------------------

VEXO_DECLARE_ENTITY_GLOBALS(ATTRIB_INSPECTION, )

// How often the feature that carries it is inspected: one part in `interval`.
class ATTRIB_INSPECTION : public ATTRIB_KEPXPMI {
    VEXO_DECLARE_ENTITY(ATTRIB_INSPECTION, ATTRIB_KEPXPMI)

    explicit ATTRIB_INSPECTION(ENTITY* owner = nullptr, int interval = 1)
        : ATTRIB_KEPXPMI(owner), interval_(interval) {}

    int interval() const { return interval_; }
    void set_interval(int interval) {
        backup();  // before the change, so that roll-back can undo it
        interval_ = interval;
    }

  protected:
    ~ATTRIB_INSPECTION() override = default;

  private:
    int interval_ = 1;
};

VEXO_DEFINE_ENTITY(ATTRIB_INSPECTION, ATTRIB_KEPXPMI, "inspection", ATTRIB_KEPXPMI_subclasses)

void ATTRIB_INSPECTION::save_fields(ENTITY_LIST&) const {
    write_int(interval_);
}

void ATTRIB_INSPECTION::restore_fields() {
    interval_ = read_int();
}

void ATTRIB_INSPECTION::scan_fields(ENTITY_LIST&, SCAN_TYPE, logical) const {}

void ATTRIB_INSPECTION::copy_fields(ENTITY_LIST&, const ATTRIB_INSPECTION* from, pointer_map*,
                                    logical, SCAN_TYPE) {
    interval_ = from->interval_;
}

void ATTRIB_INSPECTION::fix_fields(ENTITY*[], SCAN_TYPE) {}

void ATTRIB_INSPECTION::fixup_fields(ATTRIB_INSPECTION*) const {}

namespace {

int failures = 0;

void check(bool holds, const char* claim) {
    if (!holds) {
        std::fprintf(stderr, "guide_examples: not so: %s\n", claim);
        ++failures;
    }
}

// --- A body with faces, the PMI root attribute and named attributes ---------------------------

BODY* make_bracket() {
    BODY* body = new BODY();
    FACE* top = new FACE(body);  // a face made with its body joins it
    FACE* bore = new FACE(body);
    new EDGE(top);
    new EDGE(bore);
    new ATTRIB_KEPXPMI(bore);  // marks the bore as carrying PMI
    api_add_generic_named_attribute(top, "finish", "Ra 1.6");
    api_add_generic_named_attribute(bore, "diameter", 12.0);
    api_add_generic_named_attribute(bore, "callout", L"\u00D8 12");
    return body;
}

void read_bracket(const BODY* body) {
    const FACE* bore = body->face(1);
    ATTRIB_GEN_NAME* found = nullptr;
    api_find_named_attribute(bore, "diameter", found);
    if (is_ATTRIB_GEN_REAL(found))
        std::printf("diameter %g\n", static_cast<ATTRIB_GEN_REAL*>(found)->value());
    // A search for the root's type number finds any PMI attribute, of whatever class.
    if (find_attrib(bore, ATTRIB_KEPXPMI_TYPE) != nullptr)
        std::printf("the bore carries PMI\n");
}

void bracket_examples() {
    BODY* body = make_bracket();
    read_bracket(body);
    check(body->face_count() == 2 && body->face(1)->edge_count() == 1, "the body holds its faces");
    ATTRIB_GEN_NAME* callout = nullptr;
    api_find_named_attribute(body->face(1), "callout", callout);
    check(is_ATTRIB_GEN_WSTRING(callout) &&
              std::wcscmp(static_cast<ATTRIB_GEN_WSTRING*>(callout)->value(), L"\u00D8 12") == 0,
          "a wide named attribute keeps its text");
    check(is_ATTRIB_KEPXPMI(find_attrib(body->face(1), ATTRIB_KEPXPMI_TYPE)),
          "the root attribute is found by its type number");
    const FACE* bore = body->face(1);
    const ATTRIB* pmi = find_attrib(bore, ATTRIB_KEPXPMI_TYPE);
    api_del_entity(body);
    check(body->is_deleted() && bore->is_deleted() && pmi->is_deleted(),
          "losing the body loses its faces and their attributes");
}

// --- Display properties with leaders and text properties ---------------------------------------

KEPXPMI_DISPLAY_PROPERTIES* make_callout_display() {
    KEPXPMI_LEADER_GEN* to_bore =
        new KEPXPMI_LEADER_GEN(KEPposition(20.0, 15.0, 10.0), KEPposition(25.0, 15.0, 30.0));
    VOID_LIST leaders;
    leaders.add(to_bore);
    const double dark_blue[] = {0.0, 0.2, 0.6};
    // Font type 2, not fixed pitch, bold, not italic, no underline, strike-through or overline,
    // ratio 0.8, slant 0, height 3.5.
    KEPXPMI_TEXT_PROPERTIES* text = new KEPXPMI_TEXT_PROPERTIES(
        new KEPXPMI_TEXT_PROPERTIES_INFO(2, 0, 1, 0, 0, 0, 0, 0.8, 0.0, 3.5, dark_blue));
    // Drawn at (25, 15, 30) in the plane of normal z, reading along x.
    KEPXPMI_DISPLAY_POSITION_INFO* position = new KEPXPMI_DISPLAY_POSITION_INFO(
        KEPposition(25.0, 15.0, 30.0), KEPvector(0.0, 0.0, 1.0), KEPvector(1.0, 0.0, 0.0));
    return new KEPXPMI_DISPLAY_PROPERTIES(
        new KEPXPMI_DISPLAY_PROPERTIES_INFO(position, leaders, text));
}

void display_examples() {
    KEPXPMI_DISPLAY_PROPERTIES* display = make_callout_display();
    check(display->get_disp_pt().z() == 30.0, "the display point is the position record's");
    check(display->get_leaders().count() == 1, "the display properties name one leader");
    const auto* leader = static_cast<KEPXPMI_LEADER_GEN*>(display->get_leaders()[0]);
    check(leader->get_head_pt().x() == 20.0 && leader->get_version() == 3500,
          "a leader keeps its points and is stamped 3500");
    check(display->get_text_properties()->get_height() == 3.5 &&
              display->get_text_properties()->is_bold() == 1,
          "the text properties answer their record's fields");
    // Transforming the display properties moves the position and the leaders, once each.
    api_transform_entity(display, translate_transf(KEPvector(0.0, 0.0, 5.0)));
    check(display->get_disp_pt().z() == 35.0 && leader->get_tail_pt().z() == 35.0,
          "a transform moves the position and the leaders");
    // The leader and the text properties serve only these display properties: they go with them.
    api_del_entity(display);
    check(leader->is_deleted(), "a leader goes with the last display properties naming it");
}

// --- Extended info ----------------------------------------------------------------------------

void extended_info_examples() {
    BODY* body = make_bracket();
    FACE* bore = body->face(1);
    KEPXPMI_LEADER_GEN* leader =
        new KEPXPMI_LEADER_GEN(KEPposition(20.0, 15.0, 10.0), KEPposition(20.0, 15.0, 12.0));
    VOID_LIST leaders;
    leaders.add(leader);
    new KEPXPMI_EXTENDED_INFO(bore, KEPposition(20.0, 15.0, 12.0), KEPvector(0.0, -1.0, 0.0),
                              KEPvector(1.0, 0.0, 0.0), leaders);
    KEPXPMI_DISPLAY_PROPERTIES* display = DisplayPropertiesFromExtendedInfo(bore, nullptr);
    check(display != nullptr && display->get_disp_pt().z() == 12.0 &&
              display->get_leaders().count() == 1 && display->get_leaders()[0] == leader,
          "display properties made from extended info name the same leader");
    check(find_attrib(bore, ATTRIB_KEPXPMI_TYPE, KEPXPMI_EXTENDED_INFO_TYPE) != nullptr,
          "extended info is found at its own level below the root");
    api_del_entity(display);
    api_del_entity(body);
}

// --- Datums, datum targets and datum reference frames ----------------------------------------

// Datum A, established by the top face, stands on a point target of that face; datum B is
// established by the bore. The frame A | B(M) names them through one datum reference each, B at
// maximum material (the older interface's datum modifier 1).
KEPXPMI_DRF* make_datums(BODY* body) {
    FACE* top = body->face(0);
    FACE* bore = body->face(1);
    auto* a = new KEPXPMI_DATUM("A");
    new ATTRIB_KEPXPMI_DATUM(top, a);
    APOINT* at = new APOINT(KEPposition(5.0, 5.0, 20.0));
    a->set_datumtgt_count(1);
    a->set_datumtgt_at(0, new KEPXPMI_DATUMTGT(top, a, datum_target_type{}, at, nullptr, "A1"));
    auto* b = new KEPXPMI_DATUM("B");
    new ATTRIB_KEPXPMI_DATUM(bore, b);

    ENTITY_LIST compartments;
    for (KEPXPMI_DATUM* datum : {a, b}) {
        auto* reference = new KEPXPMI_DREF();
        reference->set_number_of_datums(1);
        reference->set_datum_at(0, datum, datum_modifier_type{datum == b ? 1 : 0});
        compartments.add(reference);
    }
    return new KEPXPMI_DRF(compartments, "bore position");
}

// The datum a face establishes, through its datum attribute.
KEPXPMI_DATUM* datum_of(const ENTITY* face) {
    const ATTRIB* found = find_attrib(face, ATTRIB_KEPXPMI_TYPE, ATTRIB_KEPXPMI_DATUM_TYPE);
    return found != nullptr ? static_cast<const ATTRIB_KEPXPMI_DATUM*>(found)->get_datum()
                            : nullptr;
}

// Datums, targets, references and frames are entities of their own, which their holders name
// without owning: each is lost by itself.
void lose_datum(KEPXPMI_DATUM* datum) {
    for (int i = 0; i < datum->get_datumtgt_count(); ++i) {
        if (KEPXPMI_DATUMTGT* target = datum->get_datumtgt_at(i))
            api_del_entity(target);  // its point goes with it
    }
    api_del_entity(datum);
}

void datum_examples() {
    BODY* body = make_bracket();
    KEPXPMI_DRF* frame = make_datums(body);
    KEPXPMI_DATUM* datum = nullptr;
    datum_modifier_type modifier{};
    frame->get_dref_at(1)->get_datum_at(0, datum, modifier);
    check(std::strcmp(datum->get_label(), "B") == 0 && modifier == 1,
          "the second compartment is B at maximum material");
    check(std::wcscmp(datum_of(body->face(0))->get_wlabel(), L"A") == 0,
          "the wide label is made from the multibyte one on demand");

    // A split face gives the new piece a datum of its own, with copies of the targets.
    ENTITY* piece = nullptr;
    api_split_entity(body->face(0), piece);
    KEPXPMI_DATUM* copy = datum_of(piece);
    check(copy != datum_of(body->face(0)) && copy->get_datumtgt_count() == 1 &&
              copy->get_datumtgt_at(0)->owner() == copy,
          "the new piece's datum has its own target");

    // A lost datum leaves the references that named it naming none.
    lose_datum(datum);
    frame->get_dref_at(1)->get_datum_at(0, datum, modifier);
    check(datum == nullptr, "a lost datum is named no more");

    for (int i = 0; i < frame->get_dref_count(); ++i)
        api_del_entity(frame->get_dref_at(i));
    api_del_entity(frame);
    lose_datum(copy);
    lose_datum(datum_of(body->face(0)));
    api_del_entity(body);
}

// --- Saving and restoring -----------------------------------------------------------------------

// Saves the entities and reads them back in the same form; the read model's top-level entities
// go into `read`.
outcome save_and_restore(const ENTITY_LIST& entities, logical text_mode, ENTITY_LIST& read) {
    FILE* file = std::tmpfile();
    if (file == nullptr)
        return outcome(VEXO_ERR_FILE_IO, "no temporary file");
    outcome result = api_save_entity_list(file, text_mode, entities);
    if (result.ok()) {
        std::rewind(file);
        result = api_restore_entity_list(file, text_mode, read);
    }
    std::fclose(file);
    return result;
}

// Loses a model read from a file: the bodies take their faces, edges and attributes along;
// display properties take the leaders and text properties that nothing else names.
void lose_model(const ENTITY_LIST& top_level) {
    top_level.init();
    while (ENTITY* e = top_level.next())
        api_del_entity(e);
}

void file_examples() {
    FileInfo info;
    info.set_product_id("guide example");
    api_set_file_info(info);

    ENTITY_LIST part;
    part.add(make_bracket());
    part.add(make_callout_display());
    for (const logical text_mode : {TRUE, FALSE}) {
        ENTITY_LIST read;
        const outcome restored = save_and_restore(part, text_mode, read);
        check(restored.ok() && restored.warnings().empty(), "the part reads back");
        FileInfo header;
        api_get_file_info(header);
        check(header.version() == 3500 && std::strcmp(header.product_id(), "guide example") == 0,
              "the header is the writer's");
        check(read.count() == 2 && is_BODY(read[0]) && is_KEPXPMI_DISPLAY_PROPERTIES(read[1]),
              "the top-level entities come back in order, each of its class");
        lose_model(read);
    }

    // Before save version 16.0 no display properties, leaders or text properties are written.
    api_save_version(15, 0);
    ENTITY_LIST old_read;
    check(save_and_restore(part, TRUE, old_read).ok() && old_read.count() == 1,
          "a save at version 15.0 leaves the display properties out");
    lose_model(old_read);
    api_save_version(35, 0);
    lose_model(part);
}

// --- Copy
// -----------------------------------------------------------------------------------------

void copy_examples() {
    KEPXPMI_DISPLAY_PROPERTIES* display = make_callout_display();
    ENTITY_LIST originals, copies;
    originals.add(display);
    originals.add(static_cast<KEPXPMI_LEADER_GEN*>(display->get_leaders()[0]));
    originals.add(display->get_text_properties());
    // Copied in one operation, the copy names the copied leader and text properties; copied
    // alone, it would name the originals.
    api_copy_entity_list(originals, copies);
    auto* copy = static_cast<KEPXPMI_DISPLAY_PROPERTIES*>(copies[0]);
    check(copy->get_leaders()[0] == copies[1] && copy->get_text_properties() == copies[2],
          "the copy names the leader and text properties copied with it");
    ENTITY* lone_copy = nullptr;
    api_copy_entity(display, lone_copy);
    check(static_cast<KEPXPMI_DISPLAY_PROPERTIES*>(lone_copy)->get_leaders()[0] ==
              display->get_leaders()[0],
          "a copy made alone names the original leader");

    BODY* body = make_bracket();
    ENTITY* body_copy = nullptr;
    api_copy_entity(body, body_copy);
    check(is_BODY(body_copy) && static_cast<BODY*>(body_copy)->face_count() == 2 &&
              find_attrib(static_cast<BODY*>(body_copy)->face(1), ATTRIB_KEPXPMI_TYPE) != nullptr,
          "a copied body has copies of its faces and their attributes");
    api_del_entity(display);
    api_del_entity(copy);
    api_del_entity(lone_copy);
    api_del_entity(body);
    api_del_entity(body_copy);
}

// --- Roll-back
// ------------------------------------------------------------------------------------

void rollback_examples() {
    KEPXPMI_DISPLAY_PROPERTIES* display = make_callout_display();
    auto* leader = static_cast<KEPXPMI_LEADER_GEN*>(display->get_leaders()[0]);
    KEPXPMI_TEXT_PROPERTIES* text = display->get_text_properties();
    DELTA_STATE* made = nullptr;
    api_note_state(made);  // closes the state in which the display properties were made

    api_transform_entity(display, translate_transf(KEPvector(0.0, 0.0, 5.0)));
    api_del_entity(display);
    api_roll_n_states(1);  // undoes both; the entity keeps its address
    check(!display->is_deleted() && display->get_disp_pt().z() == 30.0,
          "rolling back brings the lost entity back, untransformed");
    api_roll_n_states(-1);  // and redoes them
    check(display->is_deleted() && leader->get_head_pt().z() == 15.0,
          "rolling forward transforms and loses it again");
    api_del_entity(leader);
    api_del_entity(text);
}

// --- Using the class of one's own
// -------------------------------------------------------------------

void own_class_examples() {
    BODY* body = make_bracket();
    FACE* bore = body->face(1);
    ATTRIB_INSPECTION* inspection = new ATTRIB_INSPECTION(bore, 50);
    DELTA_STATE* made = nullptr;
    api_note_state(made);
    inspection->set_interval(20);  // a change outside any api call, recorded all the same
    api_roll_n_states(1);
    check(inspection->interval() == 50, "rolling back undoes the setter");
    api_roll_n_states(-1);

    ENTITY_LIST part, read;
    part.add(body);
    check(save_and_restore(part, TRUE, read).ok(), "a part with an own class reads back");
    const FACE* read_bore = static_cast<BODY*>(read[0])->face(1);
    ATTRIB* found = find_attrib(read_bore, ATTRIB_KEPXPMI_TYPE, ATTRIB_INSPECTION_TYPE);
    check(is_ATTRIB_INSPECTION(found) && static_cast<ATTRIB_INSPECTION*>(found)->interval() == 20,
          "the own class's record is written and read");
    check(find_attrib(read_bore, ATTRIB_KEPXPMI_TYPE) != nullptr,
          "a search for the PMI root finds the own class too");
    lose_model(read);
    lose_model(part);
}

}  // namespace

int main() {
    // Blocks the libraries hold for their whole life are there before the first example.
    const long blocks_at_start = mmgr_live_blocks();
    bracket_examples();
    display_examples();
    extended_info_examples();
    datum_examples();
    file_examples();
    copy_examples();
    rollback_examples();
    own_class_examples();
    api_prune_history();  // frees what the history keeps of lost entities
    check(mmgr_live_blocks() == blocks_at_start, "every example frees what it made");
    return failures == 0 ? 0 : 1;
}
