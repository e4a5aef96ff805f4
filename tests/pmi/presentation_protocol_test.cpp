/*
 * Runs the same two checks over a table of PMI entity classes: debug numbering and size reporting.
 * Each row carries a factory, so a test builds fresh entities for every class and deletes them in
 * the same pass. The row's key finds the class's list in debug_map, which outlives a single pass,
 * so the numbering test resets it before and after use.
 */
#include <cstring>
#include <functional>

#include "kepxpmi/kepxpmi.hxx"
#include "test_support.hxx"

namespace {

// The members that the PMI entities share: their own debug numbering and their memory
// accounting.
struct entity_case {
    const char* name;
    std::function<ENTITY*()> make;
    // The address of the class's type variable, not its value: debug_map is searched by it.
    const void* key;
    int size;
};

const entity_case entity_cases[] = {
    {"text_properties", [] { return new KEPXPMI_TEXT_PROPERTIES(); }, &KEPXPMI_TEXT_PROPERTIES_TYPE,
     sizeof(KEPXPMI_TEXT_PROPERTIES)},
    {"leader_general", [] { return new KEPXPMI_LEADER_GEN(); }, &KEPXPMI_LEADER_GEN_TYPE,
     sizeof(KEPXPMI_LEADER_GEN)},
    {"datum", [] { return new KEPXPMI_DATUM("A", new KEPXPMI_DATUM_INFO(L"A")); },
     &KEPXPMI_DATUM_TYPE, sizeof(KEPXPMI_DATUM)},
    {"datum_target",
     [] {
         return new KEPXPMI_DATUMTGT(nullptr, nullptr, datum_target_type{}, nullptr, nullptr, "T");
     },
     &KEPXPMI_DATUMTGT_TYPE, sizeof(KEPXPMI_DATUMTGT)},
    {"dref", [] { return new KEPXPMI_DREF("n", new KEPXPMI_DREF_INFO(L"n")); }, &KEPXPMI_DREF_TYPE,
     sizeof(KEPXPMI_DREF)},
    {"drf", [] { return new KEPXPMI_DRF(ENTITY_LIST(), "n", new KEPXPMI_DRF_INFO(L"n")); },
     &KEPXPMI_DRF_TYPE, sizeof(KEPXPMI_DRF)},
};

class PresentationProtocolTest : public LeakCheckedTest {};

TEST_F(PresentationProtocolTest, EachClassNumbersItsEntitiesInItsOwnDebugList) {
    for (const entity_case& c : entity_cases) {
        SCOPED_TRACE(c.name);
        // Dropping the class's list makes numbering start at 0 whatever was looked up earlier.
        debug_map::put(c.key, nullptr);
        ENTITY* first = c.make();
        ENTITY* second = c.make();
        EXPECT_EQ(first->lookup(FALSE), -1);
        // A lookup with FALSE must not create the list as a side effect.
        EXPECT_EQ(debug_map::find(c.key), nullptr);
        EXPECT_EQ(first->lookup(TRUE), 0);
        ASSERT_NE(debug_map::find(c.key), nullptr);
        EXPECT_STREQ(debug_map::find(c.key)->name(), c.name);
        EXPECT_EQ(second->lookup(FALSE), -1);
        EXPECT_EQ(second->lookup(TRUE), 1);
        EXPECT_EQ(first->lookup(FALSE), 0);
        debug_map::put(c.key, nullptr);
        api_del_entity(first);
        api_del_entity(second);
    }
}

TEST_F(PresentationProtocolTest, FullSizeCountsTheObjectOnlyWhenAsked) {
    for (const entity_case& c : entity_cases) {
        SCOPED_TRACE(c.name);
        ENTITY* entity = c.make();
        EXPECT_EQ(entity->size(), c.size);
        SizeAccumulator counted, not_counted;
        entity->full_size(counted, TRUE);
        entity->full_size(not_counted, FALSE);
        // Rows such as datum hold an info record too, yet both totals are expected to be the size
        // of the entity alone.
        EXPECT_EQ(counted.grand_total(), static_cast<std::size_t>(c.size));
        EXPECT_EQ(counted.sub_total(), static_cast<std::size_t>(c.size));
        EXPECT_EQ(not_counted.grand_total(), 0u);
        api_del_entity(entity);
    }
}

}  // namespace
