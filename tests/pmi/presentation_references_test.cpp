// The presentation classes' references to leaders and text properties through every sequence of
// losses, roll-backs and prunes.

#include "presentation_test_support.hxx"
#include "reference_lifetime.hxx"

namespace {

class PresentationReferencesTest : public LeakCheckedTest {};

bool lists_leader(const VOID_LIST& leaders, const ENTITY* target) {
    for (KEPXPMI_LEADER_GEN* leader : leaders_of(leaders)) {
        if (leader == target)
            return true;
    }
    return false;
}

const KEPXPMI_DISPLAY_PROPERTIES* as_display(const ENTITY* e) {
    return static_cast<const KEPXPMI_DISPLAY_PROPERTIES*>(e);
}

TEST_F(PresentationReferencesTest, EveryReferenceComesThroughEveryLossSequence) {
    const std::vector<reference_case> cases = {
        {"display record leader",
         [] {
             reference_model m;
             KEPXPMI_LEADER_GEN* leader = leader_to(1);
             // Named twice, as a record may: the reference goes as a whole.
             auto* dp = display_properties(KEPposition(1, 2, 3), KEPvector(0, 0, 1),
                                           KEPvector(1, 0, 0), leader_list({leader, leader}));
             m.referrer = dp;
             m.target = leader;
             m.tops = {dp};
             return m;
         },
         [](const ENTITY* referrer, const ENTITY* target) {
             return lists_leader(as_display(referrer)->get_leaders(), target);
         },
         true},
        {"display record text properties",
         [] {
             reference_model m;
             auto* text_properties =
                 new KEPXPMI_TEXT_PROPERTIES(new KEPXPMI_TEXT_PROPERTIES_INFO());
             auto* dp = display_properties(KEPposition(), KEPvector(), KEPvector(), VOID_LIST(),
                                           text_properties);
             m.referrer = dp;
             m.target = text_properties;
             m.tops = {dp};
             return m;
         },
         [](const ENTITY* referrer, const ENTITY* target) {
             return as_display(referrer)->get_text_properties() == target;
         },
         true},
        {"extended info leader",
         [] {
             reference_model m;
             auto* body = new BODY();
             auto* face = new FACE(body);
             KEPXPMI_LEADER_GEN* leader = leader_to(2);
             m.referrer = new KEPXPMI_EXTENDED_INFO(face, KEPposition(), KEPvector(), KEPvector(),
                                                    leader_list({leader}));
             m.target = leader;
             m.tops = {body};
             return m;
         },
         [](const ENTITY* referrer, const ENTITY* target) {
             return lists_leader(static_cast<const KEPXPMI_EXTENDED_INFO*>(referrer)->get_leaders(),
                                 target);
         },
         true},
    };
    for (const reference_case& c : cases)
        check_reference_lifetimes(c);
}

TEST_F(PresentationReferencesTest, ACopiedDisplayRecordAndExtendedInfoNameTheirLeadersToo) {
    KEPXPMI_LEADER_GEN* leader = leader_to(1);
    auto* dp = display_properties(KEPposition(), KEPvector(), KEPvector(), leader_list({leader}));
    auto* copy = new KEPXPMI_DISPLAY_PROPERTIES(*dp);
    auto* body = new BODY();
    auto* info = new KEPXPMI_EXTENDED_INFO(body, KEPposition(), KEPvector(), KEPvector(),
                                           leader_list({leader}));
    auto* info_copy = new KEPXPMI_EXTENDED_INFO(*info);
    EXPECT_EQ(info_copy->entity(), nullptr) << "a copy belongs to no owner";

    api_del_entity(leader);
    api_prune_history();
    EXPECT_EQ(copy->get_leaders().count(), 0);
    EXPECT_EQ(info_copy->get_leaders().count(), 0);
    for (ENTITY* e : {static_cast<ENTITY*>(dp), static_cast<ENTITY*>(copy),
                      static_cast<ENTITY*>(body), static_cast<ENTITY*>(info_copy)})
        api_del_entity(e);
}

}  // namespace
