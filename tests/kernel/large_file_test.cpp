// Files larger than the pieces a save writes them in, and than one read of a restore: a model of
// a few megabytes saves, restores and saves again to the same bytes in either form.

#include <string>

#include "hand_made_files.hxx"
#include "test_support.hxx"

namespace {

class LargeFileTest : public LeakCheckedTest, public ::testing::WithParamInterface<logical> {};

TEST_P(LargeFileTest, AModelOfSeveralMegabytesSavesRestoresAndSavesAlike) {
    BODY* body = new BODY();
    const std::string text(200, 'x');
    constexpr int faces = 12000;
    for (int i = 0; i < faces; ++i)
        new ATTRIB_GEN_STRING(new FACE(body), "note", (text + std::to_string(i)).c_str());
    ENTITY_LIST list;
    list.add(body);
    const std::string bytes = save_to_bytes(list, GetParam());
    EXPECT_GT(bytes.size(), std::size_t{2} << 20);
    api_del_entity(body);

    ENTITY_LIST restored;
    ASSERT_TRUE(restore_from_bytes(bytes, GetParam(), restored).ok());
    const BODY* back = static_cast<BODY*>(restored[0]);
    ASSERT_EQ(back->face_count(), faces);
    EXPECT_STREQ(static_cast<ATTRIB_GEN_STRING*>(named(back->face(faces - 1), "note"))->value(),
                 (text + std::to_string(faces - 1)).c_str());
    EXPECT_EQ(save_to_bytes(restored, GetParam()), bytes);
    delete_all(restored);
}

INSTANTIATE_TEST_SUITE_P(Forms, LargeFileTest, ::testing::Values(TRUE, FALSE), form_name);

}  // namespace
