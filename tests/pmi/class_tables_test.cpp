// The class tables that the umbrella headers refer to, so that linking keeps every class: each
// must name every class of its library, in registration order.

#include <set>
#include <string>
#include <vector>

#include "kepxpmi/kepxpmi.hxx"
#include "test_support.hxx"

namespace {

std::vector<int> type_numbers(const int* const* table) {
    std::vector<int> numbers;
    for (const int* const* row = table; *row != nullptr; ++row)
        numbers.push_back(**row);
    return numbers;
}

// Every registered class below `first` but those of the tests, whose identifiers start "test_".
void add_library_classes(const restore_def* first, std::set<int>& numbers) {
    for (const restore_def* def = first; def != nullptr; def = def->next_sibling()) {
        if (std::string(def->id()).rfind("test_", 0) != 0)
            numbers.insert(def->type_number());
        add_library_classes(def->first_subclass(), numbers);
    }
}

class ClassTablesTest : public LeakCheckedTest {};

TEST_F(ClassTablesTest, EachTableListsItsLibrarysClassesInRegistrationOrder) {
    const struct {
        const char* library;
        const int* const* table;
    } tables[] = {
        {"vexo_kernel", vexo_kernel_classes()},
        {"KEPXVexoPMIEntities", kepxpmi_classes()},
    };
    std::set<int> listed;
    for (const auto& t : tables) {
        SCOPED_TRACE(t.library);
        const std::vector<int> numbers = type_numbers(t.table);
        ASSERT_FALSE(numbers.empty());
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            SCOPED_TRACE("row " + std::to_string(i));
            EXPECT_GT(numbers[i], ENTITY_TYPE);  // registered: the kernel numbered it
            if (i > 0) {
                EXPECT_GT(numbers[i], numbers[i - 1]);
            }
            EXPECT_TRUE(listed.insert(numbers[i]).second) << "listed twice";
        }
    }
    std::set<int> registered;
    add_library_classes(ENTITY_subclasses, registered);
    EXPECT_EQ(listed, registered) << "a class of the libraries is missing from its table";
}

}  // namespace
