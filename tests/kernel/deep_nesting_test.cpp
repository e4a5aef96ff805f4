// A million attributes, each owned by the one before: every walk over owned entities works
// through them without recursion, in both file forms.

#include "test_support.hxx"

namespace {

// Far beyond what a call stack holds: at only 100 bytes a frame, a million nested calls would need
// about 100 MB.
constexpr int depth = 1000000;

// The parameter chooses the file form, TRUE for text and FALSE for binary.
class DeepNestingTest : public LeakCheckedTest, public ::testing::WithParamInterface<logical> {};

int nesting_below(const ENTITY* top) {
    int n = 0;
    // Goes down by attrib() and never sideways by next(), so it counts levels, not attributes. An
    // entity without attributes gives 0.
    for (const ENTITY* e = top->attrib(); e != nullptr; e = e->attrib())
        ++n;
    return n;
}

TEST_P(DeepNestingTest, SavesRestoresCopiesTransformsAndLosesAMillionLevels) {
    auto* body = new BODY();
    ENTITY* owner = body;
    // Each attribute becomes the owner of the next, so owner ends as the innermost one, which the
    // last check uses.
    for (int i = 0; i < depth; ++i)
        owner = new ATTRIB(owner);
    ENTITY_LIST tops, restored;
    tops.add(body);
    const std::string bytes = save_to_bytes(tops, GetParam());
    const outcome result = restore_from_bytes(bytes, GetParam(), restored);
    ASSERT_TRUE(result.ok()) << result.error_message();
    ASSERT_EQ(restored.count(), 1);
    EXPECT_EQ(nesting_below(restored[0]), depth);

    ENTITY* copy = nullptr;
    ASSERT_TRUE(api_copy_entity(restored[0], copy).ok());
    EXPECT_EQ(nesting_below(copy), depth);
    EXPECT_TRUE(api_transform_entity(copy, translate_transf(KEPvector(1, 0, 0))).ok());
    // The output is thrown away; what counts is that the walk gets through.
    std::FILE* sink = std::fopen("/dev/null", "w");
    EXPECT_TRUE(api_debug_entity(copy, sink).ok());
    std::fclose(sink);

    ASSERT_TRUE(api_del_entity(copy).ok());
    ASSERT_TRUE(api_del_entity(restored[0]).ok());
    ASSERT_TRUE(api_del_entity(body).ok());
    EXPECT_TRUE(owner->is_deleted()) << "the innermost attribute is lost with the body";
}

INSTANTIATE_TEST_SUITE_P(Forms, DeepNestingTest, ::testing::Values(TRUE, FALSE),
                         [](const ::testing::TestParamInfo<logical>& info) {
                             return info.param ? "text" : "binary";
                         });

}  // namespace
