/*
 * Makes hand-written text files and runs them through a restore in the text or the binary form,
 * checking what comes back. The fixture's restore turns the text into the form under test,
 * inspects the model and saves it again, deletes it and compares the count of live blocks.
 * expect_reads_on builds on that to check warnings, while expect_negative_counts_read_as_none
 * compares two restores directly.
 */
#include "hand_made_files.hxx"

#include "binary_file.hxx"

const char* const hand_made_date = "Mon Jan 01 00:00:00 2024";

std::string hand_made_file(long top, std::initializer_list<std::string> records,
                           const std::string& product_id) {
    // The date's length is written out as 24 here, so hand_made_date must keep 24 characters. The
    // given top is not compared with the records.
    std::string text = "VEXO TEXT 3500 " + std::to_string(records.size()) + " " +
                       std::to_string(top) + "\n @" + std::to_string(product_id.size()) + " " +
                       product_id + " @15 VEXO 35.0 LINUX @24 " + hand_made_date + "\n";
    long index = 0;
    for (const std::string& record : records)
        text += "-" + std::to_string(index++) + " " + record + " #\n";
    return text + "End-of-VEXO-data\n";
}

std::string HandMadeFileTest::in_form(const std::string& text) const {
    return GetParam() ? text : bin::from_text(text);
}

outcome HandMadeFileTest::restore(const std::string& text,
                                  const std::function<void(const ENTITY_LIST&)>& inspect) {
    // History is pruned before each count of blocks, since deleted entities kept for roll-back
    // would otherwise be counted as live.
    api_prune_history();
    const long blocks = mmgr_live_blocks();
    outcome result;
    {
        // The list must be gone before the blocks are counted, hence the inner scope.
        ENTITY_LIST top;
        result = restore_from_bytes(in_form(text), GetParam(), top);
        if (result.ok()) {
            if (inspect)
                inspect(top);
            expect_resaves(top, GetParam());
            delete_all(top);
        }
    }
    api_prune_history();
    EXPECT_EQ(mmgr_live_blocks(), blocks) << "the restore left entities no one holds";
    return result;
}

void HandMadeFileTest::expect_reads_on(const read_on_case& c) {
    SCOPED_TRACE(c.name);
    bool inspected = false;
    const outcome result = restore(c.file, [&](const ENTITY_LIST& top) {
        // Set before the ASSERT, which on failure leaves only this lambda and not the outer
        // function.
        inspected = true;
        ASSERT_EQ(top.count(), 1);
        c.check(top);
    });
    ASSERT_TRUE(result.ok()) << result.error_message();
    EXPECT_TRUE(inspected);
    // Stops on a different count, as the loop below uses one index for both lists.
    ASSERT_EQ(result.warnings().size(), c.warnings.size());
    for (std::size_t i = 0; i < c.warnings.size(); ++i)
        EXPECT_NE(result.warnings()[i].find(c.warnings[i]), std::string::npos)
            << result.warnings()[i];
}

void expect_negative_counts_read_as_none(const file_with_count& file_with,
                                         const std::function<void(const ENTITY_LIST&)>& check,
                                         logical text_mode) {
    const std::string none = file_with("0");
    for (const char* count : {"-1", "-3"}) {
        SCOPED_TRACE(std::string("count ") + count);
        std::string saved[2];
        std::vector<std::string> warnings[2];
        // Slot 0 is the negative count, slot 1 the count 0 it must match.
        const std::string files[2] = {file_with(count), none};
        for (int i = 0; i < 2; ++i) {
            ENTITY_LIST top;
            const outcome result =
                restore_from_bytes(text_mode ? files[i] : bin::from_text(files[i]), text_mode, top);
            EXPECT_TRUE(result.ok()) << (i == 0 ? "negative: " : "0: ") << result.error_message();
            if (!result.ok())
                return;
            if (i == 0)
                check(top);
            saved[i] = save_to_bytes(top, text_mode);
            warnings[i] = result.warnings();
            delete_all(top);
        }
        EXPECT_EQ(warnings[0], warnings[1]);
        EXPECT_EQ(saved[0], saved[1]) << "the two models differ";
    }
}

std::string form_name(const ::testing::TestParamInfo<logical>& info) {
    return info.param ? "Text" : "Binary";
}
