/*
 * Checks how a kernel method is identified, registered and matched to its arguments. An identifier
 * is a pair of texts, a method name and an argument type name, and the tests hold equal texts in
 * different storage so that comparing addresses would fail them. One test files the two small
 * functions below in a table and calls what a lookup answers; another compares the type name in an
 * identifier with what an argument object's id() gives.
 */
#include <string>

#include "test_support.hxx"

namespace {

struct offset_args : METHOD_ARGS {
    const char* id() const override { return "offset_args"; }
    int offset = 0;
};

struct untyped_args : METHOD_ARGS {
    // Null means arguments without a type name: they match an identifier whose type is null, and
    // not one that names a type.
    const char* id() const override { return nullptr; }
};

int add_offset(void* object, const METHOD_ARGS& args) {
    // Both casts are unchecked, so the object must be an int and the arguments an offset_args.
    // Filing the function under the "offset_args" type name is how a caller knows this.
    return *static_cast<int*>(object) + static_cast<const offset_args&>(args).offset;
}

int always_minus_one(void*, const METHOD_ARGS&) {
    return -1;
}

class MethodsTest : public LeakCheckedTest {};

TEST_F(MethodsTest, IdentifiersCompareByText) {
    // Separate storage, as when two libraries each hold the literal.
    const std::string name = "move", type = "offset_args";
    struct id_case {
        METHOD_ID a, b;
        bool equal;
    };
    // Null and the empty text are different argument types: null equals null but not "".
    const id_case cases[] = {
        {{"move", "offset_args"}, {name.c_str(), type.c_str()}, true},
        {{"move", "offset_args"}, {"copy", "offset_args"}, false},
        {{"move", "offset_args"}, {"move", "other_args"}, false},
        {{"move", "offset_args"}, {"move", "offset_arg"}, false},
        {{"move", nullptr}, {"move", nullptr}, true},
        {{"move", nullptr}, {"move", ""}, false},
        {{nullptr, "offset_args"}, {"move", "offset_args"}, false},
    };
    for (const id_case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.a.name() ? c.a.name() : "null") << "/"
                                        << (c.b.arg_type() ? c.b.arg_type() : "null"));
        EXPECT_EQ(c.a == c.b, c.equal);
        // Asked the other way round too, because equality must be symmetric, also when one side
        // holds a null.
        EXPECT_EQ(c.b == c.a, c.equal);
    }
}

TEST_F(MethodsTest, TableKeepsTheFirstFunctionForAnIdentifier) {
    METHOD_TABLE table;
    const std::string name = "move";
    EXPECT_TRUE(table.add(METHOD_ID("move", "offset_args"), add_offset));
    // The same texts at another address, so the identifier is taken and add_offset stays. The call
    // below shows it by giving 40 + 2 = 42 and not -1.
    EXPECT_FALSE(table.add(METHOD_ID(name.c_str(), "offset_args"), always_minus_one));
    EXPECT_TRUE(table.add(METHOD_ID("move", "other_args"), always_minus_one));
    // A null function is refused and takes no place: two of the four adds succeed, hence a count
    // of 2.
    EXPECT_FALSE(table.add(METHOD_ID("scale", "offset_args"), nullptr));
    EXPECT_EQ(table.count(), 2);

    METHOD_FN fn = table.find(METHOD_ID(name.c_str(), "offset_args"));
    ASSERT_NE(fn, nullptr);
    int object = 40;
    offset_args args;
    args.offset = 2;
    EXPECT_EQ(fn(&object, args), 42);
    EXPECT_EQ(table.find(METHOD_ID("move", "other_args")), always_minus_one);
    EXPECT_EQ(table.find(METHOD_ID("scale", "offset_args")), nullptr);
    EXPECT_EQ(table.find(METHOD_ID("move", nullptr)), nullptr);
}

TEST_F(MethodsTest, ArgumentsMatchByTypeName) {
    const std::string type = "offset_args";
    offset_args offset;
    untyped_args untyped;
    EXPECT_TRUE(method_args_match(METHOD_ID("move", type.c_str()), offset));
    EXPECT_FALSE(method_args_match(METHOD_ID("move", "other_args"), offset));
    EXPECT_FALSE(method_args_match(METHOD_ID("move", nullptr), offset));
    EXPECT_FALSE(method_args_match(METHOD_ID("move", "offset_args"), untyped));
    EXPECT_TRUE(method_args_match(METHOD_ID("move", nullptr), untyped));
}

}  // namespace
